#include "IRTestHarness.h"
#include "LoopBreakEdges.h"

#include <gtest/gtest.h>

#include <map>

using namespace sc;

namespace {

// A while loop whose body is an if: the blocks a break is taken from.
struct LoopWithIf {
    WhileLoop* loop;
    IfThenElse* ifRegion;
    SCBlock* thenArm;
    SCBlock* elseArm;
};

LoopWithIf LoopWithIfIn(IRTestHarness& h) {
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    h.Add(fn[0], h.Def(539));
    h.cfg().BuildDominators();
    WhileLoop* loop = h.cfg().InsertWhileLoop(fn[0], nullptr, false);
    IfThenElse* ifRegion = h.cfg().InsertIfThenElse(loop->header->Successor(0), nullptr);
    return {loop, ifRegion, ifRegion->header->Successor(0), ifRegion->header->Successor(1)};
}

bool ArmLeadsTo(SCBlock* from, SCBlock* to) {
    for (uint32_t i = 0; i < from->SuccessorCount(); ++i)
        if (from->Successor(i) == to) return true;
    return false;
}

// A break at the end of either arm: the arm leads to the loop's exit alone,
// an empty else arm goes, the if becomes one that may leave over the same
// blocks, and the patched dominators equal a fresh computation.
TEST(LoopBreakEdges, AnArmEndingInABreakLeadsToTheLoopsExit) {
    for (const bool fromElse : {false, true}) {
        SCOPED_TRACE(fromElse ? "else arm" : "then arm");
        IRTestHarness h;
        LoopWithIf g = LoopWithIfIn(h);
        const size_t before = h.cfg().CountBlocks();
        SCBlock* arm = fromElse ? g.elseArm : g.thenArm;
        SCBlock* exit = g.loop->closing;
        CFRegion* region = LeaveLoopFromIfArm(h.compiler(), g.ifRegion, arm, fromElse, exit);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(region->IsIfWithBreak());
        EXPECT_EQ(region->header, g.ifRegion->header);
        EXPECT_EQ(region->closing, g.ifRegion->closing);
        ASSERT_EQ(arm->SuccessorCount(), 1u);
        EXPECT_EQ(arm->Successor(0), exit);
        // Without an else the header falls through to the join.
        EXPECT_EQ(h.cfg().CountBlocks(), fromElse ? before : before - 1);
        if (!fromElse) {
            EXPECT_TRUE(ArmLeadsTo(region->header, region->closing));
        }
        for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            EXPECT_NE(b->region, static_cast<CFRegion*>(g.ifRegion)) << "block " << b->id;
        EXPECT_EQ(arm->region, region);
        EXPECT_EQ(h.cfg().Verify(), "");
        std::map<SCBlock*, SCBlock*> patched;
        for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) patched[b] = b->Idom();
        h.cfg().BuildDominators();
        for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            EXPECT_EQ(patched[b], b->Idom()) << "block " << b->id;
        // Marking it again keeps the region it already is.
        EXPECT_EQ(MarkIfMayBreak(h.compiler(), region), region);
    }
}

// Marking an if reaches every block inside it, also those of an if built
// later in its arm, and the inner if's region now lies in the marked one;
// the loop's own blocks and those before the loop keep their regions.
TEST(LoopBreakEdges, MarkingAnIfReachesTheBlocksOfTheIfsInsideIt) {
    IRTestHarness h;
    LoopWithIf g = LoopWithIfIn(h);
    IfThenElse* inner = h.cfg().InsertIfThenElse(g.thenArm, nullptr);
    std::map<SCBlock*, CFRegion*> before;
    for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) before[b] = b->region;
    CFRegion* region = MarkIfMayBreak(h.compiler(), g.ifRegion);
    ASSERT_TRUE(region->IsIfWithBreak());
    EXPECT_EQ(region->parent, g.loop);
    EXPECT_EQ(inner->parent, region);
    uint32_t moved = 0;
    for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const CFRegion* expected = before[b] == g.ifRegion ? region : before[b];
        EXPECT_EQ(b->region, expected) << "block " << b->id;
        moved += before[b] == g.ifRegion ? 1u : 0u;
        for (const CFRegion* r = b->region; r != nullptr; r = r->parent)
            EXPECT_NE(r, static_cast<CFRegion*>(g.ifRegion)) << "block " << b->id;
    }
    EXPECT_GE(moved, 3u);
    EXPECT_EQ(g.loop->header->region, g.loop);
    EXPECT_EQ(h.cfg().Verify(), "");
}

// An arm of another form (an else arm with code where the if has no else,
// an arm that does not end at the join) is refused with the graph as it was.
TEST(LoopBreakEdges, AnArmOfAnotherFormIsRefusedWithNothingChanged) {
    for (const int form : {0, 1}) {
        SCOPED_TRACE(form);
        IRTestHarness h;
        LoopWithIf g = LoopWithIfIn(h);
        SCBlock* arm = g.thenArm;
        if (form == 0)
            h.Add(g.elseArm, h.Def(539));
        else
            arm = g.ifRegion->header;
        const std::string before = DumpIR(h.cfg());
        const size_t blocks = h.cfg().CountBlocks();
        EXPECT_EQ(LeaveLoopFromIfArm(h.compiler(), g.ifRegion, arm, false, g.loop->closing), nullptr);
        EXPECT_EQ(DumpIR(h.cfg()), before);
        EXPECT_EQ(h.cfg().CountBlocks(), blocks);
        EXPECT_FALSE(g.ifRegion->IsIfWithBreak());
        EXPECT_EQ(g.thenArm->region, static_cast<CFRegion*>(g.ifRegion));
    }
}

} // namespace
