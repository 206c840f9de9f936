/*
 * Keeps a set of integers below a fixed universe, either as a sorted list or as bit words; exactly
 * one of `sparse_` and `dense_` is non-null at a time. Small universes start dense, larger ones
 * start as a list and turn dense when they outgrow `sparseLimit_`. The form left behind is kept as
 * a spare for reuse, and only Assign brings a dense set back to a list. The combined unions report
 * through their result whether the target may have changed, so that a caller can iterate until
 * nothing does. They borrow scratch lists from the caller, which must not be the storage of a set
 * taking part.
 */
#include "HybridBitSet.h"

#include "support/Arena.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace sc {

namespace {

// For example 31 gives 16 and 32 gives 32.
uint32_t LargestPowerOfTwoNotAbove(uint32_t v) { return v == 0 ? 0 : std::bit_floor(v); }

// How many members of `b` below the universe `a` lacks (both sorted), and in
// `below` how many members of `b` lie below the universe.
uint32_t CountMissing(const ArenaVector<int>& a, const ArenaVector<int>& b, uint32_t universe, uint32_t& below) {
    uint32_t i = 0;
    uint32_t missing = 0;
    below = 0;
    for (int v : b) {
        if (static_cast<uint32_t>(v) >= universe) break;
        ++below;
        while (i < a.Size() && a.At(i) < v) ++i;
        if (i == a.Size() || a.At(i) != v) ++missing;
    }
    return missing;
}

// Whether every member of `b` below the universe is in `a` or in `c` (all
// three sorted).
bool HoldsAllOf(const ArenaVector<int>& a, const ArenaVector<int>& b, uint32_t universe, const ArenaVector<int>& c) {
    uint32_t i = 0;
    uint32_t k = 0;
    for (int v : b) {
        if (static_cast<uint32_t>(v) >= universe) return true;
        while (i < a.Size() && a.At(i) < v) ++i;
        if (i < a.Size() && a.At(i) == v) continue;
        while (k < c.Size() && c.At(k) < v) ++k;
        if (k == c.Size() || c.At(k) != v) return false;
    }
    return true;
}

// Four words at once: the compiler's vector registers where it has them.
using FourWords = uint32_t __attribute__((vector_size(16)));

// to |= from & ~minus (minus only when Masked) over `words` words, four at
// a time; true when `to` gained a bit.
template <bool Masked>
bool OrWordsGained(uint32_t* __restrict to, const uint32_t* __restrict from, const uint32_t* __restrict minus,
                   uint64_t words) {
    FourWords gainedFour = {0, 0, 0, 0};
    uint64_t i = 0;
    for (; i + 4 <= words; i += 4) {
        FourWords add;
        FourWords old;
        // memcpy loads and stores the four words without requiring the arrays to be 16-byte
        // aligned.
        std::memcpy(&add, from + i, sizeof add);
        std::memcpy(&old, to + i, sizeof old);
        if constexpr (Masked) {
            FourWords drop;
            std::memcpy(&drop, minus + i, sizeof drop);
            add &= ~drop;
        }
        // Taken against the old words, before `add` is merged in; afterwards no bit would look
        // new.
        gainedFour |= add & ~old;
        old |= add;
        std::memcpy(to + i, &old, sizeof old);
    }
    uint32_t gained = gainedFour[0] | gainedFour[1] | gainedFour[2] | gainedFour[3];
    // The remaining zero to three words, by the same steps.
    for (; i < words; ++i) {
        uint32_t add = from[i];
        if constexpr (Masked) add &= ~minus[i];
        gained |= add & ~to[i];
        to[i] |= add;
    }
    return gained != 0;
}

} // namespace

