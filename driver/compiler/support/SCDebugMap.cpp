/*
 * Keeps, for each instruction id, an arena list of the output writes recorded under it. Adding a
 * record creates the id's list on first use, while reading and marking look the id up and leave
 * the map unchanged when it is absent.
 */
#include "support/SCDebugMap.h"

#include "support/Arena.h"

namespace sc {

namespace {

// The readers' tables hold 32 of each index.
constexpr int32_t kTableSize = 32;

// Kind 0 is judged by its first index alone, kinds 1 to 3 by both: (1, 5, 32) is out of range, (0,
// 5, 32) is not.
bool OutOfRange(int32_t kind, int32_t first, int32_t second) {
    switch (kind) {
    case 0: return first >= kTableSize;
    case 1:
    case 2:
    case 3: return first >= kTableSize || second >= kTableSize;
    default: return false;
    }
}

} // namespace

SCDebugMap::SCDebugMap(Arena& arena)
    : arena_(&arena), records_(0, std::hash<int32_t>(), std::equal_to<int32_t>(),
                               ArenaAllocator<std::pair<const int32_t, Records*>>(&arena)) {
    records_.max_load_factor(1.0f);
}

SCDebugMap* SCDebugMap::Create(Arena& arena) { return arena.New<SCDebugMap>(arena); }

SCDebugMap::Records* SCDebugMap::RecordsOf(int32_t id) {
    // Indexing inserts a null pointer for a new id; the reference lets the new list be stored in
    // that same entry.
    Records*& records = records_[id];
    if (records == nullptr) records = arena_->New<Records>(arena_);
    return records;
}

void SCDebugMap::AddOutput(int32_t id, int32_t kind, int32_t first, int32_t second, uint32_t mask) {
    SCDebugMapEntry record;
    record.kind = kind;
    record.outOfRange = OutOfRange(kind, first, second) ? 1 : 0;
    record.first = first;
    record.second = second;
    record.mask = mask;
    RecordsOf(id)->PushBack(record);
}

void SCDebugMap::Add(int32_t id, const SCDebugMapEntry& record) { RecordsOf(id)->PushBack(record); }

uint32_t SCDebugMap::GetEntries(int32_t id, ArenaVector<SCDebugMapEntry>& out) const {
    // Cleared before the lookup, so an unknown id leaves the vector empty.
    out.Clear();
    const auto found = records_.find(id);
    if (found == records_.end()) return 0;
    for (uint32_t i = 0; i < found->second->Size(); ++i) out.PushBack(found->second->At(i));
    return found->second->Size();
}

// Marks only the records present now; one added later through AddOutput starts unmarked.
void SCDebugMap::MarkEmitted(int32_t id) {
    const auto found = records_.find(id);
    if (found == records_.end()) return;
    for (uint32_t i = 0; i < found->second->Size(); ++i) found->second->At(i).emitted = 1;
}

} // namespace sc
