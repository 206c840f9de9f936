#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "support/PointerHashMap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace sc;

namespace {

// entry -> loop (which loops to itself) -> exit; the loop block defines a
// value and reads it.
struct CopyFixture {
    CopyFixture() {
        b = h.Graph(3, {{0, 1}, {1, 1}, {1, 2}});
        h.cfg().BuildDominators();
        def = h.Add(b[1], h.Def(539));
        reader = h.Add(b[1], h.Def(539));
        reader->SetSrcOperand(0, def->GetDst(0));
        h.cfg().FindOrAddInstById(def);
    }
    void Copy(std::vector<SCBlock*> blocks, SCBlock* after, SCBlock* first, SCBlock* last) {
        ArenaVector<SCBlock*> sources(&ir::PassArena(h.compiler()));
        for (SCBlock* block : blocks) sources.PushBack(block);
        h.cfg().CloneBlocksAfter(sources, after, first, last, blockMap, valueMap);
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* def;
    SCInst* reader;
    PointerHashMap blockMap{&ir::PassArena(h.compiler())};
    PointerHashMap valueMap{&ir::PassArena(h.compiler())};
};

TEST(BlockCopiesTest, ASelfLoopCopyLoopsToItselfAndIsSplicedBehindTheBlock) {
    CopyFixture f;
    f.Copy({f.b[1]}, f.b[0], f.b[1], f.b[1]);
    SCBlock* copy = f.blockMap.Lookup<SCBlock>(f.b[1]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(f.b[0]->NextBlock(), copy) << "the copy follows the block it is spliced behind";
    ASSERT_EQ(f.b[0]->SuccessorCount(), 1u);
    EXPECT_EQ(f.b[0]->Successor(0), copy);
    EXPECT_GE(copy->SuccessorIndex(copy), 0) << "loops to itself, not to the source";
    EXPECT_GE(copy->SuccessorIndex(f.b[1]), 0) << "leaves towards the old first successor";
    EXPECT_GE(copy->PredecessorIndex(f.b[0]), 0);
    EXPECT_EQ(copy->PredecessorIndex(f.b[1]), -1) << "the source's own loop edge is not copied";
    EXPECT_EQ(f.b[1]->PredecessorIndex(f.b[0]), -1) << "the source is no longer entered from the block";
    EXPECT_EQ(copy->Idom(), f.b[0]);
    // Fresh temporaries, read by the copies of their readers.
    SCInst* defCopy = copy->FirstInst();
    SCInst* readerCopy = defCopy->NextInBlock();
    EXPECT_NE(defCopy->GetDst(0), f.def->GetDst(0));
    EXPECT_EQ(readerCopy->GetSrcOperand(0), defCopy->GetDst(0));
    EXPECT_EQ(f.valueMap.Lookup<SCOperand>(f.def->GetDst(0)), defCopy->GetDst(0));
    EXPECT_TRUE(f.h.cfg().ContainsInst(defCopy)) << "a registered instruction's copy is registered";
    EXPECT_FALSE(f.h.cfg().ContainsInst(readerCopy));
    EXPECT_EQ(copy->region, f.b[1]->region);
    f.h.cfg().BuildDominators();
    EXPECT_EQ(f.h.cfg().Verify(), "");
}

// A run whose entry has no copy would leave the splice dangling: the copy
// ends with an internal error before changing anything.
TEST(BlockCopiesTest, AnEntryOutsideTheCopiedRunIsAnInternalError) {
    CopyFixture f;
    const std::string before = DumpIR(f.h.cfg());
    const int32_t code = f.h.compiler().RunGuarded([&] { f.Copy({f.b[1]}, f.b[0], f.b[2], f.b[1]); });
    EXPECT_NE(code, 0);
    EXPECT_EQ(DumpIR(f.h.cfg()), before);
    EXPECT_EQ(f.b[0]->Successor(0), f.b[1]);
}

// A copied call site is a new site of the function it calls: the site is
// listed, and each phi of the function's header takes, for it, the copy of
// the value the source site hands in.
TEST(BlockCopiesTest, ACopiedCallSiteFeedsTheCalleesPhis) {
    IRTestHarness h;
    // main: 0 -> 1 (the call site) -> 4; the callee: 2 -> 3.
    const std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {1, 4}, {2, 3}});
    h.cfg().BuildDominators();
    SCInst* arg = h.Add(b[1], h.Def(539));
    h.cfg().FindOrAddInstById(arg);
    FuncRegion* callee = h.cfg().AddFunction(b[2], b[3]);
    callee->callSites.PushBack(b[1]);
    SCInst* phi = h.Add(b[2], h.Def(311));
    phi->SetSrcOperand(0, arg->GetDst(0));
    ASSERT_EQ(phi->SrcSlotCount(), 1u);