HybridBitSet::HybridBitSet(uint32_t universe, Arena* arena, bool forceDense, bool neverDense)
    : arena_(arena), universe_(universe) {
    // `forceDense` wins over `neverDense`. Below 256 members the words take at most 32 bytes, so
    // no list is kept.
    if (forceDense || (!neverDense && universe < 256)) {
        dense_ = BitVector::Create(universe, arena);
        sparseLimit_ = 0;
        return;
    }
    sparse_ = arena->New<ArenaVector<int>>(arena);
    if (neverDense) {
        // A list without duplicates holds at most `universe` members, so neither inserting nor
        // merging lists can reach this limit.
        sparseLimit_ = universe + 1;
    } else {
        // The universe is at least 256 here, so the power is at least 8 and the subtraction cannot
        // wrap. A universe of 256 gives a limit of 7; 1000 gives 31, then 16, then 15.
        sparseLimit_ = LargestPowerOfTwoNotAbove(universe / 32) - 1;
    }
}

HybridBitSet* HybridBitSet::MakeAlwaysSparse(uint32_t universe, Arena* arena) {
    return arena->New<HybridBitSet>(universe, arena, false, true);
}

// Creates the caller's list on first use, in the arena of the set given then, and returns the same
// list afterwards. Only that first set decides the reserved size. Old contents stay in the list,
// so the users here clear it before filling it.
ArenaVector<int>& HybridBitSet::GetScratchList(ArenaVector<int>*& slot, const HybridBitSet& set) {
    if (slot == nullptr) {
        slot = set.arena_->New<ArenaVector<int>>(set.arena_);
        slot->Reserve(std::max<uint32_t>(8, set.Count()));
    }
    return *slot;
}

// Binary search for the first element not below `value`. On a miss `position` is where the value
// would have to go to keep the order: 10 in {3, 8, 20} gives 2. An empty list gives 0 and false.
bool HybridBitSet::SortedFind(const ArenaVector<int>& list, uint32_t value, uint32_t& position) {
    uint32_t low = 0;
    uint32_t high = list.Size();
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (static_cast<uint32_t>(list.At(mid)) < value)
            low = mid + 1;
        else
            high = mid;
    }
    position = low;
    return low < list.Size() && static_cast<uint32_t>(list.At(low)) == value;
}

bool HybridBitSet::Test(uint32_t v) const {
    if (v >= universe_) return false;
    if (dense_) return dense_->Test(v) != 0;
    uint32_t pos;
    return SortedFind(*sparse_, v, pos);
}

// Hands out the spare vector if there is one and empties the slot, so one vector is never both in
// use and spare. A spare still holds the bits it had when Assign set it aside, hence the clearing.
BitVector* HybridBitSet::TakeZeroedDense() {
    BitVector* vector = spareDense_;
    spareDense_ = nullptr;
    if (vector) {
        vector->ClearAll();
        return vector;
    }
    return BitVector::Create(universe_, arena_);
}

// Fills the words from `list` when one is given, in place of the set's own members. A set that is
// already dense returns at once and ignores `list`, so callers passing one must be sparse.
void HybridBitSet::ConvertToDense(const ArenaVector<int>* list) {
    if (dense_) return;
    BitVector* vector = TakeZeroedDense();
    const ArenaVector<int>& from = list ? *list : *sparse_;
    for (int v : from)
        if (static_cast<uint32_t>(v) < universe_) vector->Set(static_cast<uint32_t>(v));
    dense_ = vector;
    // Cleared only after the loop above, which may be reading this very list.
    sparse_->Clear();
    spareSparse_ = sparse_;
    sparse_ = nullptr;
}

// Like ConvertToDense, but drops the members, for a caller about to overwrite the words.
void HybridBitSet::BecomeDenseEmpty() {
    if (dense_) {
        dense_->ClearAll();
        return;
    }
    dense_ = TakeZeroedDense();
    sparse_->Clear();
    spareSparse_ = sparse_;
    sparse_ = nullptr;
}

