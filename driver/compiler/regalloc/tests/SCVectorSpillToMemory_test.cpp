// Vector values beyond the vector file wait in per-lane scratch memory: a
// store after the definition, a load in front of each reader, each value in
// a slot of its own after the scratch arrays. The allocated program runs on
// the wave evaluator and gives every lane what a C++ walk of it gives.
#include "RegAllocTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCScratchSetup.h"
#include "SCWaveEvaluator.h"
#include "session/ShaderOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace sc {
namespace {

constexpr uint32_t kIntegerAdd = 545;

struct SpillRun {
    uint32_t stores = 0, loads = 0;
    std::set<uint32_t> slots;
    const SCInst* offsetSetup = nullptr;
    const SCInst* resourceSetup = nullptr;
};

// Each slot is stored once unless values whose lives never meet share it.
SpillRun Survey(SCCFG& cfg, bool shared = false) {
    SpillRun run;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const uint32_t op = inst->opcode;
            const bool store = op == 39 || op == 259, load = op == 10 || op == 243;
            if (store || load) {
                const uint32_t offset = op == 39 || op == 10
                                            ? static_cast<SCInstMemBuf*>(inst)->offset
                                            : static_cast<uint32_t>(static_cast<SCInstFlatBase*>(inst)->offset);
                if (store) {
                    ++run.stores;
                    EXPECT_TRUE(run.slots.insert(offset).second || shared) << "slot " << offset << " stored twice";
                } else {
                    ++run.loads;
                }
            }
        }
    const SCScratchSetup setup = FindScratchSetup(cfg.MainFuncEntry());
    run.offsetSetup = setup.offset;
    run.resourceSetup = setup.resource;
    return run;
}

// Lane input v0; value i = v0 + a constant of its own.
std::vector<SCInst*> BuildValues(RegAllocTestHarness& t, SCBlock* b, uint32_t values) {
    SCInst* input = t.h.Def(320, OPERAND_VECTOR_REG, 4);
    input->GetDst(0)->number = 0;
    b->Append(input);
    std::vector<SCInst*> live;
    for (uint32_t i = 0; i < values; ++i) {
        SCInst* k = t.Const(b, i * 2654435761u);
        live.push_back(t.Op(b, kIntegerAdd, {input, k}));
    }
    return live;
}

// The sum of all values, the last value first, so every value lives until
// the sum's last steps.
std::vector<SCInst*> BuildPressure(RegAllocTestHarness& t, SCBlock* b, uint32_t values) {
    std::vector<SCInst*> live = BuildValues(t, b, values);
    SCInst* sum = live.back();
    for (uint32_t i = values - 1; i-- > 0;) sum = t.Op(b, kIntegerAdd, {sum, live[i]});
    t.Use(b, {sum});
    return live;
}

// Both restarts have happened: a failure now spills.
void SpendRestarts(RegAllocTestHarness& t) {
    t.compiler().Control()->modeFlags =
        SCRegisterAllocator::kRestartFlagMotion | SCRegisterAllocator::kRestartFlagLowPressure;
}

uint32_t Expected(uint32_t lane, uint32_t values) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < values; ++i) sum += lane * 7 + 3 + i * 2654435761u;
    return sum;
}

// The wave runs the allocated program: the entry's scratch definitions
// hold what the hardware gives (any wave offset; the resource is not read
// here), and each lane's memory is its own.
void RunOnEveryLane(RegAllocTestHarness& t, const std::function<uint32_t(uint32_t)>& expected, const SpillRun& run) {
    SCWaveEvaluator wave;
    wave.SetPhysical(true);
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        wave.Lane(l).SetRegister(0, static_cast<uint64_t>(l) * 7 + 3);
        if (run.offsetSetup != nullptr && run.offsetSetup->GetDst(0)->kind == OPERAND_SCALAR_REG)
            wave.Lane(l).SetValue(run.offsetSetup->GetDst(0), 0x100);
    }
    ASSERT_TRUE(wave.Run(t.cfg(), ~uint64_t{0})) << wave.Error();
    for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
        ASSERT_EQ(wave.Lane(l).Exports().size(), 1u) << "lane " << l;
        EXPECT_EQ(wave.Lane(l).Exports()[0][0], expected(static_cast<uint32_t>(l))) << "lane " << l;
    }
}

