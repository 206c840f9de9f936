#include "IRTestHarness.h"
#include "SCInstBuffer.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

TEST(InstBuffer, EmitsInOrderAndSplicesBeforeOrAtTheEnd) {
    IRTestHarness h;
    auto blocks = h.Graph(2, {{0, 1}});
    SCInst* anchor = h.Add(blocks[0], h.Def(824));
    anchor->SetSrcImmed(0, 5);
    SCInstBuffer buffer(h.compiler(), ir::PassArena(h.compiler()));
    SCInst* a = buffer.EmitScalarOp1Imm(447, 1, 1);
    SCInst* b = buffer.EmitScalarOp2(330, 1, a, a);
    SCInst* c = buffer.EmitScalarOp2Cond(384, 1, a, b, 5);
    EXPECT_EQ(buffer.Size(), 3u);
    EXPECT_EQ(buffer.At(0), a);
    EXPECT_EQ(buffer.At(2), c);
    // Past the first growth of the list the returned instruction is still the last one.
    SCInst* last = nullptr;
    for (int i = 0; i < 40; ++i) last = buffer.EmitScalarOp1Imm(447, 1, static_cast<uint32_t>(i));
    EXPECT_EQ(buffer.At(buffer.Size() - 1), last);

    SCInstBuffer small(h.compiler(), ir::PassArena(h.compiler()));
    small.Append(a);
    small.Append(b);
    EXPECT_EQ(small.InsertBefore(anchor), b);
    EXPECT_EQ(small.Size(), 2u) << "inserting keeps the list";
    SCInst* d = BuildScalarOp1Imm(h.compiler(), 447, 1, 9);
    SCInstBuffer tail(h.compiler(), ir::PassArena(h.compiler()));
    tail.Append(d);
    EXPECT_EQ(tail.AppendToBlock(blocks[1]), d);
    EXPECT_EQ(tail.Size(), 0u) << "appending empties the list";
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  st0 = op447 #0x1\n"
                               "  st1 = op330 st0, st0\n"
                               "  t0 = op824 #0x5\n"
                               "B1:\n"
                               "  st43 = op447 #0x9\n");
}

TEST(InstBuffer, AppendingAndKeepingLinksInPushOrderAndLeavesTheList) {
    IRTestHarness h;
    auto blocks = h.Graph(2, {{0, 1}});
    SCInstBuffer buffer(h.compiler(), ir::PassArena(h.compiler()));
    SCInst* a = buffer.EmitScalarOp1Imm(447, 1, 1);
    SCInst* b = buffer.EmitScalarOp1Imm(447, 1, 2);
    SCInst* c = buffer.EmitScalarOp2(330, 1, a, b);
    EXPECT_EQ(buffer.AppendToBlockKeep(blocks[0]), c);
    EXPECT_EQ(buffer.Size(), 3u) << "keeping leaves the list";
    EXPECT_EQ(buffer.At(0), a);
    EXPECT_EQ(buffer.At(2), c);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  st0 = op447 #0x1\n"
                               "  st1 = op447 #0x2\n"
                               "  st2 = op330 st0, st1\n"
                               "B1:\n");
    SCInstBuffer empty(h.compiler(), ir::PassArena(h.compiler()));
    EXPECT_EQ(empty.AppendToBlockKeep(blocks[1]), nullptr);
}

TEST(InstBuffer, ASelectWithAnImmediateBindingHoldsItInItsSlot) {
    IRTestHarness h;
    h.Graph(1, {});
    SCInst* v = BuildVectorOp1Imm(h.compiler(), 824, 1, 3);
    SCInst* mask = BuildMaskOp2(h.compiler(), 60, 1, v, v);
    SCInstBuffer buffer(h.compiler(), ir::PassArena(h.compiler()));
    SCInst* sel = buffer.EmitCndmaskTmplImm(0, {OPERAND_VECTOR_TEMP, 4, -1}, SCSlotInst{2, mask}, SCSlotInst{0, v},
                                            SCSlotImm::Of(1, 0x7f));
    EXPECT_EQ(DumpInst(*sel), "t1 = op609 t0, #0x7f, m0");
}

} // namespace