void HybridBitSet::Insert(uint32_t v) {
    // A member outside the universe would be written past the dense words or
    // break the list's bound; callers keep members below it.
    assert(v < universe_ && "member outside the set's universe");
    if (v >= universe_) return;
    if (dense_) {
        dense_->Set(v);
        return;
    }
    uint32_t pos;
    // Duplicates are sorted out before the limit is tested, so inserting a member again never
    // turns the set dense.
    if (SortedFind(*sparse_, v, pos)) return;
    // With a limit of 7, the list takes seven members and the eighth distinct one converts it.
    if (sparse_->Size() >= sparseLimit_) {
        ConvertToDense();
        dense_->Set(v);
        return;
    }
    sparse_->InsertAt(pos) = static_cast<int>(v);
}

// Fills an empty set in one go. `members` must be strictly ascending and below the universe: the
// sparse path copies them unchecked, and SortedFind depends on the order.
void HybridBitSet::AssignAscending(const uint32_t* members, uint32_t count) {
    assert(IsEmpty() && "filling a set that has members");
    // One by one, the insert of the member after the sparse limit turns the
    // list dense.
    if (dense_ == nullptr && count > sparseLimit_) ConvertToDense();
    if (dense_ != nullptr) {
        for (uint32_t i = 0; i < count; ++i)
            if (members[i] < universe_) dense_->Set(members[i]);
        return;
    }
    // Zero has to leave here, since `count - 1` below would wrap.
    if (count == 0) return;
    (*sparse_)[count - 1] = 0;
    // Fetched after the list has been grown to `count`, because growing may move the storage.
    int* list = sparse_->Data();
    for (uint32_t i = 0; i < count; ++i) list[i] = static_cast<int>(members[i]);
}

void HybridBitSet::InsertRange(uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Insert(start + i);
}

// Returns whether `v` was a member. A dense set stays dense however few members remain.
bool HybridBitSet::Remove(uint32_t v) {
    if (v >= universe_) return false;
    if (dense_) {
        bool was = dense_->Test(v) != 0;
        dense_->Clear(v);
        return was;
    }
    uint32_t pos;
    if (!SortedFind(*sparse_, v, pos)) return false;
    sparse_->RemoveAt(pos);
    return true;
}

// Keeps the current form and its storage; an emptied dense set does not go back to a list.
void HybridBitSet::Clear() {
    if (dense_)
        dense_->ClearAll();
    else
        sparse_->Clear();
}

// Copies the members below this set's own universe, which may differ from the other's. The form
// follows the other set where it can: a dense source makes this set dense, and a sparse one makes
// it sparse if it has a list to use.
void HybridBitSet::Assign(const HybridBitSet& other) {
    if (&other == this) return;
    if (other.dense_) {
        BecomeDenseEmpty();
        for (uint64_t i = 0; i < dense_->WordCount(); ++i)
            dense_->SetWord(i, i < other.dense_->WordCount() ? other.dense_->Word(i) : 0);
        // Cuts off bits above the universe in the last word: for a universe of 300, 300 % 32 is 12
        // and the low 12 bits stay. A multiple of 32 must skip this, as its mask would be 0 and
        // wipe the whole word.
        if (universe_ % 32 != 0 && dense_->WordCount() > 0) {
            const uint64_t last = dense_->WordCount() - 1;
            dense_->SetWord(last, dense_->Word(last) & ((1u << (universe_ % 32)) - 1));
        }
        return;
    }
    if (!other.sparse_) return;
    // A dense set that once was a list takes that list up again and sets its words aside. One
    // built dense has no spare list and is filled bit by bit further down.
    if (dense_ && spareSparse_) {
        spareDense_ = dense_;
        dense_ = nullptr;
        sparse_ = spareSparse_;
        spareSparse_ = nullptr;
    }
    if (sparse_) {
        sparse_->Clear();
        for (int v : *other.sparse_) {
            // The source is ascending, so the rest lies outside the universe too. Appending in
            // that order keeps this list sorted.
            if (static_cast<uint32_t>(v) >= universe_) break;
            sparse_->PushBack(v);
        }
        // A list longer than this set's limit would break the sparse bound.
        if (sparse_->Size() > sparseLimit_) ConvertToDense();
        return;
    }
    dense_->ClearAll();
    for (int v : *other.sparse_) {
        if (static_cast<uint32_t>(v) >= universe_) break;
        dense_->Set(static_cast<uint32_t>(v));
    }
}

