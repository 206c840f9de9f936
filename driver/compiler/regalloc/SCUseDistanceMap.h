#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class HybridBitSet;

// Next-use distances of register units: entries sorted by unit, the unit in
// the low 32 bits and the distance in the high 32 bits. Sums saturate at
// kFar so a long path never wraps into a short one.
class SCUseDistanceMap {
public:
    static constexpr uint32_t kNone = 0xffffffffu;
    static constexpr uint32_t kFar = 0xfffffffeu;

    SCUseDistanceMap(uint32_t universe, Arena* arena);

    static uint32_t Add(uint32_t distance, uint32_t offset) {
        const uint64_t sum = static_cast<uint64_t>(distance) + offset;
        return sum > kFar ? kFar : static_cast<uint32_t>(sum);
    }

    void Set(uint32_t unit, uint32_t distance);
    bool Remove(uint32_t unit);
    // The unit's distance, kNone when it has none.
    uint32_t Get(uint32_t unit) const;
    void AssignFrom(const SCUseDistanceMap& other);
    // this = pointwise min(this, other + offset).
    void MergeMinWithOffset(const SCUseDistanceMap& other, uint32_t offset, ArenaVector<uint64_t>& scratch);
    // target = pointwise min(target, this + offset) over the units not in
    // defs; true when target changed.
    bool TransferInto(SCUseDistanceMap& target, const HybridBitSet& defs, uint32_t offset,
                      ArenaVector<uint64_t>& scratch) const;
    uint32_t Size() const { return entries_.Size(); }
    // A walk in increasing unit order that survives changes to the map: the
    // cursor keeps the position after the last unit met and that unit, and
    // finds the unit again when the entries moved under it.
    struct Cursor {
        uint32_t position = 0;
        int32_t last = -1;
    };
    struct Step {
        int32_t unit; // -1 at the end
        uint32_t distance;
    };
    Step NextEntry(Cursor& cursor) const;
    // Calls f(unit, distance) in increasing unit order.
    template <class F> void ForEach(F f) const {
        for (uint64_t e : entries_) f(UnitOf(e), DistanceOf(e));
    }
    Arena* StorageArena() const { return entries_.GetArena(); }
    uint32_t Universe() const { return universe_; }
    void Clear() { entries_.Clear(); }
    // Empties the map for a new universe, keeping its storage for reuse.
    void Reset(uint32_t universe) {
        entries_.Clear();
        universe_ = universe;
    }

private:
    static uint32_t UnitOf(uint64_t e) { return static_cast<uint32_t>(e); }
    static uint32_t DistanceOf(uint64_t e) { return static_cast<uint32_t>(e >> 32); }
    static uint64_t Entry(uint32_t unit, uint32_t distance) { return (static_cast<uint64_t>(distance) << 32) | unit; }
    bool Find(uint32_t unit, uint32_t& position) const;
    void Replace(const ArenaVector<uint64_t>& from);

    ArenaVector<uint64_t> entries_;
    uint32_t universe_;
};

} // namespace sc