TEST(VectorMemorySpill, ValuesBeyondTheVectorFileWaitInScratchMemory) {
    for (uint32_t chip : {IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7}) {
        for (uint32_t values : {255u, 300u}) {
            RegAllocTestHarness t(chip);
            SpendRestarts(t);
            SCBlock* b = t.Graph(1, {})[0];
            BuildPressure(t, b, values);
            const auto r = t.Allocate();
            ASSERT_EQ(r.error, 0) << values;
            EXPECT_EQ(r.fault, "") << values;
            EXPECT_LE(t.info().numVgprs, 256u);
            const SpillRun run = Survey(t.cfg());
            if (values == 255) {
                EXPECT_EQ(run.stores, 0u);
                EXPECT_EQ(run.offsetSetup, nullptr);
                EXPECT_EQ(t.cfg().ScratchSize(), 0u);
            } else {
                EXPECT_GE(run.stores, values - 256) << values;
                EXPECT_EQ(run.loads, run.stores);
                EXPECT_EQ(t.cfg().ScratchSize(), uint64_t{run.stores} * 4);
                // The record names where the driver loads the wave's offset
                // and the resource (the newest generation needs neither).
                // The program's record: dwords per lane, rounded up to four.
                ShaderOutput record{};
                t.info().FillStageOutput(&record);
                EXPECT_EQ(record.ScratchSize, (run.stores + 3) / 4 * 4);
                if (chip == IRTestHarness::kChipFamily4) {
                    EXPECT_EQ(record.ScratchWaveOffsetReg, static_cast<uint16_t>(t.info().scratchWaveOffsetReg));
                    ASSERT_NE(run.offsetSetup, nullptr);
                    EXPECT_EQ(t.info().scratchWaveOffsetReg, run.offsetSetup->GetDst(0)->number);
                    ASSERT_NE(run.resourceSetup, nullptr);
                    EXPECT_EQ(t.info().secondReg, run.resourceSetup->GetDst(0)->number);
                    EXPECT_EQ(run.resourceSetup->GetDst(0)->number % 4, 0);
                } else {
                    EXPECT_EQ(run.offsetSetup, nullptr);
                    EXPECT_EQ(t.info().scratchWaveOffsetReg, -1);
                }
            }
            RunOnEveryLane(
                t, [values](uint32_t lane) { return Expected(lane, values); }, run);
        }
    }
}

// A slot is its access's immediate offset (at most 4095): after scratch
// arrays of 4092 bytes one slot is left, at 4092, and the one value over
// the file takes it; after 4096 bytes none is, and the compile ends as out
// of registers.
TEST(VectorMemorySpill, SlotsEndWithTheImmediateOffset) {
    for (uint32_t arrayDwords : {1023u, 1024u}) {
        RegAllocTestHarness t;
        SpendRestarts(t);
        t.cfg().NewScratchObjectDescriptor(arrayDwords, 1);
        SCBlock* b = t.Graph(1, {})[0];
        // With the input, 257 values live at once: one over the file.
        BuildPressure(t, b, 256);
        const auto r = t.Allocate();
        if (arrayDwords == 1024) {
            EXPECT_EQ(r.error, SCRegisterAllocator::kErrorOutOfRegisters);
            continue;
        }
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
        const SpillRun run = Survey(t.cfg());
        ASSERT_EQ(run.stores, 1u);
        EXPECT_EQ(*run.slots.begin(), 4092u);
        EXPECT_EQ(t.cfg().ScratchSize(), 4096u);
        RunOnEveryLane(
            t, [](uint32_t lane) { return Expected(lane, 256); }, run);
    }
}

// A compute stage that keeps dwords free at the start of scratch (option
// 60) has its spill area, like any first scratch object, after them.
TEST(VectorMemorySpill, TheAreaStartsAfterTheSpaceTheStageKeepsFree) {
    RegAllocTestHarness t;
    SpendRestarts(t);
    t.compiler().SetOption(60);
    t.compiler().SetCurrentStage(3);
    t.cfg().computeScratchReserveDwords = 16;
    SCBlock* b = t.Graph(1, {})[0];
    BuildPressure(t, b, 256);
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    const SpillRun run = Survey(t.cfg());
    ASSERT_FALSE(run.slots.empty());
    EXPECT_EQ(*run.slots.begin(), 64u);
    EXPECT_EQ(t.cfg().ScratchSize(), 64u + 4u * run.stores);
}

