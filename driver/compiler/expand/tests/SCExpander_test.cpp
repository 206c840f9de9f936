/*
 * Drives the expander base class through a small subclass that rewrites two opcodes, then inspects
 * the resulting block. Run reaches the visitor, which creates instructions, links them before the
 * visited one and finally hands over its result through Replace or ReplaceWith64BitResult. Readers
 * hold operand pointers, so a replacement has to take over the existing destination operand and
 * not merely supply an equal value. The last test calls the factories directly and checks the
 * kinds, sizes and numbers of the destinations they make.
 */
#include "IRTestHarness.h"
#include "SCExpander.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Expands 679 (unsigned 32-bit division) into two stand-in instructions, and
// 680 (64-bit) into two halves and a combine, to exercise the protocol.
class TestExpander : public SCExpander {
public:
    using SCExpander::SCExpander;
    // Opcodes other than 679 and 680 fall through untouched, so the op539 values in the tests
    // survive the run.
    void VisitVectorOp2(SCInstVectorOp2& inst) override {
        if (inst.opcode == 679) {
            SCInst* a = NewVectorInst(545);
            // The sources are copied while the visited instruction still holds them, before
            // Replace unlinks it.
            a->CopySrcFrom(0, 0, &inst, *compiler);
            a->CopySrcFrom(1, 1, &inst, *compiler);
            // Links the first step ahead of the visited instruction, so that its result is defined
            // before the replacement that reads it.
            InsertBefore(&inst, a);
            SCInst* b = NewVectorInst(824);
            SetSrcFromInst(b, 0, a);
            // The new instruction takes over the old destination operand. The or-assignment keeps
            // an earlier true when a later replacement reports false.
            changed |= Replace(&inst, b);
        } else if (inst.opcode == 680) {
            SCInst* lo = NewVectorInst(545);
            lo->SetSrcImmed(0, 1);
            lo->SetSrcImmed(1, 2);
            // The low half goes in before the high half, and both stand before the visited
            // instruction, so the combine that takes its place finds its two sources defined.
            InsertBefore(&inst, lo);
            SCInst* hi = NewVectorInst(545);
            hi->SetSrcImmed(0, 3);
            hi->SetSrcImmed(1, 4);
            InsertBefore(&inst, hi);
            changed |= ReplaceWith64BitResult(&inst, lo, hi);
        }
    }
};

class SCExpanderTest : public ::testing::Test {
protected:
    SCExpanderTest() : block(h.Graph(1, {})[0]) {}
    SCInst* Value(uint32_t v) {
        SCInst* inst = h.Add(block, h.Def(539));
        inst->SetSrcImmed(0, v);
        inst->SetSrcImmed(1, 0);
        return inst;
    }

    // Must be declared before the block pointer: members are initialised in declaration order, and
    // the constructor gets the block from this harness.
    IRTestHarness h;
    SCBlock* block;
};

TEST_F(SCExpanderTest, ReplacedInstructionLeavesNoTrace) {
    SCInst* x = Value(1);
    SCInst* y = Value(2);
    SCInst* div = h.Add(block, h.Def(679));
    div->SetSrcOperand(0, x->GetDst(0));
    div->SetSrcOperand(1, y->GetDst(0));
    // Sets a recognisable source position on the instruction that will disappear, to see it arrive
    // on the one that takes its place.
    div->sourceLocation[0] = 12;
    div->sourceLocation[1] = 3;
    SCInst* user = h.Add(block, h.Def(539));
    user->SetSrcOperand(0, div->GetDst(0));
    user->SetSrcImmed(1, 0);
    // Saved before the run so that the reader's operand can be compared by identity afterwards,
    // not just by its printed number.
    SCOperand* result = div->GetDst(0);

    TestExpander expander(h.compiler());
    EXPECT_TRUE(expander.Run());
    // The four instructions built above take t0 to t3, so the first new one is t4. The second new
    // one prints as t2, because it took over the division's operand in place of its own.
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op539 #0x1, #0x0\n"
                               "  t1 = op539 #0x2, #0x0\n"
                               "  t4 = op545 t0, t1\n"
                               "  t2 = op824 t4\n"
                               "  t3 = op539 t2, #0x0\n");
    EXPECT_FALSE(div->IsLinked());
    SCInst* taker = user->GetSrcOperand(0)->Definer();
    EXPECT_EQ(user->GetSrcOperand(0), result) << "readers keep the same operand object";
    EXPECT_EQ(taker->opcode, 824u);
    EXPECT_EQ(taker->sourceLocation[0], 12);
    EXPECT_EQ(taker->sourceLocation[1], 3);
    EXPECT_EQ(h.cfg().Verify(), "");
}

