#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCArdo4Transform.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "session/CompileSession.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kOpOrderedInput = 320, kOpOrderedAccess = 539, kOpLaterReader = 540;
constexpr uint32_t kFlagOrderedAccess = 0x20, kFlagInOrderedRegion = 0x40000;

// A pixel shader of four blocks whose second one makes the ordered access,
// with the entry inputs the section reads.
struct OrderedProgram {
    OrderedProgram() {
        h.compiler().SetCurrentStage(kStagePixel);
        b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        for (uint32_t slot : {13u, 14u, 15u, 24u}) {
            SCInst* input = h.Add(b[0], h.Def(kOpOrderedInput, OPERAND_SCALAR_TEMP));
            h.cfg().SetMarkedSlot(slot, input);
        }
        access = h.Add(b[1], h.Def(kOpOrderedAccess));
        access->flags |= kFlagOrderedAccess;
        h.cfg().FindOrAddInstById(access);
        h.cfg().FirstFunction()->orderedAccesses.PushBack(access);
        h.cfg().BuildDominators();
        t = static_cast<SCArdo4Transform*>(SCTargetTransform::Create(h.compiler()));
    }
    uint32_t Count(uint32_t opcode) {
        uint32_t n = 0;
        for (SCBlock* block = h.cfg().FirstBlock(); block != nullptr; block = block->NextBlock())
            for (SCInst* i = block->FirstInst(); i != nullptr; i = i->NextInBlock()) n += i->opcode == opcode;
        return n;
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* access = nullptr;
    SCArdo4Transform* t = nullptr;
};

// Each block with its successors, immediate dominator and loop depth,
// then its instructions.
std::string Listing(SCCFG& cfg) {
    std::string out;
    char line[96];
    for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock()) {
        std::snprintf(line, sizeof line, "B%d ->", static_cast<int>(x->id));
        out += line;
        for (uint32_t s = 0; s < x->SuccessorCount(); ++s) out += " B" + std::to_string(x->Successor(s)->id);
        std::snprintf(line, sizeof line, "  idom %d depth %d\n",
                      x->Idom() != nullptr ? static_cast<int>(x->Idom()->id) : -1,
                      x->region != nullptr ? x->region->LoopDepth() : -9);
        out += line;
        for (SCInst* i = x->FirstInst(); i != nullptr; i = i->NextInBlock()) out += "   " + DumpInst(*i) + "\n";
    }
    return out;
}

