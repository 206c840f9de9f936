#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "support/PointerHashMap.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(copy->idom, f.b[0]);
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
