#include "HybridBitSet.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

class HybridBitSetTest : public ::testing::Test {
protected:
    Arena& arena() { return *h.compiler().GetArena(CompilerBase::kArenaMachineIR); }
    HybridBitSet* Make(uint32_t universe, std::initializer_list<uint32_t> members = {}, bool neverDense = false) {
        auto* set = arena().New<HybridBitSet>(universe, &arena(), false, neverDense);
        for (uint32_t m : members) set->Insert(m);
        return set;
    }
    HybridBitSet* MakeDense(uint32_t universe, std::initializer_list<uint32_t> members = {}) {
        auto* set = arena().New<HybridBitSet>(universe, &arena(), true, false);
        for (uint32_t m : members) set->Insert(m);
        return set;
    }
    static std::vector<uint32_t> Members(const HybridBitSet& s) {
        std::vector<uint32_t> out;
        s.ForEach([&](uint32_t v) { out.push_back(v); });
        return out;
    }

    IRTestHarness h;
};

TEST_F(HybridBitSetTest, FormFollowsTheUniverseAndTheSparseLimit) {
    struct Case {
        uint32_t universe;
        bool dense;
        uint32_t limit;
    };
    for (Case c :
         {Case{255, true, 0}, Case{256, false, 7}, Case{511, false, 7}, Case{512, false, 15}, Case{1024, false, 31}}) {
        HybridBitSet* s = Make(c.universe);
        EXPECT_EQ(s->IsDense(), c.dense) << c.universe;
        if (!c.dense) {
            EXPECT_EQ(s->SparseLimit(), c.limit) << c.universe;
        }
    }
    HybridBitSet* s = Make(256);
    for (uint32_t v = 0; v < 7; ++v) s->Insert(v * 10);
    EXPECT_FALSE(s->IsDense());
    s->Insert(30); // already a member: nothing changes
    EXPECT_FALSE(s->IsDense());
    s->Insert(200);
    EXPECT_TRUE(s->IsDense());
    EXPECT_EQ(Members(*s), (std::vector<uint32_t>{0, 10, 20, 30, 40, 50, 60, 200}));
}

// Filling a set at once ends in the form and the members that inserting
// the same members one by one gives: sparse up to the limit (7 members in a
// universe of 256), dense from the member after it, dense from the start
// below 256, never dense for the always-sparse form.
TEST_F(HybridBitSetTest, FillingAtOnceTakesTheFormOfInsertingOneByOne) {
    struct Case {
        uint32_t universe;
        bool neverDense;
        uint32_t count;
    };
    for (Case c : {Case{256, false, 0}, Case{256, false, 1}, Case{256, false, 7}, Case{256, false, 8},
                   Case{255, false, 3}, Case{1024, false, 31}, Case{1024, false, 32}, Case{300, true, 40}}) {
        std::vector<uint32_t> members;
        for (uint32_t i = 0; i < c.count; ++i) members.push_back(i * 7 + 1);
        auto* one = arena().New<HybridBitSet>(c.universe, &arena(), false, c.neverDense);
        for (uint32_t m : members) one->Insert(m);
        auto* all = arena().New<HybridBitSet>(c.universe, &arena(), false, c.neverDense);
        all->AssignAscending(members.data(), static_cast<uint32_t>(members.size()));
        EXPECT_EQ(all->IsDense(), one->IsDense()) << c.universe << " " << c.count;
        EXPECT_EQ(Members(*all), members) << c.universe << " " << c.count;
        EXPECT_EQ(all->Count(), c.count);
        // The set goes on as any other: a later member keeps the order.
        all->Insert(c.universe - 1);
        one->Insert(c.universe - 1);
        EXPECT_EQ(Members(*all), Members(*one)) << c.universe << " " << c.count;
    }
}

TEST_F(HybridBitSetTest, TheScratchListIsMadeOnceWithRoomForTheSet) {
    HybridBitSet* small = Make(1000, {1, 2});
    ArenaVector<int>* slot = nullptr;
    ArenaVector<int>& list = HybridBitSet::GetScratchList(slot, *small);
    ASSERT_EQ(slot, &list);
    EXPECT_GE(list.Capacity(), 8u);
    EXPECT_EQ(list.Size(), 0u);
    list.PushBack(5);
    HybridBitSet* big = Make(1000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true);
    EXPECT_EQ(&HybridBitSet::GetScratchList(slot, *big), &list) << "a filled slot is kept";
    EXPECT_EQ(list.Size(), 1u);
    ArenaVector<int>* other = nullptr;
    EXPECT_GE(HybridBitSet::GetScratchList(other, *big).Capacity(), 12u);
}

