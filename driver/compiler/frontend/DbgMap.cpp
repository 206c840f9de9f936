/*
 * Keeps a list of debug entries per instruction number in one multimap and carries those lists
 * along when instructions are replaced, split in two or given parts. RecordMachinePositions then
 * files machine positions in a second map, under copies of the entries and sorted by IL offset.
 * Methods that write back into the map they read collect the entries first. A disabled map takes
 * no entries or positions, and the methods that add them return false.
 */
#include "DbgMap.h"

#include "support/ArenaVector.h"

namespace sc {

DbgMap::DbgMap(Arena* arena, Arena* positionArena, bool enabled)
    : enabled_(enabled), entries_(std::less<int32_t>(), ArenaAllocator<std::pair<const int32_t, DbgMapInput>>(arena)),
      positions_(ByOffset(), ArenaAllocator<std::pair<const DbgMapInput, DbgMachinePosition>>(positionArena)) {}

bool DbgMap::AddComponentEntry(int32_t inst, int32_t reg, int32_t component, int32_t ilOffset) {
    if (!enabled_) return false;
    entries_.emplace(inst, DbgMapInput{4, reg, 0, component, ilOffset});
    return true;
}

// Equal keys keep the order of insertion, so entries 1, 2, 3 land behind those already under the
// target as 3, 2, 1. A count of zero inserts nothing.
void DbgMap::InsertReversed(int32_t to, const DbgMapInput* collected, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) entries_.emplace(to, collected[i]);
}

namespace {

// Collected entries of one instruction (the insertion step reverses them).
struct Collected {
    explicit Collected(Arena* arena) : items(arena) {}
    ArenaVector<DbgMapInput> items;
};

} // namespace

bool DbgMap::TransferEntries(int32_t from, int32_t to, bool dropOld) {
    if (!enabled_) return false;
    // Inserting during the walk would never end if from and to were equal, since each new entry
    // lands inside the range being walked.
    Collected collected(entries_.get_allocator().GetArena());
    ForEachEntry(from, [&](const DbgMapInput& entry) { collected.items.PushBack(entry); });
    if (collected.items.Empty()) return false;
    InsertReversed(to, collected.items.Data(), collected.items.Size());
    // With equal numbers the erase would also take the entries just inserted.
    if (dropOld && from != to) entries_.erase(from);
    return true;
}

// Unlike TransferEntries this keeps the order and leaves the source as it is. A negative component
// takes every entry. The other map may be this one only if the two numbers differ.
bool DbgMap::CopyEntriesFrom(const DbgMap& other, int32_t from, int32_t to, int32_t component) {
    if (!enabled_) return false;
    bool copied = false;
    auto range = other.entries_.equal_range(from);
    for (auto it = range.first; it != range.second; ++it) {
        if (component < 0 || it->second.component == component) {
            entries_.emplace(to, it->second);
            copied = true;
        }
    }
    return copied;
}

// Only entries of kind 2 are split; without one the list stays and the result is false. Otherwise
// the final erase drops the entries of other kinds too, so neither new number may equal inst.
bool DbgMap::RemapEntries(int32_t inst, int32_t lowInst, int32_t highInst) {
    if (!enabled_) return false;
    Collected collected(entries_.get_allocator().GetArena());
    ForEachEntry(inst, [&](const DbgMapInput& entry) {
        if (entry.kind == 2) collected.items.PushBack(entry);
    });
    if (collected.items.Empty()) return false;
    for (uint32_t i = collected.items.Size(); i-- > 0;) {
        DbgMapInput low = collected.items.At(i);
        DbgMapInput high = low;
        low.part = 0;
        high.part = 1;
        entries_.emplace(lowInst, low);
        entries_.emplace(highInst, high);
    }
    entries_.erase(inst);
    return true;
}

bool DbgMap::AddOrUpdateEntry(int32_t from, int32_t to, int32_t part) {
    if (!enabled_) return false;
    Collected collected(entries_.get_allocator().GetArena());
    ForEachEntry(from, [&](const DbgMapInput& entry) {
        // Part 2, for example, copies only entries of kind 3. Kind 4 never passes.
        bool holds = ((entry.kind == 0 || entry.kind == 1) && part <= 0) || (entry.kind == 2 && part < 2) ||
                     (entry.kind == 3 && part < 4);
        if (!holds) return;
        DbgMapInput copy = entry;
        if (entry.kind == 2 || entry.kind == 3) copy.part = part;
        collected.items.PushBack(copy);
    });
    if (collected.items.Empty()) return false;
    InsertReversed(to, collected.items.Data(), collected.items.Size());
    return true;
}

bool DbgMap::RemoveMaskedEntries(int32_t inst, const char mask[4]) {
    bool erased = false;
    auto range = entries_.equal_range(inst);
    for (auto it = range.first; it != range.second;) {
        int32_t component = it->second.component;
        if (component >= 0 && component < 4 && mask[component] == 'D') {
            it = entries_.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

uint32_t DbgMap::CountEntries(int32_t inst) const { return static_cast<uint32_t>(entries_.count(inst)); }

bool DbgMap::RecordMachinePositions(int32_t inst, int32_t a, int32_t b, int32_t c, int32_t d, int32_t dwords) {
    if (!enabled_) return false;
    // Only the first entry of the instruction receives positions. Its part is advanced in the map
    // itself, so a later call goes on where this one stopped: two dwords from b = 10 record 10 and
    // 11 under parts 0 and 1.
    auto it = entries_.lower_bound(inst);
    if (it == entries_.end() || it->first != inst) return false;
    DbgMapInput& entry = it->second;
    for (int32_t i = 0; i < dwords; ++i) {
        positions_.emplace(entry, DbgMachinePosition{{a, b + i, c, d, -1}});
        if (entry.kind < 4) ++entry.part;
    }
    return true;
}

} // namespace sc
