/*
 * Checks two float predicates that patterns rely on: whether an operand is known to hold a whole
 * number, and whether a pair of bounds matches the range given by an instruction's output shift
 * and clamp. The first is tried on immediates, on results of instructions and on shifted results;
 * the second on a table of bounds. The predicates are called directly on hand-built instructions,
 * with no pass run.
 */
#include "IRTestHarness.h"
#include "PatternFloatFacts.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace sc;
using namespace sc::patterns;

namespace {

TEST(IsKnownIntegralFloat, Immediates) {
    struct Row {
        uint32_t bits;
        bool integral;
    };
    // From 2^23 upwards neighbouring floats are at least 1 apart, so every finite value there is
    // whole. Just below, 0x4affffff is 8388607.5.
    const std::vector<Row> rows = {
        {0, true},
        {0x80000000u, false}, // -0: only the bits 0 are taken
        {0x3f800000u, false}, // 1.0: below 2^23 nothing is known
        {0x4affffffu, false}, // the largest float below 2^23
        {0x4b000000u, true}, // 2^23
        {0xcb000000u, true}, // -2^23
        {0x7f7fffffu, true}, // the largest finite float
        {0x7f800000u, false}, // infinity
        {0x7fc00000u, false}, // NaN
    };
    IRTestHarness harness;
    SCInst* holder = harness.Def(447);
    for (const Row& row : rows) {
        // Each row overwrites the same source slot, so the operand is fetched again after the
        // write.
        holder->SetSrcImmed(0, row.bits);
        EXPECT_EQ(IsKnownIntegralFloat(holder->GetSrcOperand(0)), row.integral) << std::hex << row.bits;
    }
    EXPECT_FALSE(IsKnownIntegralFloat(nullptr));
}

class IntegralFloatTest : public ::testing::Test {
protected:
    SCInst* Op(uint32_t opcode, const std::vector<SCOperand*>& sources) {
        SCInst* inst = harness.Def(opcode);
        for (uint32_t i = 0; i < sources.size(); ++i) inst->SetSrcOperand(i, sources[i]);
        return inst;
    }
    SCOperand* Whole() { return Op(581, {})->GetDst(0); }
    SCOperand* Unknown() { return Op(0, {})->GetDst(0); }
    // Every immediate gets a holder of its own, so several can feed one instruction without
    // overwriting each other.
    SCOperand* Imm(uint32_t bits) {
        SCInst* holder = harness.Def(447);
        holder->SetSrcImmed(0, bits);
        return holder->GetSrcOperand(0);
    }
    IRTestHarness harness;
};

TEST_F(IntegralFloatTest, ComputedValues) {
    struct Row {
        std::string what;
        SCInst* inst;
        bool integral;
    };
    // A false answer means "not proven", not "fractional": 1.0 is whole, yet a sum with it is
    // refused because the immediate itself is not recognised. One unproven source is enough to
    // refuse the result.
    const std::vector<Row> rows = {
        {"rounded", Op(581, {}), true},
        {"unknown", Op(0, {}), false},
        {"other opcode", Op(452, {Whole(), Whole()}), false},
        {"passed through", Op(686, {Whole()}), true},
        {"passed through an unknown", Op(687, {Unknown()}), false},
        {"two whole sources", Op(540, {Whole(), Imm(0x4b000000u)}), true},
        {"one source 1.0", Op(540, {Whole(), Imm(0x3f800000u)}), false},
        {"three whole sources", Op(701, {Whole(), Whole(), Whole()}), true},
        {"third source unknown", Op(701, {Whole(), Whole(), Unknown()}), false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsKnownIntegralFloat(row.inst->GetDst(0)), row.integral) << row.what;
}

// A whole number halved by the output shift need not be one; doubled, it is.
TEST_F(IntegralFloatTest, OutputShiftOfTheDefinition) {
    // A shift of n multiplies the result by 2^n, so -1 can turn 3 into 1.5, while 0, 1 and 2 keep
    // a whole number whole.
    for (const auto& [shift, integral] :
         std::vector<std::pair<int, bool>>{{-1, false}, {0, true}, {1, true}, {2, true}}) {
        SCInst* inst = Op(581, {});
        ASSERT_TRUE(inst->IsVectorAlu());
        static_cast<SCInstVectorAlu*>(inst)->omod = static_cast<int8_t>(shift);
        EXPECT_EQ(IsKnownIntegralFloat(inst->GetDst(0)), integral) << "shift " << shift;
    }
}

TEST(IsRangeOfOutputModifier, BoundsByShiftAndClamp) {
    struct Row {
        float x;
        float y;
        int shift;
        bool clamp;
        bool range;
    };
    const float nan = std::nanf("");
    // Without the clamp the bounds must be exactly 0 and 1 / 2^shift, for example 0 and 0.25 for
    // shift 2. With it they need only enclose that interval: -1..1 passes at shift 0, but
    // -1..0.999 cuts into it. Shifts outside -1..2 and NaN bounds are refused, and -0.0 counts as
    // 0.
    const std::vector<Row> rows = {
        {0, 2, -1, false, true},     {0, 1, 0, false, true},       {0, 0.5f, 1, false, true},
        {0, 0.25f, 2, false, true},  {0, 1, 3, false, false},      {0, 1, -2, true, false},
        {0, 1.5f, 0, false, false},  {-1, 1, 0, false, false},     {0, 2, 0, false, false},
        {-1, 1, 0, true, true},      {0, 4, -1, true, true},       {-1, 0.999f, 0, true, false},
        {0.001f, 1, 0, true, false}, {nan, 1, 0, true, false},     {-1, nan, 0, true, false},
        {-0.0f, 1, 0, false, true},  {0, 0.2499f, 2, true, false},
    };
    IRTestHarness harness;
    for (const Row& row : rows) {
        SCInst* inst = harness.Def(581);
        ASSERT_TRUE(inst->IsVectorAlu());
        auto* alu = static_cast<SCInstVectorAlu*>(inst);
        alu->omod = static_cast<int8_t>(row.shift);
        alu->SetClamp(row.clamp);
        EXPECT_EQ(IsRangeOfOutputModifier(row.x, row.y, *inst), row.range)
            << row.x << ".." << row.y << " shift " << row.shift << (row.clamp ? " clamp" : "");
    }
}

} // namespace
