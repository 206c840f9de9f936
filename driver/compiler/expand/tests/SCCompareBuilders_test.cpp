/*
 * Checks the compare, select and source-modifier builders with tables of rows. Each row holds a
 * lambda that calls one builder and the properties its instruction must have. A loop builds every
 * row from the same input value and compares, with the row's name in each message. The first table
 * checks the printed sources and the condition, the second the modifier fields.
 */
#include "BuilderFixture.h"
#include "SCCompareBuilders.h"
#include "SCInstVectorAlu.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sc;

namespace {

class CompareBuilders : public BuilderFixture {};

// One expected result. The sources are matched as printed text from the equals sign on, so the
// number of the new destination does not matter.
struct CompareRow {
    const char* name;
    std::function<SCInst*(MachineSession&, SCInst*)> build;
    // Operand kind of destination 0, which tells a lane mask from a scalar or a vector temporary.
    uint32_t kind;
    const char* sources;
    uint32_t condition;
};

// One value feeds all operands, so it prints as t0 throughout. Only immediates, signs and absolute
// bars tell the slots apart; two plain t0 operands that changed places would still match.
TEST_F(CompareBuilders, ComparesAndSelectsKeepTheirModeAndSourceOrder) {
    SCInst* x = Value();
    const CompareRow rows[] = {
        {"MaskOp2Mode", [](MachineSession& c, SCInst* a) { return BuildMaskOp2Mode(c, 600, a, a, 4); },
         OPERAND_LANE_MASK_TEMP, "= op600 t0, t0", 4},
        {"CompareNegSrc1",
         [](MachineSession& c, SCInst* a) {
             // The pair is a source with its modifier flag; 1 turns the negation on, printed as
             // -t0.
             return BuildCompareNegSrc1(c, a, {a, 1}, 5);
         },
         OPERAND_LANE_MASK_TEMP, "= op601 t0, -t0", 5},
        {"CompareAbsSrc0",
         [](MachineSession& c, SCInst* a) {
             return BuildCompareAbsSrc0(c, {a, 1}, a, 3);
         },
         OPERAND_LANE_MASK_TEMP, "= op601 |t0|, t0", 3},
        {"ScalarCompareImm1", [](MachineSession& c, SCInst* a) { return BuildScalarCompareImm1(c, 2, a, 2); },
         OPERAND_SCALAR_TEMP, "= op607 t0, #0x1", 2},
        {"VectorCompare4", [](MachineSession& c, SCInst* a) { return BuildVectorCompare4(c, 1, 9, a, a, a, 6); },
         OPERAND_VECTOR_TEMP, "= op583 #0x9, t0, t0, t0", 6},
        {"ScalarOp1Imm3Mode",
         [](MachineSession& c, SCInst* a) { return BuildScalarOp1Imm3Mode(c, 386, 1, a, 7, 8, 1); },
         OPERAND_SCALAR_TEMP, "= op386 t0, #0x0, #0x7, #0x8", 1},
        {"ScalarCompareSelect0", [](MachineSession& c, SCInst* a) { return BuildScalarCompareSelect0(c, a, a, a, 2); },
         OPERAND_LANE_MASK_TEMP, "= op62 t0, #0x0, t0, t0", 2},
        {"ScalarCompareSelect1", [](MachineSession& c, SCInst* a) { return BuildScalarCompareSelect1(c, a, a, 1); },
         OPERAND_LANE_MASK_TEMP, "= op62 t0, #0x1, t0, #0x0", 1},
    };
    for (const CompareRow& r : rows) {
        SCInst* inst = r.build(c(), x);
        // Must hold before GetDst(0) is used below. A failed ASSERT leaves the whole test, so the
        // remaining rows do not run.
        ASSERT_EQ(inst->GetDstCount(), 1u) << r.name;
        EXPECT_EQ(inst->GetDst(0)->kind, r.kind) << r.name;
        EXPECT_EQ(Sources(inst), r.sources) << r.name;
        EXPECT_EQ(inst->GetCondition(), r.condition) << r.name;
    }
}

// One expected set of modifier fields, read from the vector ALU instruction instead of from
// printed text.
struct ModifierRow {
    const char* name;
    std::function<SCInst*(MachineSession&, SCInst*)> build;
    uint32_t opcode;
    uint32_t sources;
    // Bit i belongs to source i: 0b010 negates source 1 only, 0b011 sources 0 and 1.
    uint8_t negMask;
    bool clamp;
    int8_t omod;
};

// A modified source with a zero flag sets no bit; the clamp and the output
// modifier come from the arguments alone.
TEST_F(CompareBuilders, ModifiedSourcesSetOnlyTheirOwnBits) {
    SCInst* x = Value();
    const ModifierRow rows[] = {
        {"Op3NegSrc0",
         [](MachineSession& c, SCInst* a) {
             return BuildVectorOp3NegSrc0(c, 1, {a, 1}, a, a);
         },
         700, 3, 0b001, false, 0},
        {"Op3NegSrc0 off",
         [](MachineSession& c, SCInst* a) {
             return BuildVectorOp3NegSrc0(c, 1, {a, 0}, a, a);
         },
         700, 3, 0, false, 0},
        {"Op2NegSrc1",
         [](MachineSession& c, SCInst* a) {
             return BuildVectorOp2NegSrc1(c, 1, a, {a, 1});
         },
         539, 2, 0b010, false, 0},
        {"Op2NegBoth",
         [](MachineSession& c, SCInst* a) {
             return BuildVectorOp2NegBoth(c, 1, {a, 1}, {a, 1});
         },
         539, 2, 0b011, false, 0},
        {"Op3NegSrc1OutFlag",
         [](MachineSession& c, SCInst* a) {
             return BuildVectorOp3NegSrc1OutFlag(c, 1, a, {a, 1}, a, true);
         },
         700, 3, 0b010, true, 0},
        {"Op3OutFlag", [](MachineSession& c, SCInst* a) { return BuildVectorOp3OutFlag(c, 1, a, a, a, true); }, 700, 3,
         0, true, 0},
        {"Op3OutFlag off", [](MachineSession& c, SCInst* a) { return BuildVectorOp3OutFlag(c, 1, a, a, a, false); },
         700, 3, 0, false, 0},
        {"Op2FloatModifiers",
         [](MachineSession& c, SCInst* a) { return BuildVectorOp2FloatModifiers(c, 1, a, 2.0f, true, 2); }, 783, 2, 0,
         true, 2},
    };
    for (const ModifierRow& r : rows) {
        SCInst* inst = r.build(c(), x);
        auto* alu = inst->AsVectorAlu();
        // The checks below read through this pointer, so a null one has to end the test here.
        ASSERT_NE(alu, nullptr) << r.name;
        EXPECT_EQ(inst->opcode, r.opcode) << r.name;
        EXPECT_EQ(inst->GetDst(0)->kind, OPERAND_VECTOR_TEMP) << r.name;
        EXPECT_EQ(inst->SrcSlotCount(), r.sources) << r.name;
        EXPECT_EQ(alu->negMask, r.negMask) << r.name;
        // No row asks for an absolute value, so the expected mask is fixed at 0 and needs no
        // column.
        EXPECT_EQ(alu->absMask, 0) << r.name;
        EXPECT_EQ(alu->Clamp(), r.clamp) << r.name;
        EXPECT_EQ(alu->omod, r.omod) << r.name;
    }
    // The table counts sources but does not look at their values, so the float is checked here.
    // 0.25 is 2^-2, with the biased exponent 127 - 2 = 125, and 125 << 23 is 0x3e800000.
    SCInst* scaled = BuildVectorOp2FloatModifiers(c(), 1, x, 0.25f, false, -1);
    EXPECT_EQ(static_cast<uint32_t>(scaled->GetSrcOperand(1)->payload), 0x3e800000u);
    // Compares pointers: source 0 must be the very operand that x defines, not an equal copy.
    EXPECT_EQ(scaled->GetSrcOperand(0), x->GetDst(0));
}

} // namespace