// Scalars beyond the scalar file wait in vector lanes, which leaves still
// fewer vector registers for the vector values: those go to memory, and
// the new attempts of both classes keep the lanes' values too. Each lane's
// result is the product of the scalars plus its sum.
TEST(VectorMemorySpill, LanesOfSpilledScalarsAndMemorySlotsTogether) {
    for (uint32_t chip : {IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7}) {
        RegAllocTestHarness t(chip);
        SpendRestarts(t);
        SCBlock* b = t.Graph(1, {})[0];
        std::vector<SCInst*> scalars;
        for (uint32_t i = 0; i < 140; ++i) scalars.push_back(t.Const(b, i * 977u + 5u, OPERAND_SCALAR_TEMP));
        std::vector<SCInst*> live = BuildValues(t, b, 300);
        SCInst* scalarSum = scalars.back();
        for (uint32_t i = 139; i-- > 0;)
            scalarSum = t.Op(b, RegAllocTestHarness::kScalarOp, {scalarSum, scalars[i]}, OPERAND_SCALAR_TEMP);
        SCInst* sum = t.Op(b, kIntegerAdd, {live.back(), scalarSum});
        for (uint32_t i = 299; i-- > 0;) sum = t.Op(b, kIntegerAdd, {sum, live[i]});
        t.Use(b, {sum});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
        EXPECT_LE(t.info().numSgprs, 104u);
        EXPECT_LE(t.info().numVgprs, 256u);
        uint32_t laneWrites = 0;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            laneWrites += inst->opcode == 996 ? 1 : 0;
        EXPECT_GT(laneWrites, 0u);
        const SpillRun run = Survey(t.cfg());
        EXPECT_GE(run.stores, 1u);
        uint32_t scalarTotal = 1;
        for (uint32_t i = 0; i < 140; ++i) scalarTotal *= i * 977u + 5u;
        RunOnEveryLane(
            t, [scalarTotal](uint32_t lane) { return Expected(lane, 300) + scalarTotal; }, run);
    }
}

// Values live across a loop and an if: a loop-carried counter, phis at the
// join reading spilled values (their loads go to the end of each
// predecessor) and a phi whose own value is spilled (stored after the
// join's phis). The checker follows every value through its slot.
TEST(VectorMemorySpill, SpilledValuesCrossLoopsAndJoins) {
    RegAllocTestHarness t;
    SpendRestarts(t);
    // 0 entry, 1 loop header, 2 body, 3 after the loop, 4 then, 5 else, 6 join.
    const std::vector<SCBlock*> b = t.Graph(7, {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 4}, {3, 5}, {4, 6}, {5, 6}});
    std::vector<SCInst*> live = BuildValues(t, b[0], 300);
    SCInst* counter = t.Phi(b[1], {live[0], live[0]});
    SCInst* step = t.Op(b[2], kIntegerAdd, {counter, live[1]});
    counter->SetSrcOperand(1, step->GetDst(0));
    SCInst* thenValue = t.Op(b[4], kIntegerAdd, {live[5], live[6]});
    SCInst* elseValue = t.Op(b[5], kIntegerAdd, {live[7], live[8]});
    SCInst* joined = t.Phi(b[6], {live[3], live[4]});
    SCInst* picked = t.Phi(b[6], {thenValue, elseValue});
    SCInst* sum = t.Op(b[6], kIntegerAdd, {joined, picked});
    sum = t.Op(b[6], kIntegerAdd, {sum, counter});
    for (uint32_t i = 299; i > 0; --i) sum = t.Op(b[6], kIntegerAdd, {sum, live[i]});
    t.Use(b[6], {sum});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_LE(t.info().numVgprs, 256u);
    const SpillRun run = Survey(t.cfg());
    EXPECT_GE(run.stores, 300u - 256u);
    // The join's phis read their spilled sources from loads at the ends of
    // the arms.
    uint32_t armLoads = 0;
    for (SCBlock* arm : {b[4], b[5]})
        for (SCInst* inst = arm->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == 243 || inst->opcode == 10) ++armLoads;
    EXPECT_GT(armLoads, 0u);
}

// Two runs of 300 values, the second defined once the first is summed:
// the second run's spilled values take the slots the first run's no longer
// need (about as many slots as one run spills), and every lane still adds
// up both runs.
TEST(VectorMemorySpill, ValuesWhoseLivesNeverMeetShareASlot) {
    constexpr uint32_t kValues = 300;
    RegAllocTestHarness t;
    SpendRestarts(t);
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* input = t.h.Def(320, OPERAND_VECTOR_REG, 4);
    input->GetDst(0)->number = 0;
    b->Append(input);
    SCInst* total = nullptr;
    for (uint32_t run = 0; run < 2; ++run) {
        std::vector<SCInst*> live;
        for (uint32_t i = 0; i < kValues; ++i) live.push_back(t.Op(b, kIntegerAdd, {input, t.Const(b, i + run)}));
        SCInst* sum = live.back();
        for (uint32_t i = kValues - 1; i-- > 0;) sum = t.Op(b, kIntegerAdd, {sum, live[i]});
        total = total == nullptr ? sum : t.Op(b, kIntegerAdd, {total, sum});
    }
    t.Use(b, {total});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    const SpillRun run = Survey(t.cfg(), true);
    EXPECT_GE(run.stores, 2 * (kValues - 256));
    EXPECT_LT(run.slots.size() * 3, run.stores * 2) << run.slots.size() << " slots, " << run.stores << " stores";
    EXPECT_EQ(t.cfg().ScratchSize(), uint64_t{run.slots.size()} * 4);
    RunOnEveryLane(
        t,
        [&](uint32_t lane) {
            uint32_t sum = 0;
            for (uint32_t r = 0; r < 2; ++r)
                for (uint32_t i = 0; i < kValues; ++i) sum += lane * 7 + 3 + i + r;
            return sum;
        },
        run);
}

