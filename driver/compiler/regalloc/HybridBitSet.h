#pragma once
#include "support/ArenaVector.h"
#include "support/BitVector.h"

#include <bit>
#include <cstdint>

namespace sc {

class Arena;

// A set of small non-negative integers below a fixed universe: a sorted list
// while it is small, a dense bit vector once it grows. Each form retired by a
// switch is kept and reused, so a set that flips form inside a dataflow loop
// allocates each form once.
class HybridBitSet {
public:
    // Dense from the start when forceDense is set or (neverDense clear and)
    // the universe is below 256; a neverDense set stays sparse for good.
    HybridBitSet(uint32_t universe, Arena* arena, bool forceDense = false, bool neverDense = false);

    // The always-sparse form that the next-use def sets use.
    static HybridBitSet* MakeAlwaysSparse(uint32_t universe, Arena* arena);

    struct Cursor {
        uint32_t position = 0;
        int32_t last = -1;
    };

    // The scratch list a caller keeps in `slot` for the set operations:
    // made on first need in the set's arena, room for max(8, the set's
    // member count), and the same list on every later call.
    static ArenaVector<int>& GetScratchList(ArenaVector<int>*& slot, const HybridBitSet& set);

    bool IsDense() const { return dense_ != nullptr; }
    // The record holding the members, and the first members: what a walk
    // that reaches the set through scattered records asks for ahead.
    const void* Storage() const { return dense_ != nullptr ? static_cast<const void*>(dense_) : sparse_; }
    const void* Members() const { return dense_ != nullptr ? static_cast<const void*>(dense_) : sparse_->Data(); }
    uint32_t Universe() const { return universe_; }
    uint32_t SparseLimit() const { return sparseLimit_; }

    bool Test(uint32_t v) const;
    void Insert(uint32_t v);
    void InsertRange(uint32_t start, uint32_t count);
    // Fills an empty set with `count` members in ascending order, distinct
    // and below the universe, in one step; the set takes the form that
    // inserting them one by one gives it.
    void AssignAscending(const uint32_t* members, uint32_t count);
    bool Remove(uint32_t v);
    void Clear();
    void Assign(const HybridBitSet& other);
    void UnionWith(const HybridBitSet& other);
    // False when the set surely gained no member; a dense set or operand,
    // or a change of form, answers true.
    bool UnionUsingScratch(const HybridBitSet& other, ArenaVector<int>& scratch);
    void Subtract(const HybridBitSet& other);
    bool Differs(const HybridBitSet& other) const;
    // target |= (this & other); true when target gained a member.
    bool UnionWithIntersection(HybridBitSet& target, const HybridBitSet& other, ArenaVector<int>& scratch) const;
    // target |= (this - other); true when target gained a member.
    bool UnionWithDifference(HybridBitSet& target, const HybridBitSet& other, BitVector& denseScratch,
                             ArenaVector<int>& scratch) const;
    bool IsRangeClear(uint32_t start, uint32_t count) const;
    uint32_t Count() const;
    bool IsEmpty() const;
    void ConvertToDense(const ArenaVector<int>* list = nullptr);
    // The member after the cursor's last value, in ascending order; -1 at the
    // end. The cursor survives insertions and removals between calls.
    int32_t NextMember(Cursor& cursor) const;

    // Calls f for every member in ascending order, straight over the storage:
    // f must not change this set (NextMember is the walk that survives
    // changes).
    template <class F> void ForEach(F&& f) const {
        if (dense_ == nullptr) {
            for (int v : *sparse_) f(static_cast<uint32_t>(v));
            return;
        }
        for (uint64_t i = 0; i < dense_->WordCount(); ++i)
            for (uint32_t word = dense_->Word(i); word != 0; word &= word - 1) {
                const uint64_t v = i * 32 + static_cast<uint32_t>(std::countr_zero(word));
                if (v >= universe_) return;
                f(static_cast<uint32_t>(v));
            }
    }

private:
    static bool SortedFind(const ArenaVector<int>& list, uint32_t value, uint32_t& position);
    BitVector* TakeZeroedDense();
    void BecomeDenseEmpty();
    // Replaces the members by a sorted list: kept sparse below the limit.
    void AdoptMerged(const ArenaVector<int>& merged);

    BitVector* dense_ = nullptr;
    BitVector* spareDense_ = nullptr;
    ArenaVector<int>* sparse_ = nullptr;
    ArenaVector<int>* spareSparse_ = nullptr;
    Arena* arena_;
    uint32_t universe_;
    uint32_t sparseLimit_ = 0;
};

} // namespace sc