TEST_F(HybridBitSetTest, NeverDenseSetStaysSparse) {
    HybridBitSet* s = HybridBitSet::MakeAlwaysSparse(300, &arena());
    for (uint32_t v = 0; v < 300; v += 3) s->Insert(v);
    EXPECT_FALSE(s->IsDense());
    EXPECT_EQ(s->Count(), 100u);
}

TEST_F(HybridBitSetTest, RemovingEverythingLeavesAnEmptyDenseSet) {
    HybridBitSet* s = MakeDense(100, {1, 5, 99});
    EXPECT_TRUE(s->Remove(5));
    EXPECT_FALSE(s->Remove(5));
    s->Remove(1);
    s->Remove(99);
    EXPECT_TRUE(s->IsDense());
    EXPECT_TRUE(s->IsEmpty());
    EXPECT_EQ(s->Count(), 0u);
}

TEST_F(HybridBitSetTest, AssignFromSparseReturnsToSparseAndDropsValuesOutsideTheUniverse) {
    HybridBitSet* target = Make(300);
    for (uint32_t v = 0; v < 20; ++v) target->Insert(v);
    ASSERT_TRUE(target->IsDense());
    HybridBitSet* source = Make(1000, {3, 299, 300, 700}, true);
    target->Assign(*source);
    EXPECT_FALSE(target->IsDense());
    EXPECT_EQ(Members(*target), (std::vector<uint32_t>{3, 299}));
}

