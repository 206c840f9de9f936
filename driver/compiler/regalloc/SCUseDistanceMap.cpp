/*
 * Keeps next-use distances in one array of packed entries sorted by unit, so a lookup is a binary
 * search and a merge is a single walk over two arrays. Both merges build their result in a scratch
 * list the caller lends and copy it back after the walk, because the inputs are still being read
 * until then. Lookups, merges and the cursor walk all rely on the sorted order, so any code that
 * adds entries must keep it.
 */
#include "SCUseDistanceMap.h"

#include "HybridBitSet.h"

#include <algorithm>

namespace sc {

SCUseDistanceMap::SCUseDistanceMap(uint32_t universe, Arena* arena) : entries_(arena), universe_(universe) {}

bool SCUseDistanceMap::Find(uint32_t unit, uint32_t& position) const {
    uint32_t low = 0;
    uint32_t high = entries_.Size();
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (UnitOf(entries_.At(mid)) < unit)
            low = mid + 1;
        else
            high = mid;
    }
    // On a miss this is the index of the first larger unit, or the size if there is none, which is
    // where Set inserts to keep the order.
    position = low;
    return low < entries_.Size() && UnitOf(entries_.At(low)) == unit;
}

void SCUseDistanceMap::Set(uint32_t unit, uint32_t distance) {
    uint32_t pos;
    if (Find(unit, pos))
        entries_.At(pos) = Entry(unit, distance);
    else
        entries_.InsertAt(pos) = Entry(unit, distance);
}

bool SCUseDistanceMap::Remove(uint32_t unit) {
    uint32_t pos;
    if (!Find(unit, pos)) return false;
    entries_.RemoveAt(pos);
    return true;
}

uint32_t SCUseDistanceMap::Get(uint32_t unit) const {
    uint32_t pos;
    return Find(unit, pos) ? DistanceOf(entries_.At(pos)) : kNone;
}

SCUseDistanceMap::Step SCUseDistanceMap::NextEntry(Cursor& cursor) const {
    uint32_t pos = 0;
    if (cursor.last >= 0) {
        pos = cursor.position;
        const auto last = static_cast<uint32_t>(cursor.last);
        // With units 2, 5, 9 and the cursor past 5 at position 2, removing 2 leaves 9 at index 1:
        // the check fails, the search finds 5 at 0 and the walk resumes at 1. Had 5 gone as well,
        // the search would land on 9 itself.
        if (pos == 0 || pos > entries_.Size() || UnitOf(entries_.At(pos - 1)) != last) {
            // The entries moved: resume after the last unit, or where it stood.
            if (Find(last, pos)) ++pos;
        }
    }
    if (pos >= entries_.Size()) return Step{-1, 0};
    const uint64_t e = entries_.At(pos);
    cursor.position = pos + 1;
    cursor.last = static_cast<int32_t>(UnitOf(e));
    return Step{cursor.last, DistanceOf(e)};
}

void SCUseDistanceMap::AssignFrom(const SCUseDistanceMap& other) {
    entries_.Clear();
    for (uint64_t e : other.entries_) {
        // The entries are sorted, so the first unit outside this universe ends the copy.
        if (UnitOf(e) >= universe_) break;
        entries_.PushBack(e);
    }
}

void SCUseDistanceMap::Replace(const ArenaVector<uint64_t>& from) {
    entries_.Clear();
    for (uint64_t e : from) entries_.PushBack(e);
}

void SCUseDistanceMap::MergeMinWithOffset(const SCUseDistanceMap& other, uint32_t offset,
                                          ArenaVector<uint64_t>& scratch) {
    scratch.Clear();
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < entries_.Size() || j < other.entries_.Size()) {
        const bool takeMine = j >= other.entries_.Size() ||
                              (i < entries_.Size() && UnitOf(entries_.At(i)) < UnitOf(other.entries_.At(j)));
        if (takeMine) {
            scratch.PushBack(entries_.At(i++));
            continue;
        }
        const uint64_t o = other.entries_.At(j++);
        // Only the other side is shifted: 10 here against 4 there with offset 5 gives min(10, 9) =
        // 9.
        const uint32_t theirs = Add(DistanceOf(o), offset);
        if (i < entries_.Size() && UnitOf(entries_.At(i)) == UnitOf(o)) {
            scratch.PushBack(Entry(UnitOf(o), std::min(DistanceOf(entries_.At(i)), theirs)));
            ++i;
        } else {
            scratch.PushBack(Entry(UnitOf(o), theirs));
        }
    }
    if (!scratch.Empty()) Replace(scratch);
}

bool SCUseDistanceMap::TransferInto(SCUseDistanceMap& target, const HybridBitSet& defs, uint32_t offset,
                                    ArenaVector<uint64_t>& scratch) const {
    scratch.Clear();
    bool changed = false;
    uint32_t t = 0;
    for (uint64_t e : entries_) {
        const uint32_t u = UnitOf(e);
        const uint32_t d = Add(DistanceOf(e), offset);
        while (t < target.entries_.Size() && UnitOf(target.entries_.At(t)) < u)
            scratch.PushBack(target.entries_.At(t++));
        // A unit the target already holds takes the smaller distance without a look at defs, which
        // only keeps new units out.
        if (t < target.entries_.Size() && UnitOf(target.entries_.At(t)) == u) {
            const uint32_t old = DistanceOf(target.entries_.At(t++));
            if (d < old) changed = true;
            scratch.PushBack(Entry(u, std::min(old, d)));
        } else if (!defs.Test(u)) {
            scratch.PushBack(Entry(u, d));
            changed = true;
        }
    }
    while (t < target.entries_.Size()) scratch.PushBack(target.entries_.At(t++));
    // With no change the scratch list equals the target, so the copy is skipped.
    if (changed) target.Replace(scratch);
    return changed;
}

} // namespace sc