    PointerHashMap blockMap{&ir::PassArena(h.compiler())};
    PointerHashMap valueMap{&ir::PassArena(h.compiler())};
    ArenaVector<SCBlock*> sources(&ir::PassArena(h.compiler()));
    sources.PushBack(b[1]);
    h.cfg().CloneBlocksAfter(sources, b[0], b[1], b[1], blockMap, valueMap);

    SCBlock* site = blockMap.Lookup<SCBlock>(b[1]);
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(callee->callSites.Size(), 2u);
    EXPECT_EQ(callee->callSites.At(0), b[1]);
    EXPECT_EQ(callee->callSites.At(1), site);
    ASSERT_EQ(phi->SrcSlotCount(), 2u);
    EXPECT_EQ(phi->GetSrcOperand(0), arg->GetDst(0)) << "the source site keeps its value";
    EXPECT_EQ(phi->GetSrcOperand(1), site->FirstInst()->GetDst(0)) << "the copied site hands in its copy";
    EXPECT_NE(phi->GetSrcOperand(1), arg->GetDst(0));
}

} // namespace

namespace {

// Each block with its successors, immediate dominator and the header of its
// region, then its instructions: what a copy must reproduce over new blocks.
std::string Listing(SCCFG& cfg) {
    std::ostringstream out;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        out << "B" << b->id << " ->";
        for (uint32_t s = 0; s < b->SuccessorCount(); ++s) out << " B" << b->Successor(s)->id;
        out << " idom " << (b->Idom() != nullptr ? "B" + std::to_string(b->Idom()->id) : std::string("-"));
        if (b->region != nullptr && b->region->IsIfThenElse())
            out << " if B" << b->region->header->id << "..B" << b->region->closing->id;
        out << "\n";
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) out << "  " << DumpInst(*i) << "\n";
    }
    return out.str();
}

// A region holding an if-then-else whose join merges a value of each arm,
// copied behind the block before it: the copies keep the arms' order, so
// the copied phi reads each copied arm's value on that arm's edge; the
// copied if is a region of its own over the copies; the copied run leads
// into the source region, which is left as it was.
TEST(BlockCopiesTest, ACopiedIfKeepsItsArmsEdgesAndRegionOverTheCopies) {
    IRTestHarness h;
    const std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    h.cfg().BuildDominators();
    IfThenElse* ifRegion = h.cfg().InsertIfThenElse(fn[0], nullptr);
    SCBlock* header = ifRegion->header;
    SCBlock* thenArm = header->Successor(0);
    SCBlock* elseArm = header->Successor(1);
    SCBlock* join = ifRegion->closing;
    SCInst* a = h.Add(thenArm, h.Def(539));
    SCInst* b = h.Add(elseArm, h.Def(540));
    SCInst* phi = h.Add(join, h.Def(311));
    phi->SetSrcOperand(0, a->GetDst(0));
    phi->SetSrcOperand(1, b->GetDst(0));
    ASSERT_EQ(join->Predecessor(0), thenArm);

    PointerHashMap blockMap{&ir::PassArena(h.compiler())};
    PointerHashMap valueMap{&ir::PassArena(h.compiler())};
    ArenaVector<SCBlock*> sources(&ir::PassArena(h.compiler()));
    for (SCBlock* s : {header, thenArm, elseArm, join}) sources.PushBack(s);
    h.cfg().CloneBlocksAfter(sources, fn[0], header, join, blockMap, valueMap);
    // The copies' dominators are set by the copy; the source header's is
    // the caller's to recompute.
    const std::string expected = "B0 -> B6 idom -\n"
                                 "B6 -> B7 B8 idom B0 if B6..B9\n"
                                 "B7 -> B9 idom B6 if B6..B9\n"
                                 "  t3 = op539\n"
                                 "B8 -> B9 idom B6 if B6..B9\n"
                                 "  t4 = op540\n"
                                 "B9 -> B2 idom B6 if B6..B9\n"
                                 "  t5 = op311 t3, t4\n"
                                 "B2 -> B3 B4 idom B9 if B2..B5\n"
                                 "B3 -> B5 idom B2 if B2..B5\n"
                                 "  t0 = op539\n"
                                 "B4 -> B5 idom B2 if B2..B5\n"
                                 "  t1 = op540\n"
                                 "B5 -> B1 idom B2 if B2..B5\n"
                                 "  t2 = op311 t0, t1\n"
                                 "B1 -> idom B5\n";
    std::string copied = Listing(h.cfg());
    copied.replace(copied.find("idom", copied.find("B2 ->")), 7, "idom B9");
    EXPECT_EQ(copied, expected);
    h.cfg().BuildDominators();
    EXPECT_EQ(Listing(h.cfg()), expected);
    EXPECT_NE(blockMap.Lookup<SCBlock>(header)->region, static_cast<CFRegion*>(ifRegion));
    EXPECT_EQ(blockMap.Lookup<SCBlock>(header)->region->parent, ifRegion->parent);
    EXPECT_EQ(h.cfg().Verify(), "");
}

} // namespace
