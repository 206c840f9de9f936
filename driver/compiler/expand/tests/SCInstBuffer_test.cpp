/*
 * Checks a list that builds instructions, keeps them in emission order and later links them into a
 * block. Emitting or appending adds to the end of the list; linking is a separate step, done
 * before an anchor or at the end of a block. Inserting before an anchor and the keeping form of
 * append leave the list as it was, while plain append empties it. The printed graph shows what was
 * linked, and reading the list by index shows what is still held.
 */
#include "IRTestHarness.h"
#include "SCInstBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

TEST(InstBuffer, EmitsInOrderAndSplicesBeforeOrAtTheEnd) {
    IRTestHarness h;
    auto blocks = h.Graph(2, {{0, 1}});
    // An instruction already in the first block, in front of which the later splice has to land.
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
    // Three instructions plus these forty make 43, numbered st0 to st42. That is why the one built
    // further down prints as st43.
    for (int i = 0; i < 40; ++i) last = buffer.EmitScalarOp1Imm(447, 1, static_cast<uint32_t>(i));
    EXPECT_EQ(buffer.At(buffer.Size() - 1), last);

    // A second list takes two instructions the first one also holds. The first list is never
    // linked, so each instruction still enters a block at most once.
    SCInstBuffer small(h.compiler(), ir::PassArena(h.compiler()));
    small.Append(a);
    small.Append(b);
    // Returns the last instruction linked, which is b; the anchor then follows it.
    EXPECT_EQ(small.InsertBefore(anchor), b);
    EXPECT_EQ(small.Size(), 2u) << "inserting keeps the list";
    // Comes straight from the builder, to show that a list also accepts instructions it did not
    // emit.
    SCInst* d = BuildScalarOp1Imm(h.compiler(), 447, 1, 9);
    SCInstBuffer tail(h.compiler(), ir::PassArena(h.compiler()));
    tail.Append(d);
    // The return value is again the last linked instruction, even though the list is empty
    // afterwards.
    EXPECT_EQ(tail.AppendToBlock(blocks[1]), d);
    EXPECT_EQ(tail.Size(), 0u) << "appending empties the list";
    // Just a, b and d appear beside the anchor. The third instruction and the forty after it were
    // emitted but never linked.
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
    // Links everything at the end of the block and returns the last instruction, without clearing
    // the list.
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
    // With nothing to link there is no last instruction, so the result is null.
    EXPECT_EQ(empty.AppendToBlockKeep(blocks[1]), nullptr);
}

TEST(InstBuffer, ASelectWithAnImmediateBindingHoldsItInItsSlot) {
    IRTestHarness h;
    h.Graph(1, {});
    SCInst* v = BuildVectorOp1Imm(h.compiler(), 824, 1, 3);
    SCInst* mask = BuildMaskOp2(h.compiler(), 60, 1, v, v);
    SCInstBuffer buffer(h.compiler(), ir::PassArena(h.compiler()));
    // The two instructions are bound to slots 2 and 0 and the immediate to slot 1, so the printed
    // order differs from the argument order.
    SCInst* sel = buffer.EmitCndmaskTmplImm(0, {OPERAND_VECTOR_TEMP, 4, -1}, SCSlotInst{2, mask}, SCSlotInst{0, v},
                                            SCSlotImm::Of(1, 0x7f));
    EXPECT_EQ(DumpInst(*sel), "t1 = op609 t0, #0x7f, m0");
}

// The emit operations that take a builder's arguments give the builder's
// instruction, and the packed multiply and add are built here: each lands
// at the end of the list in emission order.
TEST(InstBuffer, EveryEmitOperationAppendsTheInstructionItBuilt) {
    IRTestHarness h;
    h.Graph(1, {});
    SCInst* v = BuildVectorOp1Imm(h.compiler(), 824, 1, 3);
    SCInst* s = BuildScalarOp1Imm(h.compiler(), 447, 1, 4);
    // Built outside the list, so it is missing from the listing. Its second destination, st1, is
    // the carry that the carry-in addition reads.
    SCInst* carrySource = BuildAddCarryOutReg(h.compiler(), 5, 2, v, v);
    SCInstBuffer buffer(h.compiler(), ir::PassArena(h.compiler()));
    // The elements of a braced list are evaluated from left to right, so the emission order, and
    // with it the numbering in the listing, is fixed.
    std::vector<SCInst*> emitted = {
        buffer.EmitScalarCmpselZero(1, s, 0, s, s, 3),
        buffer.EmitMergeReg(0, 7, v, v),
        buffer.EmitAddCarryOutReg(8, 2, v, v),
        buffer.EmitAddCarryInReg(9, v, v, carrySource->GetDst(1)),
        buffer.EmitDpp1Reg(0, 10, SCSlotInst{0, v}, SCSlotImm::Of(1, 0xf), SCSlotImm::Of(2, 0xa), SCSlotImm::Of(3, 1),
                           SCSlotImm::Of(4, 0), 1, 0, 1, 540),
        buffer.EmitDpp2Reg(0, 11, SCSlotInst{0, v}, SCSlotInst{1, v}, SCSlotImm::Of(2, 0xf), SCSlotImm::Of(3, 0xa),
                           SCSlotImm::Of(4, 1), 1, 0, 0, 540),
        buffer.EmitWriteLaneZeroReg(0, 12, v),
        buffer.EmitPackedMulF16Srcs(0, 1, SCSrcRef{0, v}, SCSrcRef{0, v}, SCSrcRef{0, v}, SCSrcRef{0, v}),
    };
    SCInst* product = emitted.back();
    // Emitted after the braced list because it reads the product. The two references take its
    // halves, 2 bytes at 0 and 2 bytes at 2, printed as t1[0:2] and t1[2:2]. The result goes into
    // v's own operand, t0.
    emitted.push_back(buffer.EmitPackedAddF16To(0, v->GetDst(0), SCOperandRef::FromInst(product, 0, 2),
                                                SCOperandRef::FromInst(product, 2, 2), SCSrcRef{0, v}, SCSrcRef{0, v}));
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(buffer.Size(), emitted.size());
    std::string listing;
    for (uint32_t i = 0; i < buffer.Size(); ++i) {
        EXPECT_EQ(buffer.At(i), emitted[i]) << i;
        listing += DumpInst(*buffer.At(i)) + "\n";
    }
    // Scalar numbers continue from the set-up: s has st0 and the carry source st1, so the select
    // gets st2 and the new carry st3. The #0x3 sources are the immediate copied from slot 0 of v.
    EXPECT_EQ(listing, "st2 = op386 st0, #0x0, st0, st0\n"
                       "k41:7 = op307 t0, t0\n"
                       "k41:8, st3 = op537 t0, t0\n"
                       "k41:9 = op536 t0, t0, st1\n"
                       "k41:10 = op549 t0, #0xf, #0xa, #0x1, #0x0\n"
                       "k41:11 = op549 t0, t0, #0xf, #0xa, #0x1\n"
                       "k41:12 = op996 t0, #0x0\n"
                       "t1 = op897 #0x3, #0x3, #0x3, #0x3\n"
                       "t0 = op858 t1[0:2], t1[2:2], #0x3, #0x3\n");
}

} // namespace
