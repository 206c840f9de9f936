// The scheduler's stage-wide answers: register budgets, run-time estimates
// of block and program schedules, and the choice between two schedules.
#include "IRTestHarness.h"
#include "SCScheduler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sc {
namespace {

constexpr uint32_t kVertex = 0;
constexpr uint32_t kPixel = 1;

struct CostBench {
    explicit CostBench(uint32_t stage, bool slack = false) {
        h.compiler().SetCurrentStage(stage);
        if (slack) h.compiler().SetOption(13);
    }
    SCScheduler Scheduler(uint32_t vectorOverride = 0) { return SCScheduler(h.compiler(), vectorOverride); }
    IRTestHarness h;
};

TEST(ScheduleCost, RegisterBudgets) {
    struct Case {
        const char* name;
        uint32_t stage;
        bool slack;
        bool vector;
        int32_t count;
        int32_t budget;
    };
    const Case cases[] = {
        {"rounded up to the vector granule", kVertex, false, true, 5, 8},
        {"rounded up to the scalar granule", kVertex, false, false, 9, 16},
        {"slack of half the count, at most 12", kVertex, true, true, 24, 36},
        {"slack of half a small count", kVertex, true, true, 8, 12},
        {"scalar slack", kVertex, true, false, 24, 40},
        {"slack that costs a wave, outside pixel and compute", kVertex, true, true, 120, 132},
        // 120 registers allow two waves, 132 one: the slack stops at 128.
        {"slack held back where it would cost a wave", kPixel, true, true, 120, 128},
    };
    for (const Case& c : cases) {
        CostBench bench(c.stage, c.slack);
        SCScheduler scheduler = bench.Scheduler();
        const int32_t budget = c.vector ? scheduler.VectorRegisterBudget(c.count, c.count)
                                        : scheduler.ScalarRegisterBudget(c.count, c.count);
        EXPECT_EQ(budget, c.budget) << c.name;
    }
}

TEST(ScheduleCost, BlockEstimates) {
    CostBench bench(kVertex);
    SCScheduler scheduler = bench.Scheduler();
    ScheduleStats empty;
    EXPECT_EQ(scheduler.EstimateBlockCycles(empty, 1, 0, 0, true), 0.0);
    // Every unit idle: the stall alone, and one wave costs a tenth more.
    ScheduleStats stalled;
    stalled.stallCycles = 100;
    EXPECT_DOUBLE_EQ(scheduler.EstimateBlockCycles(stalled, 1, 0, 0, true), 110.0);
    // The busiest unit's work goes to the first wave, the others fill the
    // second wave up to it, and what is left is shared.
    ScheduleStats units;
    units.vectorAluCycles = 100;
    units.vectorMemoryCycles = 60;
    units.localShareCycles = 30;
    EXPECT_DOUBLE_EQ(scheduler.EstimateBlockCycles(units, 2, 0, 0, true), 100.0);
    units.localShareCycles = 0;
    units.exportCycles = 100;
    EXPECT_DOUBLE_EQ(scheduler.EstimateBlockCycles(units, 2, 0, 0, true), 130.0);
    // Six vector registers over the 64 that four waves allow: 800 cycles
    // each, divided like the stalls (by two outside pixel and compute); the
    // detailed estimate marks it negative, the simple one stays positive.
    ScheduleStats spilling;
    spilling.vectorAluCycles = 100;
    spilling.peakVector = 70;
    EXPECT_DOUBLE_EQ(scheduler.EstimateBlockCycles(spilling, 4, 0, 0, true), -(4800.0 / 2 + 100));
    EXPECT_DOUBLE_EQ(scheduler.EstimateBlockCycles(spilling, 4, 0, 0, false), 100 + 4800.0 / 4);
}

TEST(ScheduleCost, ProgramEstimates) {
    CostBench bench(kVertex);
    SCScheduler scheduler = bench.Scheduler();
    // A program that does nothing costs nothing, at any wave count.
    for (uint32_t waves : {1u, 4u}) {
        const double cost = scheduler.EstimateProgramCycles(ScheduleStats{}, waves, 0, 0);
        EXPECT_TRUE(std::isfinite(cost)) << waves;
        EXPECT_EQ(cost, 0.0) << waves;
    }
    // A second wave hides half of the stalls behind its work.
    ScheduleStats stats;
    stats.vectorAluCycles = 400;
    stats.stallCycles = 400;
    EXPECT_DOUBLE_EQ(scheduler.EstimateProgramCycles(stats, 2, 0, 0), 200.0 / 2 + 400);
}

TEST(ScheduleCost, AccumulatedStatistics) {
    ScheduleStats sum;
    sum.valid = true;
    sum.vectorAluCycles = 10;
    sum.peakVector = 20;
    ScheduleStats block;
    block.valid = true;
    block.vectorAluCycles = 100;
    block.stallCycles = 10;
    block.peakVector = 12;
    block.peakScalar = 30;
    sum.Accumulate(block, 0.5);
    EXPECT_EQ(sum.vectorAluCycles, 60);
    EXPECT_EQ(sum.stallCycles, 5);
    EXPECT_EQ(sum.peakVector, 20);
    EXPECT_EQ(sum.peakScalar, 30);
    EXPECT_TRUE(sum.valid);
    sum.Accumulate(ScheduleStats{}, 1.0);
    EXPECT_FALSE(sum.valid);
}

TEST(ScheduleCost, BetterSchedule) {
    auto score = [](double cost, uint32_t waves, uint32_t vector = 32, uint32_t switches = 0, uint32_t scalar = 16,
                    uint32_t length = 100) {
        ScheduleScore s;
        s.cost = cost;
        s.targetWaves = waves;
        s.peakVector = vector;
        s.peakScalar = scalar;
        s.imageResourceSwitches = switches;
        s.length = length;
        return s;
    };
    struct Case {
        const char* name;
        uint32_t stage;
        ScheduleScore candidate;
        ScheduleScore best;
        bool better;
    };
    const Case cases[] = {
        {"within the register file beats beyond it", kVertex, score(1000, 1, 200), score(10, 1, 300), true},
        {"beyond the register file loses", kVertex, score(10, 1, 300), score(1000, 1, 200), false},
        {"cheaper wins", kVertex, score(93, 1), score(100, 6), true},
        // One wave against six must be cheaper by 5/64.
        {"fewer waves, cheaper by the margin", kPixel, score(92, 1), score(100, 6), true},
        {"fewer waves, not cheaper by the margin", kPixel, score(93, 1), score(100, 6), false},
        {"more waves, dearer within the margin", kPixel, score(100, 6), score(93, 1), true},
        {"more waves, dearer past the margin", kPixel, score(110, 6), score(100, 1), false},
        {"equal: more waves", kVertex, score(100, 4), score(100, 3), true},
        {"equal: fewer image switches", kVertex, score(100, 4, 32, 1), score(100, 4, 32, 2), true},
        {"equal: fewer vector registers", kVertex, score(100, 4, 28), score(100, 4, 32), true},
        {"equal: fewer scalar registers", kVertex, score(100, 4, 32, 0, 24), score(100, 4, 32, 0, 16), false},
        {"equal: shorter", kVertex, score(100, 4, 32, 0, 16, 99), score(100, 4, 32, 0, 16, 100), true},
        {"identical loses", kVertex, score(100, 4), score(100, 4), false},
    };
    for (const Case& c : cases) {
        CostBench bench(c.stage);
        EXPECT_EQ(bench.Scheduler().IsBetterSchedule(c.candidate, c.best), c.better) << c.name;
    }
    // The stage's own vector register limit counts like the register file.
    CostBench bench(kVertex);
    EXPECT_FALSE(bench.Scheduler(64).IsBetterSchedule(score(10, 1, 65), score(1000, 1, 64)));
}

} // namespace
} // namespace sc
