/*
 * Checks that building constructs into a graph and splitting its blocks keep block links, regions
 * and dominators in agreement. Each builder case runs against a fresh two-block function, and the
 * result is held against the graph's own verifier, a full dominator computation and the original
 * instruction order. Dominators are built before the builders run, since these patch existing
 * links rather than start over. The remaining tests cover a jump table assembled by hand and the
 * rules for splitting a block.
 */
#include "IRTestHarness.h"
#include "SCInstVisitor.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Records the instructions in the order a pass visitor walks them.
struct OrderRecorder : SCInstVisitor {
    std::vector<int32_t> ids;
    // Only vector ALU instructions are recorded, which is what the test's own adds are; an
    // instruction dispatched to another visit method leaves no id.
    void VisitVectorAlu(SCInstVectorAlu& inst) override { ids.push_back(inst.id); }
};

struct BuilderCase {
    const char* name;
    // Builds constructs in a graph whose entry holds instructions i0..i3.
    std::function<void(SCCFG&, SCBlock* entry, std::vector<SCInst*>& insts)> build;
    // The total after the build, with the two blocks the function started with included.
    size_t blocks;
    int maxLoopDepth;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

const BuilderCase kCases[] = {
    {"diamond", [](SCCFG& cfg, SCBlock* entry, std::vector<SCInst*>& i) { cfg.InsertIfThenElse(entry, i[2]); }, 7, 0},
    {"loop with break and continue",
     [](SCCFG& cfg, SCBlock* entry, std::vector<SCInst*>& i) {
         // With false the header has no edge to the loop's exit, so the exit stays without a
         // predecessor until the break below gives it one.
         WhileLoop* loop = cfg.InsertWhileLoop(entry, i[1], false);
         // Successor 0 of the loop header is the body; the inner construct is placed there.
         SCBlock* body = loop->header->Successor(0);
         IfWithBreak* brk = cfg.InsertIfWithBreak(loop, body, nullptr);
         // The continue: an if whose arms both end at the latch.
         cfg.InsertIfThenElse(brk->closing, nullptr);
     },
     14, 1},
    {"nested ifs",
     [](SCCFG& cfg, SCBlock* entry, std::vector<SCInst*>& i) {
         IfThenElse* outer = cfg.InsertIfThenElse(entry, i[1]);
         SCBlock* then = outer->header->Successor(0);
         cfg.InsertIfThenElse(then, nullptr);
         SCBlock* otherwise = outer->header->Successor(1);
         cfg.InsertIfThenElse(otherwise, nullptr);
     },
     17, 0},
    {"loop in a loop",
     [](SCCFG& cfg, SCBlock* entry, std::vector<SCInst*>& i) {
         // No break is added in this case, so both loops pass true; with false their exits would
         // have no predecessor.
         WhileLoop* outer = cfg.InsertWhileLoop(entry, i[1], true);
         SCBlock* body = outer->header->Successor(0);
         cfg.InsertWhileLoop(body, nullptr, true);
     },
     11, 2},
};

class StructuralBuildersTest : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(StructuralBuildersTest, BuildsKeepTreesAndRegionsSound) {
    const BuilderCase& c = GetParam();
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    std::vector<SCInst*> insts;
    for (int n = 0; n < 4; ++n) {
        // The adds carry distinct immediates and are all placed in the entry, so a builder that
        // cuts there has to distribute them over the blocks it makes.
        SCInst* inst = h.Add(fn[0], h.Def(539));
        inst->SetSrcImmed(0, n);
        inst->SetSrcImmed(1, 0);
        insts.push_back(inst);
    }
    // Gives the builders valid links to patch; the comparison further down tests those patches.
    h.cfg().BuildDominators();
    c.build(h.cfg(), fn[0], insts);

    // Stops here on failure, since the walks below rely on sound block links.
    ASSERT_EQ(h.cfg().Verify(), "") << c.name;
    EXPECT_EQ(h.cfg().CountBlocks(), c.blocks) << c.name;

    // The patched dominator links equal a fresh computation.
    std::map<SCBlock*, SCBlock*> patched;
    // Saved before the next call, which overwrites the links being tested.
    for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) patched[b] = b->Idom();
    h.cfg().BuildDominators();
    for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
        EXPECT_EQ(patched[b], b->Idom()) << c.name << ": block " << b->id;