void HybridBitSet::UnionWith(const HybridBitSet& other) {
    if (&other == this) return;
    if (other.dense_) {
        // A dense source makes the result dense, even if it has few members.
        ConvertToDense();
        const uint64_t n = std::min(dense_->WordCount(), other.dense_->WordCount());
        OrWordsGained<false>(dense_->Words(), other.dense_->Words(), nullptr, n);
        return;
    }
    // Insert may turn this set dense partway through; the later members then go into the words.
    for (int v : *other.sparse_) Insert(static_cast<uint32_t>(v));
}

// Replaces the members with `merged`, which must be sorted and must not be this set's own list,
// since that is cleared first. Merging is stricter than Insert: at a limit of 15, a result of 14
// stays a list and one of 15 turns dense.
void HybridBitSet::AdoptMerged(const ArenaVector<int>& merged) {
    if (merged.Size() < sparseLimit_) {
        sparse_->Clear();
        for (int v : merged) sparse_->PushBack(v);
    } else {
        ConvertToDense(&merged);
    }
}

// False means that the set is unchanged. True is no proof of a gain: it is also the answer when
// either set is dense or when the merged size reaches the limit.
bool HybridBitSet::UnionUsingScratch(const HybridBitSet& other, ArenaVector<int>& scratch) {
    if (dense_ || other.dense_) {
        UnionWith(other);
        return true;
    }
    ArenaVector<int>& a = *sparse_;
    const ArenaVector<int>& b = *other.sparse_;
    // The members to add are counted by reading alone. Once a dataflow's
    // sets settle most unions add none, and the set stays as it stands. A
    // union that keeps the set sparse merges in place from the back: only
    // the members above the lowest added one move, and nothing is copied
    // through the scratch list.
    uint32_t below = 0;
    const uint32_t added = CountMissing(a, b, universe_, below);
    const uint32_t merged = a.Size() + added;
    if (merged < sparseLimit_) {
        if (added == 0) return false;
        // Grows the list to its final length. The loop then fills it from the back, so no member
        // is overwritten before it has moved.
        a[merged - 1] = 0;
        uint32_t w = merged;
        uint32_t i = merged - added;
        // `w - i` is the number of members still to be placed, so at equality the rest already
        // stands where it belongs. With a = {2, 9} and b = {5, 9}: 9 moves to the third slot, 5
        // goes to the second, then w = i = 1 and the list is {2, 5, 9}.
        for (uint32_t j = below; w != i;) {
            const int v = b.At(j - 1);
            if (i > 0 && a.At(i - 1) >= v) {
                if (a.At(i - 1) == v) --j;
                a.At(--w) = a.At(--i);
            } else {
                a.At(--w) = v;
                --j;
            }
        }
        return true;
    }
    // The merged size has reached the limit, so the result is built in order in `scratch` and
    // AdoptMerged makes the set dense from it.
    scratch.Clear();
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < a.Size() || j < b.Size()) {
        if (j >= b.Size() || (i < a.Size() && a.At(i) < b.At(j))) {
            scratch.PushBack(a.At(i++));
        } else if (i >= a.Size() || b.At(j) < a.At(i)) {
            if (static_cast<uint32_t>(b.At(j)) < universe_) scratch.PushBack(b.At(j));
            ++j;
        } else {
            scratch.PushBack(a.At(i++));
            ++j;
        }
    }
    AdoptMerged(scratch);
    return true;
}

void HybridBitSet::Subtract(const HybridBitSet& other) {
    if (other.sparse_) {
        for (int v : *other.sparse_) Remove(static_cast<uint32_t>(v));
        return;
    }
    ConvertToDense();
    // Words past the other set's end hold none of its members, so they stay as they are.
    const uint64_t n = std::min(dense_->WordCount(), other.dense_->WordCount());
    for (uint64_t i = 0; i < n; ++i) dense_->SetWord(i, dense_->Word(i) & ~other.dense_->Word(i));
}