// The whole section around a region of one block (B1, its access t0): the
// inputs' fields and the mode write in the block split in before it (B4);
// the overlap test (B5) leading to the region as it stands (B7, B1, B9) or
// to the wrap adjustment (B11-B14), the wait and its sleep loop (B16-B20),
// the per-group loop (B28-B32) whose lane-mask if runs the copy (B37, t1);
// both ways joined (B8) before the release (B2).
const char* const kEmitted = "B0 -> B4  idom -1 depth 0\n"
                             "   st0 = op320\n"
                             "   st1 = op320\n"
                             "   st2 = op320\n"
                             "   st3 = op320\n"
                             "B4 -> B5  idom 0 depth 0\n"
                             "   st4 = op351 st1, #0x1001c\n"
                             "   st5 = op329 st4, #0x1\n"
                             "   k8:1 = op481 #0xe01, st5\n"
                             "   st6 = op351 st1, #0xa0000\n"
                             "   st7 = op351 st1, #0xa0010\n"
                             "   st8 = op351 st1, #0x1001f\n"
                             "   st9 = op351 st0, #0x100000\n"
                             "B5 -> B10 B7  idom 4 depth 0\n"
                             "   op291 st8, #0x1\n"
                             "B10 -> B11  idom 5 depth 0\n"
                             "B11 -> B12 B13  idom 10 depth 0\n"
                             "   op291 st7, st6\n"
                             "B12 -> B14  idom 11 depth 0\n"
                             "   st10 = op329 st7, #0x1\n"
                             "B13 -> B14  idom 11 depth 0\n"
                             "B14 -> B6  idom 11 depth 0\n"
                             "   st11 = op311 st10, st7\n"
                             "B6 -> B16  idom 14 depth 0\n"
                             "   st12 = op461 st6\n"
                             "   st13 = op329 st11, st12\n"
                             "   st14 = op329 st2, st12, k8:1\n"
                             "B16 -> B17 B18  idom 6 depth 0\n"
                             "   op291 st13, st14\n"
                             "B17 -> B19  idom 16 depth 0\n"
                             "B18 -> B21  idom 16 depth 0\n"
                             "B21 -> B22  idom 18 depth 1\n"
                             "B22 -> B25  idom 21 depth 1\n"
                             "   k0:0 = op490 #0x3\n"
                             "   st15 = op329 st2, st12, k8:1\n"
                             "B25 -> B26 B27  idom 22 depth 1\n"
                             "   op291 st13, st15\n"
                             "B26 -> B24  idom 25 depth 1\n"
                             "B27 -> B23  idom 25 depth 1\n"
                             "B23 -> B21  idom 27 depth 1\n"
                             "B24 -> B20  idom 26 depth 1\n"
                             "B20 -> B19  idom 24 depth 0\n"
                             "B19 -> B28  idom 16 depth 0\n"
                             "B28 -> B29  idom 19 depth 0\n"
                             "   st16 = op448 #0x0\n"
                             "B29 -> B30  idom 28 depth 1\n"
                             "   st18 = op311 st9, st24\n"
                             "   st17 = op311 st16, st26\n"
                             "B30 -> B33  idom 29 depth 1\n"
                             "   st19 = op407 st18\n"
                             "   st20 = op431 #0x1, st19\n"
                             "   st21 = op492 st20, #0x1\n"
                             "   st22 = op359 st21\n"
                             "   st23 = op359 st22\n"
                             "   st24 = op334 st18, st20\n"
                             "   st25 = op335 st23, st17\n"
                             "   m0 = op448 st25\n"
                             "B33 -> B34 B35  idom 30 depth 1\n"
                             "   k0:0 = op284 m0\n"
                             "B34 -> B37  idom 33 depth 1\n"
                             "B37 -> B36  idom 34 depth 1\n"
                             "   t1 = op539\n"
                             "B35 -> B36  idom 33 depth 1\n"
                             "B36 -> B38  idom 33 depth 1\n"
                             "B38 -> B39  idom 36 depth 1\n"
                             "   st26 = op448 st23\n"
                             "B39 -> B40 B41  idom 38 depth 1\n"
                             "   op291 st18, #0x0\n"
                             "B40 -> B32  idom 39 depth 1\n"
                             "B41 -> B31  idom 39 depth 1\n"
                             "B31 -> B29  idom 41 depth 1\n"
                             "B32 -> B15  idom 40 depth 1\n"
                             "B15 -> B8  idom 32 depth 0\n"
                             "B7 -> B1  idom 5 depth 0\n"
                             "B1 -> B9  idom 7 depth 0\n"
                             "   t0 = op539\n"
                             "B9 -> B8  idom 1 depth 0\n"
                             "B8 -> B2  idom 5 depth 0\n"
                             "B2 -> B3  idom 8 depth 0\n"
                             "   k0:0 = op478 st3\n"
                             "B3 ->  idom 2 depth 0\n";

