#include "SCRegisterConflictTable.h"
#include "SCRegisterTracker.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

// The assignment word keeps each value unchanged up to its field's edges;
// past them a value would wrap onto another register, so debug builds stop
// there.
TEST(SCRegisterTrackerTest, AnAssignmentHoldsItsValuesToTheEdgesOfItsFields) {
    struct Case {
        int32_t bank;
        int32_t reg;
        uint32_t lane;
        bool holds;
    };
    const Case cases[] = {
        {-1, -1, 0, true},     {127, 0, 0, true},   {128, 0, 0, false},   {-128, 0, 0, true},
        {-129, 0, 0, false},   {0, 32767, 0, true}, {0, 32768, 0, false}, {0, -32768, 0, true},
        {0, -32769, 0, false}, {0, 0, 255, true},   {0, 0, 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.bank << " register " << c.reg << " lane " << c.lane);
        EXPECT_EQ(SCRegAssignment::Holds(c.bank, c.reg, c.lane), c.holds);
        if (c.holds) {
            const SCRegAssignment a{c.bank, c.reg, c.lane};
            EXPECT_EQ(a.bank, c.bank);
            EXPECT_EQ(a.reg, c.reg);
            EXPECT_EQ(a.lane, c.lane);
        } else {
#ifndef NDEBUG
            EXPECT_DEATH(SCRegAssignment(c.bank, c.reg, c.lane), "past its fields");
#endif
        }
    }
}

struct FirstFitCase {
    const char* name;
    uint32_t count;
    uint32_t limit;
    std::vector<int32_t> occupied;
    // Registers the conflict table keeps value 0 off.
    std::vector<uint32_t> excluded;
    uint32_t dwords;
    uint32_t alignment;
    int32_t expected;
};

std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> out;
    for (int32_t r = first; r <= last; ++r) out.push_back(r);
    return out;
}

// The first free register the tracker hands out, at the edges of its words
// (a run of one unaligned register is searched a word at a time), at the
// last register and the limit, past registers the conflicts refuse, and for
// the aligned runs of wide values.
TEST(SCRegisterTrackerTest, FirstFitAtTheEdgesOfTheFile) {
    const std::vector<FirstFitCase> cases = {
        {"empty file", 256, 256, {}, {}, 1, 0, 0},
        {"first word full", 256, 256, Range(0, 31), {}, 1, 0, 32},
        {"last of the first word", 256, 256, Range(0, 30), {}, 1, 0, 31},
        {"a hole in the second word", 256, 256, Range(0, 40), {}, 1, 1, 41},
        {"only the last register", 256, 256, Range(0, 254), {}, 1, 0, 255},
        {"full file", 256, 256, Range(0, 255), {}, 1, 0, -1},
        {"registers above the limit are never free", 256, 100, Range(0, 99), {}, 1, 0, -1},
        {"the last register under the limit", 256, 100, Range(0, 98), {}, 1, 0, 99},
        {"a file that ends inside a word", 70, 70, Range(0, 68), {}, 1, 0, 69},
        {"that file full", 70, 70, Range(0, 69), {}, 1, 0, -1},
        {"a refused register is passed over", 256, 256, Range(0, 4), {5}, 1, 0, 6},
        {"refused at the word edge", 256, 256, Range(0, 30), {31}, 1, 0, 32},
        {"every free register refused", 40, 40, Range(0, 37), {38, 39}, 1, 0, -1},
        {"an aligned pair", 256, 256, {0, 3}, {}, 2, 2, 4},
        {"an unaligned pair", 256, 256, {0, 3}, {}, 2, 0, 1},
        {"a pair across the word edge", 256, 256, Range(0, 30), {}, 2, 0, 31},
        {"an aligned four past a refused start", 256, 256, {}, {0}, 4, 4, 4},
    };
    for (const FirstFitCase& c : cases) {
        IRTestHarness h;
        Arena& arena = *h.compiler().GetArena(CompilerBase::kArenaMachineIR);
        SCRegisterTracker tracker(c.count, c.limit, c.count, 0, &arena);
        tracker.BeginBlock();
        for (int32_t r : c.occupied) tracker.Occupy(SCRegAssignment{0, r, 0});
        SCRegisterConflictTable conflicts(1, c.count, &arena);
        for (uint32_t r : c.excluded) conflicts.AddRange(0, r, 1, false);
        EXPECT_EQ(tracker.FindFirstFit(false, false, 0, c.dwords, c.alignment, &conflicts), c.expected) << c.name;
    }
}

struct TrackerFixture {
    IRTestHarness h;
    Arena& arena = *h.compiler().GetArena(CompilerBase::kArenaMachineIR);
    SCRegisterTracker tracker;
    explicit TrackerFixture(uint32_t count, uint32_t laneCount = 4)
        : tracker(count, count, count, 0, &arena, laneCount) {
        tracker.BeginBlock();
    }
    SCRegAssignment ChooseLane() { return tracker.ChooseRegister({}, nullptr, 0, 1, 1, true, false, false, true); }
    SCRegAssignment ChooseWhole() { return tracker.ChooseRegister({}, nullptr, 0, 1, 0, true, false, false); }
};

