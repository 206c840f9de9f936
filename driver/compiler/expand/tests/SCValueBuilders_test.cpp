/*
 * Checks the instruction builders by calling each one and reading back what it made. The first
 * test runs a table of cases in which the sources come from one shared value; the other two look
 * at how destinations are numbered and at the bits of float immediates. Nothing is placed in a
 * block, so the builders are tested on their return values alone.
 */
#include "BuilderFixture.h"
#include "SCValueBuilders.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sc;

namespace {

class ValueBuilders : public BuilderFixture {};

struct Row {
    const char* name;
    // Cases without an instruction source ignore the second argument; cases that need an operand
    // capture it from the test body.
    std::function<SCInst*(MachineSession&, SCInst*)> build;
    uint32_t kind;
    int size;
    const char* sources;
};

// Every row: the destination the builder makes and the sources in its order,
// from instructions, operands and immediates alike.
TEST_F(ValueBuilders, EachBuilderMakesItsDestinationAndSourcesInOrder) {
    // This is the only source value, so every t0 expected below is its destination, whether a case
    // passes the instruction or the operand.
    SCInst* x = Value();
    SCOperand* o = x->GetDst(0);
    // Size is four times the count argument, so a count of 3 gives 12; the Kind12 builders take no
    // count and are expected at 4. Some constants come from the builder itself: VectorShlImmImm is
    // given 3 and must add #0x4, and Kind12ShiftOne must add #0x1.
    const Row rows[] = {
        {"VectorOp0", [](MachineSession& c, SCInst*) { return BuildVectorOp0(c, 307, 3); }, OPERAND_VECTOR_TEMP, 12,
         "= op307"},
        {"VectorOp3Insts", [](MachineSession& c, SCInst* a) { return BuildVectorOp3Insts(c, 700, 1, a, a, a); },
         OPERAND_VECTOR_TEMP, 4, "= op700 t0, t0, t0"},
        {"VectorOp2InstOperand",
         [o](MachineSession& c, SCInst* a) { return BuildVectorOp2InstOperand(c, 545, 2, a, o); }, OPERAND_VECTOR_TEMP,
         8, "= op545 t0, t0"},
        {"VectorOp534Imm1", [](MachineSession& c, SCInst* a) { return BuildVectorOp534Imm1(c, 1, a, a); },
         OPERAND_VECTOR_TEMP, 4, "= op534 t0, t0, #0x1"},
        {"VectorMadU24Imm", [](MachineSession& c, SCInst* a) { return BuildVectorMadU24Imm(c, 1, a, 0x18, a); },
         OPERAND_VECTOR_TEMP, 4, "= op773 t0, #0x18, t0"},
        {"VectorShlImmImm", [](MachineSession& c, SCInst*) { return BuildVectorShlImmImm(c, 1, 3); },
         OPERAND_VECTOR_TEMP, 4, "= op741 #0x3, #0x4"},
        {"VectorMoveOperand", [o](MachineSession& c, SCInst*) { return BuildVectorMoveOperand(c, 1, o); },
         OPERAND_VECTOR_TEMP, 4, "= op824 t0"},
        {"VectorAddOperandInst", [o](MachineSession& c, SCInst* a) { return BuildVectorAddOperandInst(c, 1, o, a); },
         OPERAND_VECTOR_TEMP, 4, "= op545 t0, t0"},
        {"ScalarAddImmInst", [](MachineSession& c, SCInst* a) { return BuildScalarAddImmInst(c, 2, 0x40, a); },
         OPERAND_SCALAR_TEMP, 8, "= op330 #0x40, t0"},
        {"Kind12Op1", [](MachineSession& c, SCInst* a) { return BuildKind12Op1(c, 922, a); }, OPERAND_KIND_12, 4,
         "= op922 t0"},
        {"Kind12ShiftOne", [](MachineSession& c, SCInst* a) { return BuildKind12ShiftOne(c, a); }, OPERAND_KIND_12, 4,
         "= op431 t0, #0x1"},
        {"ControlOp1", [](MachineSession& c, SCInst* a) { return BuildControlOp1(c, 284, 2, a); }, OPERAND_NONE, 8,
         "= op284 t0"},
        {"InternalOp322", [](MachineSession& c, SCInst* a) { return BuildInternalOp322(c, 1, a, a); }, OPERAND_NONE, 4,
         "= op322 t0, t0"},
    };
    for (const Row& r : rows) {
        SCInst* inst = r.build(c(), x);
        // The two assertions end the test before a null instruction or an absent destination is
        // read; the expectations after them let the remaining rows run.
        ASSERT_NE(inst, nullptr) << r.name;
        ASSERT_EQ(inst->GetDstCount(), 1u) << r.name;
        EXPECT_EQ(inst->GetDst(0)->kind, r.kind) << r.name;
        EXPECT_EQ(inst->GetDst(0)->size, r.size) << r.name;
        EXPECT_EQ(Sources(inst), r.sources) << r.name;
        EXPECT_EQ(inst->block, nullptr) << r.name << ": returned unplaced";
    }
}

TEST_F(ValueBuilders, ControlDestinationsAreRegisterZeroAndTemporariesAdvance) {
    SCInst* x = Value();
    SCInst* one = BuildControlOp1(c(), 283, 1, x);
    SCInst* two = BuildInternalOp322(c(), 1, x, x);
    // Destinations of kind OPERAND_NONE take no temporary number, so two in a row both stay at 0.
    EXPECT_EQ(one->GetDst(0)->number, 0);
    EXPECT_EQ(two->GetDst(0)->number, 0);
    SCInst* a = BuildKind12ShiftOne(c(), x);
    SCInst* b = BuildKind12Op1(c(), 447, x);
    // Two different builders draw on the same numbering for this kind, so nothing else may make
    // such a temporary between the two calls.
    EXPECT_EQ(b->GetDst(0)->number, a->GetDst(0)->number + 1);
    SCInst* v = BuildVectorOp0(c(), 304, 1);
    SCInst* w = BuildVectorOp0(c(), 304, 1);
    EXPECT_EQ(w->GetDst(0)->number, v->GetDst(0)->number + 1);
    // Ids only have to grow, so a gap between them is allowed.
    EXPECT_GT(w->id, v->id);
}

TEST_F(ValueBuilders, FloatSourcesKeepTheirBits) {
    SCInst* x = Value();
    SCInst* two = BuildVectorOp2InstFloat(c(), 832, 1, x, 0.5f);
    SCInst* one = BuildVectorOp1Float(c(), 621, 1, -2.0f);
    ASSERT_EQ(two->SrcSlotCount(), 2u);
    ASSERT_EQ(one->SrcSlotCount(), 1u);
    // Compares addresses: the source slot must hold the very operand that x defines, not an equal
    // copy.
    EXPECT_EQ(two->GetSrcOperand(0), x->GetDst(0));
    EXPECT_EQ(two->GetSrcOperand(1)->kind, OPERAND_IMMEDIATE);
    // 0.5f has exponent field 126 and no fraction bits, and 126 << 23 is 0x3f000000. For -2.0f the
    // field is 128 and the sign bit is set, giving 0xc0000000.
    EXPECT_EQ(static_cast<uint32_t>(two->GetSrcOperand(1)->payload), 0x3f000000u);
    EXPECT_EQ(static_cast<uint32_t>(one->GetSrcOperand(0)->payload), 0xc0000000u);
    EXPECT_EQ(one->opcode, 621u);
}

} // namespace