TEST_F(SCExpanderTest, SixtyFourBitResultsAreCombined) {
    // The destination starts at 4 bytes on purpose, so that the widening to 8 can be seen.
    SCInst* div = h.Add(block, h.Def(680, OPERAND_VECTOR_TEMP, 4));
    div->SetSrcImmed(0, 7);
    div->SetSrcImmed(1, 3);
    TestExpander expander(h.compiler());
    EXPECT_TRUE(expander.Run());
    // The division was the block's one instruction, so whatever replaced it is now the last one.
    // The halves take t1 and t2, and the combine keeps t0.
    SCInst* combine = block->LastInst();
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->opcode, 307u);
    EXPECT_EQ(combine->GetDst(0)->size, 8) << "the result operand is widened to 8 bytes";
    EXPECT_EQ(combine->GetDst(0)->Definer(), combine);
    EXPECT_EQ(DumpInst(*combine), "t0 = op307 t1, t2");
}

TEST_F(SCExpanderTest, FactoriesAndTemplates) {
    SCExpander expander(h.compiler());
    SCInst* a = expander.NewVectorInst(545);
    SCInst* b = expander.NewVectorInst(545);
    EXPECT_EQ(b->GetDst(0)->number, a->GetDst(0)->number + 1);
    EXPECT_EQ(expander.NewVectorInst64(825)->GetDst(0)->size, 8);
    SCInst* mask = expander.NewCompareInst(604, kCondLess);
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    EXPECT_EQ(mask->GetDst(0)->size, 8);
    EXPECT_EQ(mask->GetCondition(), static_cast<uint32_t>(kCondLess));
    // Compare and mask instructions draw their destination numbers from the same counter, so the
    // next mask is one higher.
    EXPECT_EQ(expander.NewMaskInst(60)->GetDst(0)->number, mask->GetDst(0)->number + 1);
    // The and, or and exclusive or of two masks write a whole mask: a dword
    // would lose the upper lanes and share a register pair with another mask.
    for (uint32_t op : {60u, 67u, 70u}) EXPECT_EQ(expander.NewMaskInst(op)->GetDst(0)->size, 8) << op;
    SCInst* scalar = expander.NewScalarInst(330);
    EXPECT_EQ(scalar->GetDst(0)->kind, OPERAND_SCALAR_TEMP);
    EXPECT_EQ(scalar->GetDst(0)->size, 4);
    EXPECT_FALSE(a->IsLinked() && a->block != nullptr);

    SCInst* inst = SCInst::Create(h.compiler(), 539);
    // In a template, -1 leaves the size or the number open. A lane mask then gets 8 bytes.
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, h.compiler(), inst, 0);
    EXPECT_EQ(inst->GetDst(0)->size, 8);
    // An open size means 4 bytes for a vector, while the explicit 40 is used as the register
    // number as it stands.
    SetDstOperandOfKind({OPERAND_VECTOR_TEMP, -1, 40}, h.compiler(), inst, 1);
    EXPECT_EQ(inst->GetDst(1)->size, 4);
    EXPECT_EQ(inst->GetDst(1)->number, 40);
}

} // namespace