// Lane writes fill one lane register before a second is opened, a freed lane
// is handed out again first, and the register stays held while any lane is.
TEST(SCRegisterTrackerTest, LanesShareARegisterUntilItIsFull) {
    TrackerFixture f(8, 4);
    f.tracker.Occupy(SCRegAssignment{0, 0, 0});
    for (uint32_t lane = 1; lane <= 4; ++lane) EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 1, lane}));
    // Every lane held: the next write opens the lowest free register at lane 1.
    EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 2, 1}));
    EXPECT_TRUE(f.tracker.IsLaneRegister(2));
    f.tracker.Release(SCRegAssignment{0, 1, 3}, false);
    EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 1, 3}));
    // Releasing all but one lane keeps the register from whole values.
    for (uint32_t lane : {1u, 2u, 3u}) f.tracker.Release(SCRegAssignment{0, 1, lane}, false);
    EXPECT_FALSE(f.tracker.IsFree(1, 1));
    EXPECT_EQ(f.ChooseWhole(), (SCRegAssignment{0, 3, 0}));
    f.tracker.Release(SCRegAssignment{0, 1, 4}, false);
    EXPECT_TRUE(f.tracker.IsFree(1, 1));
    EXPECT_FALSE(f.tracker.IsLaneRegister(1));
    EXPECT_EQ(f.ChooseWhole(), (SCRegAssignment{0, 1, 0}));
    // A new block forgets the lane registers.
    f.tracker.BeginBlock();
    EXPECT_FALSE(f.tracker.IsLaneRegister(2));
    EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 0, 1}));
}

// The assignment the tracker hands out keeps the largest file's last register
// and a wave's last lane exactly (each assignment is one packed word).
TEST(SCRegisterTrackerTest, TheLastRegisterAndTheLastLaneAreHandedOutWhole) {
    TrackerFixture f(256, 64);
    for (int32_t r = 0; r < 255; ++r) f.tracker.Occupy(SCRegAssignment{0, r, 0});
    for (uint32_t lane = 1; lane <= 64; ++lane) ASSERT_EQ(f.ChooseLane(), (SCRegAssignment{0, 255, lane}));
    EXPECT_FALSE(f.ChooseLane().HasRegister());
    f.tracker.Release(SCRegAssignment{0, 255, 64}, false);
    EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 255, 64}));
    for (uint32_t lane = 1; lane <= 64; ++lane) f.tracker.Release(SCRegAssignment{0, 255, lane}, false);
    EXPECT_EQ(f.ChooseWhole(), (SCRegAssignment{0, 255, 0}));
    EXPECT_FALSE(f.ChooseWhole().HasRegister());
}

TEST(SCRegisterTrackerTest, LaneWriteFailsOnlyWhenNoLaneAndNoRegisterIsLeft) {
    TrackerFixture f(2, 2);
    f.tracker.Occupy(SCRegAssignment{0, 0, 0});
    EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 1, 1}));
    EXPECT_EQ(f.ChooseLane(), (SCRegAssignment{0, 1, 2}));
    EXPECT_FALSE(f.ChooseLane().HasRegister());
    // A required lane joins the register that holds the others.
    SCRegisterHint hint;
    hint.found = hint.required = hint.registerKnown = true;
    hint.bank = 0;
    hint.reg = 0;
    hint.lane = 2;
    f.tracker.Release(SCRegAssignment{0, 0, 0}, false);
    f.tracker.Occupy(SCRegAssignment{0, 0, 1});
    EXPECT_EQ(f.tracker.ChooseRegister(hint, nullptr, 0, 1, 0, true, false, false), (SCRegAssignment{0, 0, 2}));
    f.tracker.Release(SCRegAssignment{0, 0, 1}, false);
    EXPECT_FALSE(f.tracker.IsFree(0, 1));
}

// A lane access instruction chooses among the values live across it only,
// but a strict choice is still refused where the block's occupancy holds the
// register; the not-strict retry takes it, and both sets record the choice.
TEST(SCRegisterTrackerTest, IsolatedOccupancyChoosesFromTheValuesLiveAcross) {
    TrackerFixture f(4);
    f.tracker.Occupy(SCRegAssignment{0, 0, 0});
    f.tracker.Occupy(SCRegAssignment{0, 1, 0});
    f.tracker.BeginIsolatedOccupancy();
    f.tracker.Occupy(SCRegAssignment{0, 1, 0});
    EXPECT_TRUE(f.tracker.IsFree(0, 1));
    EXPECT_FALSE(f.ChooseWhole().HasRegister());
    EXPECT_EQ(f.tracker.ChooseRegister({}, nullptr, 0, 1, 0, false, false, false), (SCRegAssignment{0, 0, 0}));
    EXPECT_FALSE(f.tracker.IsFree(0, 1));
    EXPECT_EQ(f.ChooseWhole(), (SCRegAssignment{0, 2, 0}));
    f.tracker.Release(SCRegAssignment{0, 1, 0}, false);
    EXPECT_EQ(f.ChooseWhole(), (SCRegAssignment{0, 1, 0}));
    // Back on the main set: every choice made in isolation is held there.
    f.tracker.UseMainOccupancy();
    EXPECT_EQ(f.ChooseWhole(), (SCRegAssignment{0, 3, 0}));
}

} // namespace