// The section without overlap runs the region where it stands, entered
// from the second arm of the overlap test alone and leading to the join;
// the copy the waiting path runs lies in the group loop, its accesses
// flagged like the region's; one release follows at the block after the
// region; the graph stays sound.
TEST(OrderedEmission, TheRegionRunsInPlaceOrOncePerGroupInItsCopyAndOneReleaseFollows) {
    OrderedProgram p;
    ASSERT_TRUE(p.t->PrepareOrderedRegion());
    p.t->EmitOrderedRegion();
    EXPECT_EQ(Listing(p.h.cfg()), kEmitted);
    // The uniform branches' compares, in block order: overlap equal to 1,
    // top above current, the wait's two less-thans, no split left.
    std::vector<uint32_t> compares;
    for (SCBlock* x = p.h.cfg().FirstBlock(); x != nullptr; x = x->NextBlock())
        for (SCInst* i = x->FirstInst(); i != nullptr; i = i->NextInBlock())
            if (i->opcode == 291) compares.push_back(i->GetCondition());
    EXPECT_EQ(compares, (std::vector<uint32_t>{1, 3, 5, 5, 1}));
    EXPECT_EQ(p.h.cfg().Verify(), "");
    const SCArdo4Transform::OrderedRegion* region = p.t->GetOrderedRegion();
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->copyBlocks.Size(), 1u);
    SCBlock* copy = region->copyEntry;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(region->copyExit, copy);
    ASSERT_EQ(p.b[1]->PredecessorCount(), 1u);
    SCBlock* noOverlap = p.b[1]->Predecessor(0);
    ASSERT_EQ(noOverlap->PredecessorCount(), 1u);
    SCBlock* header = noOverlap->Predecessor(0);
    ASSERT_EQ(header->SuccessorCount(), 2u);
    EXPECT_EQ(header->Successor(1), noOverlap);
    const SCInst* test = header->LastInst();
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->opcode, 291u);
    EXPECT_EQ(p.b[1]->Idom(), noOverlap);
    // The copy: its own access, flagged, inside the per-group loop.
    SCInst* copied = copy->FirstInst();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->opcode, kOpOrderedAccess);
    EXPECT_NE(copied->GetDst(0), p.access->GetDst(0));
    EXPECT_NE(copied->flags & kFlagInOrderedRegion, 0u);
    EXPECT_NE(p.access->flags & kFlagInOrderedRegion, 0u);
    ASSERT_NE(copy->region, nullptr);
    EXPECT_EQ(copy->region->LoopDepth(), 1);
    EXPECT_EQ(p.t->GetRegionEntryBlock(copied), copy);
    EXPECT_EQ(p.t->GetRegionEntryBlock(p.access), p.b[1]);
    // Both ways meet before the release, which is the block after the
    // region's first instruction.
    const SCInst* first = p.b[2]->FirstInst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->opcode, 478u);
    EXPECT_EQ(p.Count(478), 1u);
    EXPECT_EQ(p.Count(481), 1u) << "the mode field is written once, before the test";
    EXPECT_EQ(p.Count(490), 1u) << "one sleep in the wait loop";
    ASSERT_EQ(p.b[2]->PredecessorCount(), 1u);
    SCBlock* join = p.b[2]->Predecessor(0);
    EXPECT_EQ(join->PredecessorCount(), 2u);
}

// The definitions other than phis a source reaches through phis.
void Reaching(const SCOperand* op, std::set<const SCInst*>& defs, std::set<const SCInst*>& seen) {
    const SCInst* def = op != nullptr ? op->Definer() : nullptr;
    if (def == nullptr || !seen.insert(def).second) return;
    if (!def->IsPhi()) {
        defs.insert(def);
        return;
    }
    for (uint32_t s = 0; s < def->SrcSlotCount(); ++s) Reaching(def->GetSrcOperand(s), defs, seen);
}

// A value the region makes and later code reads comes from the region or
// from a round of the copy: the reader reads their merge, which reaches
// both and nothing else but the values no round made yet.
TEST(OrderedEmission, AValueReadAfterTheRegionIsMergedFromTheRegionAndItsCopy) {
    OrderedProgram p;
    SCInst* reader = p.h.Add(p.b[2], p.h.Def(kOpLaterReader));
    reader->SetSrcOperand(0, p.access->GetDst(0));
    ASSERT_TRUE(p.t->PrepareOrderedRegion());
    ArenaVector<SCOperand*> liveOuts(&ir::PassArena(p.h.compiler()));
    p.t->CollectRegionLiveOuts(liveOuts);
    ASSERT_EQ(liveOuts.Size(), 1u);
    EXPECT_EQ(liveOuts.At(0), p.access->GetDst(0));
    p.t->EmitOrderedRegion();
    EXPECT_EQ(p.h.cfg().Verify(), "");
    const SCInst* copied = p.t->GetOrderedRegion()->copyEntry->FirstInst();
    const SCOperand* read = reader->GetSrcOperand(0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->Definer(), nullptr);
    EXPECT_TRUE(read->Definer()->IsPhi());
    std::set<const SCInst*> defs, seen;
    Reaching(read, defs, seen);
    EXPECT_EQ(defs.count(p.access), 1u);
    EXPECT_EQ(defs.count(copied), 1u);
    for (const SCInst* def : defs)
        EXPECT_TRUE(def == p.access || def == copied || def->opcode == 325) << DumpInst(*def);
}

} // namespace