TEST_F(HybridBitSetTest, UnionUsingScratchConvertsAtTheLimit) {
    ArenaVector<int> scratch(&arena());
    // Limit 7: a merged size of 7 converts, 6 stays sparse.
    HybridBitSet* a = Make(300, {1, 2, 3});
    a->UnionUsingScratch(*Make(300, {4, 5, 6}), scratch);
    EXPECT_FALSE(a->IsDense());
    a->UnionUsingScratch(*Make(300, {6, 7}), scratch);
    EXPECT_TRUE(a->IsDense());
    EXPECT_EQ(Members(*a), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
}

// A union that adds nothing leaves the set as it was; one that adds a member
// anywhere (before, between, after the members, beside ones outside the
// universe) merges it in. Universe 300: the limit is 7.
TEST_F(HybridBitSetTest, UnionUsingScratchAddsExactlyTheNewMembers) {
    struct Case {
        std::initializer_list<uint32_t> set, other;
        std::vector<uint32_t> members;
        bool dense;
    };
    const Case cases[] = {
        {{10, 20, 30}, {}, {10, 20, 30}, false},
        {{10, 20, 30}, {10, 30}, {10, 20, 30}, false},
        {{10, 20, 30}, {20, 300, 999}, {10, 20, 30}, false},
        {{10, 20, 30}, {5}, {5, 10, 20, 30}, false},
        {{10, 20, 30}, {10, 15}, {10, 15, 20, 30}, false},
        {{10, 20, 30}, {30, 40}, {10, 20, 30, 40}, false},
        {{10, 20, 30}, {40, 300}, {10, 20, 30, 40}, false},
        {{}, {7}, {7}, false},
        {{10, 20, 30}, {5, 15, 35}, {5, 10, 15, 20, 30, 35}, false},
        {{10, 20}, {10, 15, 20, 25, 400}, {10, 15, 20, 25}, false},
        {{1, 2, 3, 4, 5, 6}, {2, 6}, {1, 2, 3, 4, 5, 6}, false},
        {{1, 2, 3, 4, 5, 6}, {6, 7}, {1, 2, 3, 4, 5, 6, 7}, true},
    };
    ArenaVector<int> scratch(&arena());
    for (const Case& c : cases) {
        HybridBitSet* a = Make(300, c.set);
        a->UnionUsingScratch(*Make(1000, c.other, true), scratch);
        EXPECT_EQ(Members(*a), c.members);
        EXPECT_EQ(a->IsDense(), c.dense);
    }
}

// Every combination of forms: target |= this & other, and target |= this - other.
TEST_F(HybridBitSetTest, IntersectionAndDifferenceInEveryForm) {
    ArenaVector<int> scratch(&arena());
    BitVector* dense = BitVector::Create(300, &arena());
    for (int forms = 0; forms < 8; ++forms) {
        auto make = [&](bool asDense, std::initializer_list<uint32_t> m) {
            return asDense ? MakeDense(300, m) : Make(300, m);
        };
        const bool dThis = forms & 1, dTarget = forms & 2, dOther = forms & 4;
        HybridBitSet* self = make(dThis, {1, 5, 9, 200});
        HybridBitSet* other = make(dOther, {5, 200, 250});
        HybridBitSet* target = make(dTarget, {9});
        EXPECT_TRUE(self->UnionWithIntersection(*target, *other, scratch)) << forms;
        EXPECT_EQ(Members(*target), (std::vector<uint32_t>{5, 9, 200})) << forms;
        EXPECT_FALSE(self->UnionWithIntersection(*target, *other, scratch)) << forms;

        HybridBitSet* target2 = make(dTarget, {5});
        EXPECT_TRUE(self->UnionWithDifference(*target2, *other, *dense, scratch)) << forms;
        EXPECT_EQ(Members(*target2), (std::vector<uint32_t>{1, 5, 9})) << forms;
        EXPECT_FALSE(self->UnionWithDifference(*target2, *other, *dense, scratch)) << forms;
        EXPECT_EQ(Members(*target2), (std::vector<uint32_t>{1, 5, 9})) << forms;
        EXPECT_EQ(Members(*other), (std::vector<uint32_t>{5, 200, 250})) << forms;
    }
}

// target |= this - other with this set dense, over members at the edges of
// words, of the four-word steps and of the universe: a member of the other
// set never reaches the target, one the target held stays, and a change is
// reported exactly when the target gained a member.
TEST_F(HybridBitSetTest, DenseDifferenceKeepsTheOtherSetsMembersOutAtEveryEdge) {
    struct Case {
        std::initializer_list<uint32_t> self, other, target;
        bool changed;
        std::vector<uint32_t> members;
    };
    const Case cases[] = {
        {{31, 32, 127, 128, 299}, {32, 128}, {}, true, {31, 127, 299}},
        {{31, 32, 127, 128, 299}, {31, 32, 127, 128, 299}, {}, false, {}},
        {{127, 128, 288}, {128, 288}, {127}, false, {127}},
        {{127, 128, 288}, {128, 288}, {128, 288}, true, {127, 128, 288}},
        {{0, 287, 288, 299}, {0, 299}, {5}, true, {5, 287, 288}},
    };
    ArenaVector<int> scratch(&arena());
    BitVector* dense = BitVector::Create(300, &arena());
    for (const Case& c : cases) {
        for (bool denseOther : {false, true}) {
            for (bool denseTarget : {false, true}) {
                const HybridBitSet* self = MakeDense(300, c.self);
                const HybridBitSet* other = denseOther ? MakeDense(300, c.other) : Make(300, c.other);
                HybridBitSet* target = denseTarget ? MakeDense(300, c.target) : Make(300, c.target);
                EXPECT_EQ(self->UnionWithDifference(*target, *other, *dense, scratch), c.changed)
                    << denseOther << denseTarget;
                EXPECT_EQ(Members(*target), c.members) << denseOther << denseTarget;
            }
        }
    }
}

// The unions against a plain set, over random members in every form, at
// universes on both sides of a word and of a four-word step, with a set given
// as its own operand too: the members, the change reported, and the count
// (which sees a bit left set past the universe) all agree.
TEST_F(HybridBitSetTest, UnionsMatchAPlainSetInEveryFormSizeAndOperandOverlap) {
    using Plain = std::set<uint32_t>;
    std::mt19937 random{20261221};
    auto pick = [&](uint32_t universe) {
        Plain m;
        if (universe == 0) return m;
        // Empty, a few members, about half, or all but a few.
        const uint32_t shape = random() % 4;
        if (shape == 1)
            for (uint32_t n = random() % 4 + 1; n > 0; --n) m.insert(static_cast<uint32_t>(random() % universe));
        for (uint32_t v = 0; shape >= 2 && v < universe; ++v)
            if (random() % (shape == 2 ? 2 : 16) != 0) m.insert(v);
        return m;
    };
    auto make = [&](uint32_t universe, const Plain& m) {
        // Hybrid, dense from the start, or sparse for good.
        const uint32_t form = random() % 3;
        auto* s = arena().New<HybridBitSet>(universe, &arena(), form == 1, form == 2);
        for (uint32_t v : m) s->Insert(v);
        return s;
    };
    auto join = [](const Plain& a, const Plain& b) {
        Plain out = a;
        out.insert(b.begin(), b.end());
        return out;
    };
    auto keep = [](const Plain& a, const Plain& b, bool inB) {
        Plain out;
        for (uint32_t v : a)
            if ((b.count(v) != 0) == inB) out.insert(v);
        return out;
    };
    // Which of target, this set and the other set are one object.
    enum Overlap { kNone, kTargetIsOther, kTargetIsThis, kOtherIsThis, kAllOne };
    ArenaVector<int> scratch(&arena());
    for (uint32_t universe : {0u,   1u,   31u,  32u,  33u,  63u,  64u,  65u,  127u, 128u, 129u, 160u,
                              224u, 255u, 256u, 257u, 300u, 383u, 384u, 385u, 511u, 512u, 513u, 1000u}) {
        BitVector* dense = BitVector::Create(universe, &arena());
        for (int trial = 0; trial < 60; ++trial) {
            const auto overlap = static_cast<Overlap>(trial % 5);
            // An other set of a smaller universe ends its words early.
            const uint32_t otherUniverse = overlap == kNone && trial % 3 == 0 ? universe / 2 : universe;
            const Plain a = pick(universe), b = pick(otherUniverse), t = pick(universe);
            HybridBitSet* self = make(universe, a);
            HybridBitSet* other = overlap == kOtherIsThis || overlap == kAllOne ? self : make(otherUniverse, b);
            HybridBitSet* target = overlap == kTargetIsThis || overlap == kAllOne ? self
                                   : overlap == kTargetIsOther                    ? other
                                                                                  : make(universe, t);
            const Plain& pa = a;
            const Plain& pb = other == self ? a : b;
            const Plain& pt = target == self ? a : target == other ? pb : t;
            const std::string where = "universe " + std::to_string(universe) + " trial " + std::to_string(trial) +
                                      " forms " + std::to_string(self->IsDense()) + std::to_string(other->IsDense()) +
                                      std::to_string(target->IsDense());
            const bool intersection = trial % 10 >= 5;
            const Plain want = join(pt, keep(pa, pb, intersection));
            const bool denseDifference = !intersection && self->IsDense() && !target->IsDense();
            const bool turnsDense = denseDifference && !keep(pa, pb, false).empty();
            const bool staysSparse = denseDifference && keep(pa, pb, false).empty();
            const bool changed = intersection ? self->UnionWithIntersection(*target, *other, scratch)
                                              : self->UnionWithDifference(*target, *other, *dense, scratch);
            // Against a dense set a sparse target turns dense exactly when
            // something is to be added.
            if (turnsDense) EXPECT_TRUE(target->IsDense()) << where;
            if (staysSparse) EXPECT_FALSE(target->IsDense()) << where;
            EXPECT_EQ(Members(*target), std::vector<uint32_t>(want.begin(), want.end())) << where;
            EXPECT_EQ(target->Count(), want.size()) << where;
            EXPECT_EQ(changed, want != pt) << where;
            // The operands other than the target are left as they were.
            if (other != target) EXPECT_EQ(Members(*other), std::vector<uint32_t>(pb.begin(), pb.end())) << where;
            if (self != target) EXPECT_EQ(Members(*self), std::vector<uint32_t>(pa.begin(), pa.end())) << where;

            HybridBitSet* into = make(universe, t);
            const HybridBitSet* from = overlap == kAllOne ? into : make(universe, b);
            const Plain united = overlap == kAllOne ? t : join(t, b);
            into->UnionWith(*from);
            EXPECT_EQ(Members(*into), std::vector<uint32_t>(united.begin(), united.end())) << where;
            EXPECT_EQ(into->Count(), united.size()) << where;
        }
    }
}

// target |= this & other and target |= this - other over sparse sets: a
// member is added, and a change reported, exactly when the target lacks it,
// it lies inside the target's universe and the other set holds it (for the
// intersection) or lacks it (for the difference), wherever it falls among
// the members of the other two.
TEST_F(HybridBitSetTest, SparseUnionsWithIntersectionAndDifferenceAddExactlyTheirMembers) {
    struct Case {
        bool intersection;
        std::initializer_list<uint32_t> self, other, target;
        bool changed;
        std::vector<uint32_t> members;
    };
    const Case cases[] = {
        {true, {5}, {5}, {}, true, {5}},
        {true, {5, 9}, {5, 9}, {9}, true, {5, 9}},
        {true, {5, 9}, {9}, {9}, false, {9}},
        {true, {1, 5}, {7}, {9}, false, {9}},
        {true, {9, 20}, {20, 30}, {9, 30}, true, {9, 20, 30}},
        {true, {9, 300}, {300}, {9}, false, {9}},
        {false, {}, {5}, {9}, false, {9}},
        {false, {5, 200}, {5, 200, 250}, {9}, false, {9}},
        {false, {9, 40}, {}, {9, 40, 41}, false, {9, 40, 41}},
        {false, {5, 9, 200}, {5, 200}, {9}, false, {9}},
        {false, {1, 5, 9}, {5}, {9}, true, {1, 9}},
        {false, {9, 20, 30}, {20}, {9, 30}, false, {9, 30}},
        {false, {9, 20, 30}, {30}, {9, 30}, true, {9, 20, 30}},
        {false, {9, 250}, {}, {9}, true, {9, 250}},
        {false, {9, 300, 999}, {}, {9}, false, {9}},
    };
    ArenaVector<int> scratch(&arena());
    BitVector* dense = BitVector::Create(1000, &arena());
    for (const Case& c : cases) {
        HybridBitSet* target = Make(300, c.target);
        const HybridBitSet* self = Make(1000, c.self, true);
        const HybridBitSet* other = Make(1000, c.other, true);
        const bool changed = c.intersection ? self->UnionWithIntersection(*target, *other, scratch)
                                            : self->UnionWithDifference(*target, *other, *dense, scratch);
        EXPECT_EQ(changed, c.changed) << c.intersection;
        EXPECT_EQ(Members(*target), c.members) << c.intersection;
    }
}

TEST_F(HybridBitSetTest, SubtractDiffersAndRanges) {
    HybridBitSet* a = Make(300, {10, 11, 12, 40});
    a->Subtract(*MakeDense(300, {11, 40}));
    EXPECT_EQ(Members(*a), (std::vector<uint32_t>{10, 12}));
    EXPECT_FALSE(a->Differs(*MakeDense(300, {10, 12})));
    EXPECT_TRUE(a->Differs(*Make(300, {10, 13})));
    // Range edges: [13, 13 + 27) is clear up to the member at 40.
    HybridBitSet* r = Make(300, {12, 40});
    EXPECT_TRUE(r->IsRangeClear(13, 27));
    EXPECT_FALSE(r->IsRangeClear(13, 28));
    EXPECT_FALSE(r->IsRangeClear(12, 1));
    HybridBitSet* d = MakeDense(300, {12, 40});
    EXPECT_TRUE(d->IsRangeClear(13, 27));
    EXPECT_FALSE(d->IsRangeClear(13, 28));
}

TEST_F(HybridBitSetTest, IterationSurvivesChangesBehindTheCursor) {
    HybridBitSet* s = Make(400, {2, 4, 6, 8});
    HybridBitSet::Cursor c;
    std::vector<int32_t> seen;
    for (int32_t v = s->NextMember(c); v >= 0; v = s->NextMember(c)) {
        seen.push_back(v);
        if (v == 4) {
            s->Remove(2);
            s->Remove(4);
            s->Insert(3);
            s->Insert(7);
        }
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 6, 7, 8}));
}

TEST_F(HybridBitSetTest, ValuesOutsideTheUniverseAreNeverMembers) {
    HybridBitSet* s = Make(300);
    EXPECT_FALSE(s->Test(300));
    EXPECT_FALSE(s->Remove(5000));
}

} // namespace