bool HybridBitSet::Differs(const HybridBitSet& other) const {
    if (dense_ && other.dense_) {
        for (uint64_t i = 0; i < dense_->WordCount(); ++i) {
            const uint32_t w = i < other.dense_->WordCount() ? other.dense_->Word(i) : 0;
            if (dense_->Word(i) != w) return true;
        }
        return false;
    }
    if (sparse_ && other.sparse_) {
        if (sparse_->Size() != other.sparse_->Size()) return true;
        for (uint32_t i = 0; i < sparse_->Size(); ++i)
            if (sparse_->At(i) != other.sparse_->At(i)) return true;
        return false;
    }
    const HybridBitSet& d = dense_ ? *this : other;
    const HybridBitSet& s = dense_ ? other : *this;
    // Lists have no duplicates, so equal counts plus every listed member found in the words mean
    // equal sets. Without the count, a list that is a subset would pass as equal.
    if (d.Count() != s.sparse_->Size()) return true;
    for (int v : *s.sparse_)
        if (!d.Test(static_cast<uint32_t>(v))) return true;
    return false;
}

// Adds to `target` the members this set shares with `other`, and returns whether it gained any.
// Three lists are merged in one walk, two dense sources go word by word, and the remaining mixes
// test member by member.
bool HybridBitSet::UnionWithIntersection(HybridBitSet& target, const HybridBitSet& other,
                                         ArenaVector<int>& scratch) const {
    if (sparse_ && target.sparse_ && other.sparse_) {
        scratch.Clear();
        bool changed = false;
        const ArenaVector<int>& t = *target.sparse_;
        const ArenaVector<int>& o = *other.sparse_;
        uint32_t ti = 0;
        uint32_t oi = 0;
        for (int a : *sparse_) {
            while (oi < o.Size() && o.At(oi) < a) ++oi;
            const bool inOther = oi < o.Size() && o.At(oi) == a;
            while (ti < t.Size() && t.At(ti) < a) scratch.PushBack(t.At(ti++));
            if (ti < t.Size() && t.At(ti) == a) {
                scratch.PushBack(t.At(ti++));
            } else if (inOther && static_cast<uint32_t>(a) < target.universe_) {
                scratch.PushBack(a);
                changed = true;
            }
        }
        // Without a gain the partial merge is dropped and the target keeps its list. Otherwise the
        // target's members above this set's last one are still to be copied.
        if (!changed) return false;
        while (ti < t.Size()) scratch.PushBack(t.At(ti++));
        target.AdoptMerged(scratch);
        return true;
    }
    if (dense_ && other.dense_) {
        bool changed = false;
        const uint64_t n = std::min(dense_->WordCount(), other.dense_->WordCount());
        for (uint64_t i = 0; i < n; ++i) {
            const uint32_t add = dense_->Word(i) & other.dense_->Word(i);
            if (add == 0) continue;
            // Delayed until the sources share a word with a common member, so a sparse target is
            // not converted for an empty intersection.
            if (!target.dense_) target.ConvertToDense();
            if (i >= target.dense_->WordCount()) break;
            const uint32_t old = target.dense_->Word(i);
            if ((old | add) != old) {
                target.dense_->SetWord(i, old | add);
                changed = true;
            }
        }
        return changed;
    }
    bool changed = false;
    // Two dense sources were handled above, so if this set is dense, `other` has the list to walk.
    const HybridBitSet& walk = sparse_ ? *this : other;
    const HybridBitSet& probe = sparse_ ? other : *this;
    for (int v : *walk.sparse_) {
        const uint32_t a = static_cast<uint32_t>(v);
        // Test answers false for values outside the target's universe, so the range is checked
        // separately before inserting.
        if (probe.Test(a) && !target.Test(a) && a < target.universe_) {
            target.Insert(a);
            changed = true;
        }
    }
    return changed;
}

