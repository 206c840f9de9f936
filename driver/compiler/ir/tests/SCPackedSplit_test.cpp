/*
 * Splits a packed addition into ordinary additions, one for each half asked for, and checks the
 * new instructions, the readers of the old result and the use map. The fixture builds the graph
 * first; the map has to be built after that and before the split, which takes it as input and
 * leaves it describing the new readers. The last test asks the target which packed opcodes have an
 * unpacked counterpart at all.
 */
#include "IRTestHarness.h"
#include "SCOperandUseMap.h"
#include "SCPackedSplit.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kSplitPkAdd = 858, kSplitAdd = 539, kSplitPkMul = 897, kSplitMul = 831;

// P = pk_add(a.lo, a.hi, b.lo, b.hi) and three readers: of its high half,
// of its low half, and of the high half in a slot of no fixed size with a
// sign extension.
struct PackedFixture {
    PackedFixture() {
        b = h.Graph(2, {{0, 1}});
        SCInst* a = h.Add(b[0], h.Def(kSplitAdd));
        SCInst* c = h.Add(b[0], h.Def(kSplitAdd));
        packed = h.Add(b[0], h.Def(kSplitPkAdd));
        // Slots 0 and 1 read the first addition, slots 2 and 3 the second, at byte offsets 0, 2,
        // 0, 2. The low half is therefore made of slots 0 and 2, the high half of slots 1 and 3.
        for (uint32_t i = 0; i < 4; ++i)
            packed->SetSrcOperandSub(i, (i < 2 ? a : c)->GetDst(0), static_cast<int32_t>(2 * (i % 2)), 2, h.compiler(),
                                     0);
        readsHigh = h.Add(b[1], h.Def(kSplitAdd));
        readsHigh->SetSrcOperandSub(0, packed->GetDst(0), 2, 2, h.compiler(), 2);
        readsHigh->SetSrcImmed(1, 1);
        readsLow = h.Add(b[1], h.Def(kSplitAdd));
        readsLow->SetSrcImmed(0, 1);
        readsLow->SetSrcOperandSub(1, packed->GetDst(0), 0, 2, h.compiler(), 0);
        readsFree = h.Add(b[1], h.Def(kSplitAdd));
        readsFree->SetSrcImmed(0, 1);
        readsFree->SetSrcImmed(1, 1);
        // The third source is the slot of no fixed size, so here the extension has to survive the
        // split.
        readsFree->SetSrcOperandSub(2, packed->GetDst(0), 2, 2, h.compiler(), 2);
        sourceA = a->GetDst(0);
        sourceC = c->GetDst(0);
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* packed;
    SCInst* readsHigh;
    SCInst* readsLow;
    SCInst* readsFree;
    SCOperand* sourceA;
    SCOperand* sourceC;
};

TEST(SCPackedSplit, TheHighHalfAloneReadsTheHighSourcesAndItsReadersFollow) {
    PackedFixture f;
    SCOperandUseMap uses(f.h.compiler());
    uses.Build();
    // The two flags ask for the low and the high half in that order; a half not asked for comes
    // back as null.
    const auto [low, high] =
        SplitPackedInst(f.h.compiler(), f.packed, ir::PassArena(f.h.compiler()), uses, false, true);
    EXPECT_EQ(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->opcode, static_cast<uint32_t>(kSplitAdd));
    ASSERT_EQ(high->SrcSlotCount(), 2u);
    EXPECT_EQ(high->GetSrcOperand(0), f.sourceA);
    EXPECT_EQ(high->SrcSubLoc(0), 2u);
    EXPECT_EQ(high->GetSrcOperand(1), f.sourceC);
    EXPECT_EQ(high->SrcSubLoc(1), 2u);
    EXPECT_FALSE(f.packed->IsLinked());
    // The packed instruction was the last of its block, so the half that takes its place is now
    // last.
    EXPECT_EQ(f.b[0]->LastInst(), high);

    EXPECT_EQ(f.readsHigh->GetSrcOperand(0), high->GetDst(0));
    // The offset drops from 2 to 0 because the high half now has a register of its own and starts
    // at its bottom.
    EXPECT_EQ(f.readsHigh->SrcSubLoc(0), 0u);
    EXPECT_EQ(f.readsHigh->GetSrcExtend(0), 0) << "a slot of a fixed size loses its extension";
    // Nobody computes the low half any more, so its reader gets the constant 0 instead of an
    // operand whose instruction is gone.
    EXPECT_TRUE(f.readsLow->GetSrcOperand(1)->IsImmediate());
    EXPECT_EQ(f.readsLow->GetSrcOperand(1)->payload, 0u);
    EXPECT_EQ(f.readsFree->GetSrcOperand(2), high->GetDst(0));
    EXPECT_EQ(f.readsFree->GetSrcExtend(2), 2) << "a slot of no fixed size keeps it";

    uint32_t readersOfHigh = 0;
    for (auto [it, end] = uses.EqualRange(high->GetDst(0)); it != end; ++it) ++readersOfHigh;
    // The map must have followed the rewrite: readsHigh and readsFree are listed under the new
    // result, and nothing is left under the packed one.
    EXPECT_EQ(readersOfHigh, 2u);
    EXPECT_EQ(uses.EqualRange(f.packed->GetDst(0)).first, uses.EqualRange(f.packed->GetDst(0)).second);
}

TEST(SCPackedSplit, BothHalvesStandInOrderBeforeThePackedPlace) {
    PackedFixture f;
    SCOperandUseMap uses(f.h.compiler());
    uses.Build();
    const auto [low, high] = SplitPackedInst(f.h.compiler(), f.packed, ir::PassArena(f.h.compiler()), uses, true, true);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->NextInBlock(), high);
    EXPECT_EQ(low->GetSrcOperand(0), f.sourceA);
    EXPECT_EQ(low->SrcSubLoc(0), 0u);
    EXPECT_EQ(f.readsLow->GetSrcOperand(1), low->GetDst(0));
    EXPECT_EQ(f.readsHigh->GetSrcOperand(0), high->GetDst(0));
}

// The back ends before the two newest have no packed forms to pair.
TEST(SCPackedSplit, CounterpartsOnlyWhereTheBackEndPacks) {
    IRTestHarness newest;
    EXPECT_EQ(newest.compiler().TargetInfo()->UnpackedOpcode(kSplitPkAdd), static_cast<uint32_t>(kSplitAdd));
    EXPECT_EQ(newest.compiler().TargetInfo()->UnpackedOpcode(kSplitPkMul), static_cast<uint32_t>(kSplitMul));
    // 999 is the answer for an opcode without a counterpart, here one that is already unpacked.
    EXPECT_EQ(newest.compiler().TargetInfo()->UnpackedOpcode(kSplitAdd), 999u);
    IRTestHarness older(IRTestHarness::kChipFamily4);
    EXPECT_EQ(older.compiler().TargetInfo()->UnpackedOpcode(kSplitPkAdd), 999u);
}

} // namespace