    // Every block lies in a region; every construct's header and closing are its own.
    int maxDepth = 0;
    for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
        ASSERT_NE(b->region, nullptr) << c.name << ": block " << b->id;
        // Depth counts nested loops and not other constructs: 0 for nested ifs, 2 for a loop in a
        // loop.
        maxDepth = std::max(maxDepth, b->region->LoopDepth());
        if (b->region->IsWhileLoop()) {
            EXPECT_TRUE(b->region->header->IsLoopHeader());
        }
    }
    EXPECT_EQ(maxDepth, c.maxLoopDepth) << c.name;

    // A visitor walking the blocks in layout order meets the instructions in program order.
    OrderRecorder order;
    for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) i->Accept(order);
    // Equality with the insertion order means no add was lost, repeated or reordered when the
    // entry was cut.
    std::vector<int32_t> expected;
    for (SCInst* i : insts) expected.push_back(i->id);
    EXPECT_EQ(order.ids, expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Constructs, StructuralBuildersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BuilderCase>& p) {
                             std::string n = p.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "nested ifs" becomes "nested_ifs".
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(SwitchRegionTest, JumpTableOverThreeCases) {
    IRTestHarness h;
    // entry, header, three cases, join, exit
    auto b = h.Graph(7, {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5}, {5, 6}});
    Arena& arena = ir::InstArena(h.compiler());
    auto* table = arena.New<JumpTableRegion>(&arena, b[1], b[5]);
    table->parent = b[0]->region;
    // The header and the join belong to the region as well as the three cases; entry and exit keep
    // theirs.
    for (int i = 1; i <= 5; ++i) b[i]->region = table;
    // Stores 0, 10 and 20, so case 2 reads back 20 below while case 3 was never stored.
    for (uint32_t c = 0; c < 3; ++c) table->SetCaseValue(c, static_cast<int32_t>(10 * c));
    h.cfg().BuildDominators();
    ASSERT_EQ(h.cfg().Verify(), "");
    EXPECT_TRUE(table->IsJumpTable());
    EXPECT_TRUE(table->IsSESE());
    EXPECT_EQ(table->GetJoinBlock(), nullptr);
    EXPECT_EQ(table->LoopDepth(), 0);
    // The join is included: three paths reach it, and the header is the nearest block they share.
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(b[i]->Idom(), b[1]) << i;
    EXPECT_EQ(b[6]->Idom(), b[5]);
    EXPECT_EQ(table->GetCaseValue(2), 20);
    EXPECT_EQ(table->GetCaseValue(3), 0) << "a case never written reads 0";
    EXPECT_EQ(b[5]->EnclosingConstructHeader(), nullptr) << "a jump table is not an enclosing construct";
}

class SplitBlockTest : public ::testing::Test {
protected:
    IRTestHarness h;
};

TEST_F(SplitBlockTest, NoSplitWhenTheCutIsAlreadyABlockBoundary) {
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    SCInst* first = h.Add(b[1], h.Def(539));
    const uint32_t before = h.cfg().CountBlocks();
    // Cutting before the first instruction would leave an empty block in front, so the block
    // itself is returned.
    EXPECT_EQ(h.cfg().SplitBlockAt(b[1], first), b[1]);
    // A null instruction means the end of the block; what follows that point already starts at the
    // successor, which is returned.
    EXPECT_EQ(h.cfg().SplitBlockAt(b[0], nullptr), b[1]);
    EXPECT_EQ(h.cfg().CountBlocks(), before);
}

TEST_F(SplitBlockTest, RolesMoveToTheNewBlock) {
    auto b = h.Graph(2, {{0, 1}});
    SCInst* a = h.Add(b[1], h.Def(539));
    SCInst* c = h.Add(b[1], h.Def(539));
    b[1]->flags = 1;
    // The new block is expected to take its source location from the first instruction moved into
    // it.
    c->sourceLocation[0] = 9;
    SCBlock* tail = h.cfg().SplitBlockAt(b[1], c);
    EXPECT_EQ(tail->region->closing, tail) << "the function exit moves";
    EXPECT_EQ(tail->flags & 1u, 1u);
    EXPECT_EQ(tail->sourceLocation[0], 9);
    EXPECT_EQ(tail->FirstInst(), c);
    EXPECT_EQ(c->block, tail);
    EXPECT_EQ(b[1]->LastInst(), a);
    EXPECT_EQ(h.cfg().Verify(), "");
}

TEST_F(SplitBlockTest, LoopExitWithoutHeaderEdgeWaitsForItsBreak) {
    auto b = h.Graph(2, {{0, 1}});
    h.cfg().BuildDominators();
    // The false argument leaves out the header's edge to the exit, hence no predecessor and no
    // dominator yet.
    WhileLoop* loop = h.cfg().InsertWhileLoop(b[0], nullptr, false);
    EXPECT_EQ(loop->closing->PredecessorCount(), 0u);
    EXPECT_EQ(loop->closing->Idom(), nullptr);
    EXPECT_EQ(loop->loopDepth, 1);
    SCBlock* body = loop->header->Successor(0);
    IfWithBreak* brk = h.cfg().InsertIfWithBreak(loop, body, nullptr);
    SCBlock* breakBlock = brk->header->Successor(0);
    // The break supplies the exit's only incoming edge, so its source becomes the immediate
    // dominator.
    EXPECT_EQ(loop->closing->Idom(), breakBlock);
    EXPECT_EQ(brk->parent, loop);
    EXPECT_TRUE(breakBlock->IsLoopBreakSource() || breakBlock->region == brk);
}

} // namespace