// Adds to `target` the members of this set that are not in `other`, and returns whether it gained
// any. For {1, 4, 9} without {4} and a target of {9}, only 1 is added. `denseScratch` is read for
// its bit count alone, as a bound on the members of a sparse `other`; its words are not touched.
bool HybridBitSet::UnionWithDifference(HybridBitSet& target, const HybridBitSet& other, BitVector& denseScratch,
                                       ArenaVector<int>& scratch) const {
    if (sparse_ && target.sparse_ && other.sparse_) {
        const ArenaVector<int>& t = *target.sparse_;
        const ArenaVector<int>& o = *other.sparse_;
        // The usual case once the sets settle: nothing to add, found by
        // reading alone.
        if (HoldsAllOf(t, *sparse_, target.universe_, o)) return false;
        scratch.Clear();
        bool changed = false;
        uint32_t ti = 0;
        uint32_t oi = 0;
        for (int a : *sparse_) {
            while (oi < o.Size() && o.At(oi) < a) ++oi;
            const bool inOther = oi < o.Size() && o.At(oi) == a;
            while (ti < t.Size() && t.At(ti) < a) scratch.PushBack(t.At(ti++));
            if (ti < t.Size() && t.At(ti) == a) {
                scratch.PushBack(t.At(ti++));
            } else if (!inOther && static_cast<uint32_t>(a) < target.universe_) {
                scratch.PushBack(a);
                changed = true;
            }
        }
        if (!changed) return false;
        while (ti < t.Size()) scratch.PushBack(t.At(ti++));
        target.AdoptMerged(scratch);
        return true;
    }
    if (sparse_) {
        bool changed = false;
        for (int v : *sparse_) {
            const uint32_t a = static_cast<uint32_t>(v);
            if (!other.Test(a) && !target.Test(a) && a < target.universe_) {
                target.Insert(a);
                changed = true;
            }
        }
        return changed;
    }
    // Dense: the target's words are or-ed with this set's whole universe
    // in one tight loop. A sparse `other` (a block's definitions, a few
    // members) is kept out by setting its members in the target for the
    // loop and clearing those it lacked after, where it was spread over a
    // dense copy whose whole universe was cleared on every call.
    if (&target == this) return false;
    const uint32_t* mine = dense_->Words();
    const uint64_t words = dense_->WordCount();
    if (!target.dense_) {
        // A sparse target turns dense only when something is to be added.
        bool any = false;
        for (uint64_t i = 0; i < words && !any; ++i) {
            uint32_t keep = mine[i];
            if (keep == 0) continue;
            if (other.dense_ != nullptr) {
                keep &= ~(i < other.dense_->WordCount() ? other.dense_->Word(i) : 0u);
            } else {
                for (int v : *other.sparse_) {
                    const auto u = static_cast<uint64_t>(static_cast<uint32_t>(v));
                    if (u / 32 == i && u < denseScratch.BitCount()) keep &= ~(1u << (u % 32));
                }
            }
            any = keep != 0;
        }
        if (!any) return false;
        target.ConvertToDense();
    }
    // Taken after the possible conversion, which is what gives the target its words.
    uint32_t* out = target.dense_->Words();
    const uint64_t limit = std::min(words, target.dense_->WordCount());
    if (other.dense_ != nullptr) {
        // `other` has no members past its last word, so the words from `masked` on are or-ed
        // without a mask.
        const uint64_t masked = std::min(limit, other.dense_->WordCount());
        const bool gained = OrWordsGained<true>(out, mine, other.dense_->Words(), masked);
        // The call stands left of ||, so it runs even when `gained` is already true; with the
        // operands swapped, the upper words would be skipped.
        return OrWordsGained<false>(out + masked, mine + masked, nullptr, limit - masked) || gained;
    }
    scratch.Clear();
    for (int v : *other.sparse_) {
        const auto u = static_cast<uint64_t>(static_cast<uint32_t>(v));
        // Members the target already has are not recorded, or the last loop would remove them from
        // it.
        if (u >= denseScratch.BitCount() || u / 32 >= limit || (out[u / 32] >> (u % 32) & 1u) != 0) continue;
        out[u / 32] |= 1u << (u % 32);
        scratch.PushBack(v);
    }
    // The bits set beforehand do not count as gained. With target 0b0001, this set 0b0110 and
    // `other` {1}: the target becomes 0b0011, then 0b0111 with bit 2 gained, and clearing bit 1
    // leaves 0b0101.
    const bool gained = OrWordsGained<false>(out, mine, nullptr, limit);
    for (int v : scratch) {
        const auto u = static_cast<uint32_t>(v);
        out[u / 32] &= ~(1u << (u % 32));
    }
    return gained;
}