// 300 phis at a join, each of a value made in one arm and a value made in
// the other, all read at the end: a spilled phi whose spilled sources never
// meet keeps its value in their shared slot, so it needs no loads at the
// ends of the arms and no store at the join, and goes. Without that the
// 300 loads at an arm's end would be live at once: out of registers.
TEST(VectorMemorySpill, APhiOfSpilledSourcesStaysInTheirSlot) {
    constexpr uint32_t kValues = 300;
    RegAllocTestHarness t;
    SpendRestarts(t);
    // 0 entry, 1 and 2 the arms, 3 the join.
    const std::vector<SCBlock*> b = t.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    SCInst* input = t.h.Def(320, OPERAND_VECTOR_REG, 4);
    input->GetDst(0)->number = 0;
    b[0]->Append(input);
    std::vector<SCInst*> phis;
    std::vector<SCInst*> left, right;
    for (uint32_t i = 0; i < kValues; ++i) left.push_back(t.Op(b[1], kIntegerAdd, {input, t.Const(b[1], i)}));
    for (uint32_t i = 0; i < kValues; ++i) right.push_back(t.Op(b[2], kIntegerAdd, {input, t.Const(b[2], 2 * i)}));
    for (uint32_t i = 0; i < kValues; ++i) phis.push_back(t.Phi(b[3], {left[i], right[i]}));
    SCInst* sum = phis.back();
    for (uint32_t i = kValues - 1; i-- > 0;) sum = t.Op(b[3], kIntegerAdd, {sum, phis[i]});
    t.Use(b[3], {sum});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    // The checker finds each removed phi's value in the slot both arms
    // leave its sources in.
    uint32_t phisLeft = 0;
    for (SCInst* inst = b[3]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) phisLeft += inst->IsPhi();
    EXPECT_LT(phisLeft, kValues);
    EXPECT_LE(t.info().numVgprs, 256u);
}

// Constants beyond the vector file are made again in front of their
// readers: no slot, no store, no load, no scratch set-up, and every lane
// still adds up what the values hold. A phi reading one finds its copy at
// the end of the arm its source stands for.
TEST(VectorMemorySpill, ConstantsAreMadeAgainWhereTheyAreRead) {
    constexpr uint32_t kValues = 300;
    auto constant = [](uint32_t i) { return i * 2654435761u; };
    for (uint32_t chip : {IRTestHarness::kChipFamily4, IRTestHarness::kChipFamily7}) {
        RegAllocTestHarness t(chip);
        SpendRestarts(t);
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* input = t.h.Def(320, OPERAND_VECTOR_REG, 4);
        input->GetDst(0)->number = 0;
        b->Append(input);
        std::vector<SCInst*> live;
        for (uint32_t i = 0; i < kValues; ++i) live.push_back(t.Const(b, constant(i)));
        SCInst* sum = t.Op(b, kIntegerAdd, {input, live.back()});
        for (uint32_t i = kValues - 1; i-- > 0;) sum = t.Op(b, kIntegerAdd, {sum, live[i]});
        t.Use(b, {sum});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
        EXPECT_LE(t.info().numVgprs, 256u);
        const SpillRun run = Survey(t.cfg());
        EXPECT_EQ(run.stores + run.loads, 0u);
        EXPECT_EQ(run.offsetSetup, nullptr);
        EXPECT_EQ(t.cfg().ScratchSize(), 0u);
        RunOnEveryLane(
            t,
            [&](uint32_t lane) {
                uint32_t total = lane * 7 + 3;
                for (uint32_t i = 0; i < kValues; ++i) total += constant(i);
                return total;
            },
            run);
    }

    RegAllocTestHarness t;
    SpendRestarts(t);
    // 0 entry, 1 and 2 the arms, 3 the join.
    const std::vector<SCBlock*> b = t.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    std::vector<SCInst*> live;
    for (uint32_t i = 0; i < kValues; ++i) live.push_back(t.Const(b[0], constant(i)));
    SCInst* sum = t.Phi(b[3], {live[0], live[1]});
    for (uint32_t i = kValues; i-- > 2;) sum = t.Op(b[3], kIntegerAdd, {sum, live[i]});
    t.Use(b[3], {sum});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(Survey(t.cfg()).stores, 0u);
}

} // namespace
} // namespace sc