bool HybridBitSet::IsRangeClear(uint32_t start, uint32_t count) const {
    if (dense_) {
        for (uint32_t v = start; v < start + count && v < universe_; ++v)
            if (dense_->Test(v)) return false;
        return true;
    }
    uint32_t pos;
    if (SortedFind(*sparse_, start, pos)) return false;
    // `pos` is the first member above `start`, so the range is clear if that one lies at or past
    // its end. In {3, 20}, start 5 and count 10 find 20, not below 15. The sum is 64-bit so that
    // it cannot wrap.
    return pos >= sparse_->Size() ||
           static_cast<uint64_t>(static_cast<uint32_t>(sparse_->At(pos))) >= static_cast<uint64_t>(start) + count;
}

// Immediate for a list, but a walk over the words for a dense set; IsEmpty can stop at the first
// word that is not zero.
uint32_t HybridBitSet::Count() const {
    if (sparse_) return sparse_->Size();
    uint32_t n = 0;
    for (uint64_t i = 0; i < dense_->WordCount(); ++i) n += static_cast<uint32_t>(std::popcount(dense_->Word(i)));
    return n;
}

bool HybridBitSet::IsEmpty() const {
    if (sparse_) return sparse_->Empty();
    for (uint64_t i = 0; i < dense_->WordCount(); ++i)
        if (dense_->Word(i) != 0) return false;
    return true;
}

// Returns the next member above `cursor.last` in ascending order, or -1 at the end, which leaves
// the cursor as it was. A negative `last` starts a list from its beginning. The set may change
// between calls, since the walk resumes from the last value and not from a bare index.
int32_t HybridBitSet::NextMember(Cursor& cursor) const {
    if (dense_) {
        uint64_t bit = static_cast<uint64_t>(cursor.last + 1);
        while (bit < universe_) {
            // The shift drops the bits already passed. From bit 4 with members 3 and 40, the first
            // word gives 0 and the walk jumps to 32; the next word has 8 trailing zeros, which
            // gives 40.
            const uint32_t word = dense_->Word(bit / 32) >> (bit % 32);
            if (word == 0) {
                bit = (bit / 32 + 1) * 32;
                continue;
            }
            bit += static_cast<uint64_t>(std::countr_zero(word));
            if (bit >= universe_) break;
            cursor.last = static_cast<int32_t>(bit);
            return cursor.last;
        }
        return -1;
    }
    const ArenaVector<int>& list = *sparse_;
    uint32_t pos = cursor.position;
    if (cursor.last >= 0) {
        // The list may have changed under the cursor: find the last value again.
        if (pos == 0 || pos > list.Size() || list.At(pos - 1) != cursor.last) {
            SortedFind(list, static_cast<uint32_t>(cursor.last), pos);
            // If the last value is still there, step past it; if it was removed, `pos` is already
            // its successor. After 5 is removed from {2, 5, 9}, the search finds position 1 and
            // the walk goes on with 9.
            if (pos < list.Size() && list.At(pos) == cursor.last) ++pos;
        }
    } else {
        pos = 0;
    }
    if (pos >= list.Size()) return -1;
    cursor.position = pos + 1;
    cursor.last = list.At(pos);
    return cursor.last;
}

} // namespace sc
