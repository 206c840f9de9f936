/*
 * Checks the bookkeeping of the control-flow graph by editing small graphs and reading the results
 * back: list order, block ids, the arrays kept by id, registered instructions, scratch offsets,
 * merges, moves and visit stamps. Each test builds its own harness, so no state passes from one
 * test to the next, while the steps inside a test often build on earlier ones. Several facts are
 * held twice, in the block and in the graph's arrays by id, and the tests compare the two. Verify
 * answers an empty string for a consistent graph and otherwise a text naming the fault, which the
 * tests search for a phrase.
 */
#include "IRTestHarness.h"
#include "ObjectDescriptor.h"
#include "support/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace sc;

namespace {

TEST(SCCFGTest, FreshGraph) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    EXPECT_EQ(cfg.FirstBlock(), nullptr);
    EXPECT_EQ(cfg.blockCount, 0);
    // The scratch area's descriptor exists before anything is laid out, so a fresh graph has one
    // descriptor and still a scratch size of 0.
    ASSERT_EQ(cfg.descriptors.Size(), 1u);
    EXPECT_EQ(cfg.ObjectDescriptorAt(0), cfg.scratchGlobal) << "descriptor 0 is the scratch area";
    EXPECT_EQ(cfg.scratchGlobal->classWord, 8u);
    EXPECT_EQ(cfg.ScratchSize(), 0u);
    EXPECT_EQ(cfg.scratchList.Size(), 0u);
    EXPECT_EQ(cfg.Verify(), "");
}

// A large program's instructions come from blocks that grow to 8 MB and no
// further: wherever the client places one, its payload is four whole huge
// pages.
TEST(SCCFGTest, TheInstructionArenaGrowsToBlocksHoldingHugePages) {
    IRTestHarness h;
    Arena& arena = ir::InstArena(h.compiler());
    const auto limit = static_cast<int32_t>(4 * kHugePageSize);
    // Asking for 8 bytes more than is left cannot be met from the current block, so every step
    // forces a new one. The bound of 16 steps ends the loop even if the blocks stop growing early;
    // the assertion after it then reports the size reached.
    for (int step = 0; step < 16 && arena.BlockSize() < limit; ++step) arena.Alloc(arena.Remaining() + 8);
    ASSERT_EQ(arena.BlockSize(), limit);
    // Larger than what is left, so it starts the next block.
    const auto start = reinterpret_cast<uintptr_t>(arena.Alloc(arena.Remaining() + 8));
    EXPECT_EQ(arena.BlockSize(), limit);
    // The two checks on the span work together: four whole pages fit into a block of exactly four
    // pages only when it starts on a page boundary. A start a little past one would leave three
    // whole pages and a span beginning after the start.
    const HugePageSpan span = HugePagesInside(start, static_cast<size_t>(limit));
    EXPECT_EQ(span.begin, start);
    EXPECT_EQ(span.end - span.begin, 4 * kHugePageSize);
}

// Ids follow the order of creation and the list follows placement, so the two differ here: the
// layout first, a, b, c reads as ids 3, 0, 2, 1. Code that indexes by id must not take it for a
// position.
TEST(SCCFGTest, BlocksKeepLayoutOrderAndIds) {
    IRTestHarness h;
    SCBlock* a = h.cfg().AppendNewBlock();
    SCBlock* c = h.cfg().AppendNewBlock();
    SCBlock* b = h.cfg().NewBlockAfter(a);
    SCBlock* first = h.cfg().NewBlockBefore(a);
    EXPECT_EQ(h.cfg().FirstBlock(), first);
    EXPECT_EQ(first->NextBlock(), a);
    EXPECT_EQ(a->NextBlock(), b);
    EXPECT_EQ(b->NextBlock(), c);
    EXPECT_EQ(c->NextBlock(), nullptr);
    EXPECT_EQ(a->id, 0u);
    EXPECT_EQ(c->id, 1u);
    EXPECT_EQ(b->id, 2u);
    EXPECT_EQ(first->id, 3u);
}

// Room taken ahead for the blocks, none, short of what is made by one, just
// enough or more, changes nothing the graph answers: the links written while
// the arrays by id still grow past it, and a fresh block's empty ones, read
// back as they were set.
TEST(SCCFGTest, RoomReservedForBlocksKeepsEveryLink) {
    constexpr int kBlocks = 6;
    for (const uint32_t room : {0u, 5u, 6u, 64u}) {
        SCOPED_TRACE(room);
        IRTestHarness h;
        SCCFG& cfg = h.cfg();
        cfg.ReserveBlocks(room);
        std::vector<SCBlock*> made;
        for (int i = 0; i < kBlocks; ++i) {
            SCBlock* b = cfg.AppendNewBlock();
            EXPECT_EQ(b->Idom(), nullptr);
            EXPECT_EQ(b->DomFirstChild(), nullptr);
            EXPECT_EQ(b->Ipdom(), nullptr);
            EXPECT_EQ(b->AltIdom(), nullptr);
            // Every block is dominated by the first and post-dominates the one before.
            if (i > 0) {
                // Both setters take the dominating block first. Here the first block becomes the
                // parent of b, while b becomes the parent of the block made just before it.
                SCBlock::SetIdom(made.front(), b);
                SCBlock::SetPostIdom(b, made.back());
            }
            made.push_back(b);
        }
        ASSERT_EQ(cfg.madeBlocks.Size(), static_cast<uint32_t>(kBlocks));
        EXPECT_EQ(cfg.Verify(), "");
        // The sibling list is walked in step with the index. A list that is too short fails an
        // expectation instead of being followed through null, and the null check after the loop
        // catches one that is too long.
        SCBlock* child = made.front()->DomFirstChild();
        for (int i = 1; i < kBlocks; ++i) {
            EXPECT_EQ(cfg.madeBlocks.At(static_cast<uint32_t>(i)), made[i]);
            EXPECT_EQ(made[i]->Idom(), made.front()) << i;
            EXPECT_EQ(made[i - 1]->Ipdom(), made[i]) << i;
            EXPECT_EQ(child, made[i]) << "the first block's children in the order they were made";
            if (child != nullptr) child = child->DomNextSibling();
        }
        EXPECT_EQ(child, nullptr);
        EXPECT_EQ(made.back()->Ipdom(), nullptr);
    }
}

TEST(SCCFGTest, MovedBlocksKeepTheirIdsAndTheCount) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    SCBlock* a = cfg.AppendNewBlock();
    SCBlock* b = cfg.AppendNewBlock();
    SCBlock* c = cfg.AppendNewBlock();
    // Reads the layout as ids. The blocks a, b and c have ids 0, 1 and 2, so each expected vector
    // shows directly which block stands where.
    auto order = [&] {
        std::vector<uint32_t> ids;
        for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock()) ids.push_back(x->id);
        return ids;
    };
    cfg.MoveBlockBefore(c, a);
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 0, 1}));
    cfg.MoveBlockAfter(c, b);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2}));
    cfg.MoveBlockAfter(a, c);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 0})) << "to the end";
    // Source and anchor are the same block here. Unlinking it first and then looking for its place
    // beside itself would lose it or tie it to itself, so the order and the count must both come
    // through unchanged.
    cfg.MoveBlockBefore(b, b);
    cfg.MoveBlockAfter(b, b);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 0})) << "onto itself: no move";
    EXPECT_EQ(cfg.CountBlocks(), 3u);
    EXPECT_EQ(cfg.blockCount, 3);
}

// The count answers without a walk, so each way a block enters or leaves
// the list must keep it: the edits run one after another, each checked
// against a walk of the list.
TEST(SCCFGTest, TheBlockCountFollowsEveryEditOfTheList) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    SCBlock* a = nullptr;
    SCBlock* b = nullptr;
    SCBlock* c = nullptr;
    struct Edit {
        const char* name;
        std::function<void()> apply;
        uint32_t blocks;
    };
    // The order of the edits matters: the lambdas capture a, b and c by reference, and the first
    // three edits assign them for the later ones to use. The moves also set up what follows: c
    // goes to the front and then back behind b, so that removing c does take away the tail.
    const Edit edits[] = {
        {"append to an empty list", [&] { a = cfg.AppendNewBlock(); }, 1},
        {"append", [&] { b = cfg.AppendNewBlock(); }, 2},
        {"new after the last", [&] { c = cfg.NewBlockAfter(b); }, 3},
        {"new before the first", [&] { cfg.NewBlockBefore(a); }, 4},
        {"remove the first", [&] { cfg.RemoveBlock(cfg.FirstBlock()); }, 3},
        {"move before", [&] { cfg.MoveBlockBefore(c, a); }, 3},
        {"move after", [&] { cfg.MoveBlockAfter(c, b); }, 3},
        {"move onto itself", [&] { cfg.MoveBlockAfter(b, b); }, 3},
        {"remove the last", [&] { cfg.RemoveBlock(c); }, 2},
        {"remove the middle", [&] { cfg.RemoveBlock(cfg.NewBlockAfter(a)); }, 2},
        {"remove every block",
         [&] {
             cfg.RemoveBlock(a);
             cfg.RemoveBlock(b);
         },
         0},
        {"append after emptying", [&] { cfg.AppendNewBlock(); }, 1},
    };
    for (const Edit& e : edits) {
        e.apply();
        uint32_t walked = 0;
        for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock()) ++walked;
        EXPECT_EQ(walked, e.blocks) << e.name;
        EXPECT_EQ(cfg.CountBlocks(), e.blocks) << e.name;
        // Removed blocks keep their ids and their places in madeBlocks, so the flags are compared
        // over every block ever made. After the last edit six have been made and one is listed,
        // which leaves five flags that must be 0.
        std::vector<uint8_t> listed(cfg.madeBlocks.Size(), 0);
        for (SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock()) listed[x->id] = 1;
        // The sizes must agree before the loop below indexes both arrays with the same id.
        ASSERT_EQ(cfg.listedById.Size(), cfg.madeBlocks.Size()) << e.name;
        for (uint32_t id = 0; id < listed.size(); ++id) EXPECT_EQ(cfg.listedById.Data()[id], listed[id]) << e.name;
    }
    EXPECT_EQ(cfg.Verify(), "");
}

TEST(SCCFGTest, RegisteredInstructions) {
    IRTestHarness h;
    Arena& arena = ir::InstArena(h.compiler());
    SCInst* a = SCInst::CreateWithId(arena, h.compiler(), 539, 10);
    SCInst* twin = SCInst::CreateWithId(arena, h.compiler(), 539, 10);
    SCInst* low = SCInst::CreateWithId(arena, h.compiler(), 539, 3);
    // Registration tells instructions apart by identity, not by id alone: the twin shares id 10
    // with a, yet each call returns the instruction it was given.
    EXPECT_EQ(h.cfg().FindOrAddInstById(a), a);
    EXPECT_EQ(h.cfg().FindOrAddInstById(twin), twin) << "same id, different instruction";
    EXPECT_TRUE(h.cfg().ContainsInst(twin));
    EXPECT_FALSE(h.cfg().ContainsInst(low)) << "below every registered id";
    h.cfg().RemoveInstById(a);
    EXPECT_FALSE(h.cfg().ContainsInst(a));
    // With a removed, the twin still holds id 10, so the registered range must stay 10 to 10 and
    // not become empty.
    EXPECT_EQ(h.cfg().minRegisteredId, 10);
    EXPECT_EQ(h.cfg().maxRegisteredId, 10);
    // A marked instruction counts as contained even when it is not registered, as a no longer is.
    // The mark holds one instruction: marking low makes it contained and drops a.
    h.cfg().SetMarkedInstA(a);
    EXPECT_TRUE(h.cfg().ContainsInst(a));
    h.cfg().SetMarkedInstA(low);
    EXPECT_FALSE(h.cfg().ContainsInst(a));
    EXPECT_TRUE(h.cfg().ContainsInst(low));
}

TEST(SCCFGTest, ScratchLayout) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    cfg.computeScratchReserveDwords = 4;
    h.compiler().SetCurrentStage(3);
    h.compiler().SetOption(60);
    // Sizes are the product of the two arguments in dwords. The reserve of 4 dwords takes bytes 0
    // to 15, the first descriptor takes 3 * 2 * 4 = 24 bytes from 16, and the second takes 4 bytes
    // from 40, which ends the area at 44.
    ScratchGlobalObjectDescriptor* first = cfg.NewScratchObjectDescriptor(3, 2);
    ScratchGlobalObjectDescriptor* second = cfg.NewScratchObjectDescriptor(1, 1);
    EXPECT_EQ(first->offset, 16u) << "the compute reserve comes first";
    EXPECT_EQ(first->size, 24u);
    EXPECT_EQ(second->offset, 40u);
    EXPECT_EQ(second->scratchIndex, 1u);
    EXPECT_EQ(cfg.ScratchSize(), 44u);
    // The last descriptor starts at 40 and now takes 3 dwords, so the area ends at 40 + 12 = 52.
    cfg.ResizeLastScratch(3);
    EXPECT_EQ(cfg.ScratchSize(), 52u);

    cfg.ResetScratchLayout();
    EXPECT_EQ(cfg.ScratchSize(), 0u);
    EXPECT_EQ(cfg.scratchGlobal->parts.Size(), 0u);
    // The reset empties the layout but the descriptors can be placed again. Their sizes are set by
    // hand, and the offsets come out as before: the reserve is counted anew, then 16 + 24 = 40.
    first->size = 24;
    second->size = 4;
    cfg.AssignScratchOffset(first);
    cfg.AssignScratchOffset(second);
    EXPECT_EQ(first->offset, 16u);
    EXPECT_EQ(second->offset, 40u);
}

// The marks a block's instructions give it are kept by id: a merge joins
// the successor's into the kept block's, and no other block's change.
TEST(SCCFGTest, MergedBlocksJoinTheirMarks) {
    const struct {
        const char* name;
        uint8_t kept, merged;
    } cases[] = {
        {"none", 0, 0},
        {"the kept block's EXEC write", SCCFG::kMarkExecWritten, 0},
        {"the successor's lane mask read", 0, SCCFG::kMarkLaneMaskRead},
        {"one of each", SCCFG::kMarkLaneMaskRead, SCCFG::kMarkExecWritten},
        {"both in the successor", 0, SCCFG::kMarkExecWritten | SCCFG::kMarkLaneMaskRead},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        // The merge under test joins blocks 1 and 2. Blocks 0 and 3 stand on either side to show
        // that marks do not spill into neighbouring ids.
        auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        h.Add(b[1], h.Def(539));
        h.Add(b[2], h.Def(539));
        h.cfg().BuildDominators();
        // Sets the marks through the block's own calls, the way they are noted for instructions,
        // so the test does not depend on how the graph stores them.
        const auto mark = [](SCBlock* block, uint8_t marks) {
            if (marks & SCCFG::kMarkExecWritten) block->NoteExecWriter();
            if (marks & SCCFG::kMarkLaneMaskRead) block->NoteLaneMaskReader();
        };
        mark(b[1], c.kept);
        mark(b[2], c.merged);
        ASSERT_TRUE(h.cfg().MergeWithSuccessor(b[1], true)) << c.name;
        const uint8_t joined = c.kept | c.merged;
        EXPECT_EQ(b[1]->ExecWritten(), (joined & SCCFG::kMarkExecWritten) != 0) << c.name;
        EXPECT_EQ(b[1]->LaneMaskRead(), (joined & SCCFG::kMarkLaneMaskRead) != 0) << c.name;
        for (SCBlock* other : {b[0], b[3]})
            EXPECT_FALSE(other->ExecWritten() || other->LaneMaskRead()) << c.name << ": block " << other->id;
    }
}

TEST(SCCFGTest, MergeWithSuccessor) {
    IRTestHarness h;
    auto b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    SCInst* i1 = h.Add(b[1], h.Def(539));
    SCInst* i2 = h.Add(b[2], h.Def(539));
    h.Add(b[2], SCInst::Create(h.compiler(), 299));
    // The dominator tree is built before the merge because the merge is expected to keep it up to
    // date: block 3 must name block 1 as its immediate dominator afterwards, with no rebuild in
    // between.
    h.cfg().BuildDominators();
    EXPECT_FALSE(h.cfg().MergeWithSuccessor(b[0], true)) << "the function entry heads its region";
    EXPECT_FALSE(h.cfg().MergeWithSuccessor(b[2], true)) << "the successor closes the region";
    // The id is kept aside because the arrays by id still have a slot for the merged block after
    // it has left the list, and those slots are checked below.
    const uint32_t mergedId = b[2]->id;
    b[2]->NoteLaneMaskReader();
    ASSERT_TRUE(h.cfg().MergeWithSuccessor(b[1], true));
    EXPECT_TRUE(b[1]->LaneMaskRead()) << "the merged block's instructions read a lane mask";
    EXPECT_EQ(h.cfg().listedById.Data()[mergedId], 0u) << "the merged block is gone and not read by id";
    EXPECT_EQ(b[1]->NextBlock(), b[3]);
    EXPECT_EQ(i2->block, b[1]);
    EXPECT_EQ(i1->NextInBlock(), i2);
    EXPECT_EQ(b[1]->SuccessorIndex(b[3]), 0);
    EXPECT_EQ(b[3]->PredecessorIndex(b[1]), 0);
    EXPECT_EQ(b[3]->Idom(), b[1]);
    // Block 1 brought one instruction and block 2 brought two, and only the one with opcode 299
    // counts as control, so the sums are 1 + 2 = 3 and 0 + 1 = 1.
    EXPECT_EQ(b[1]->instsLinked, 3u);
    EXPECT_EQ(b[1]->controlInstsLinked, 1u);
    EXPECT_EQ(h.cfg().linkedById.At(b[1]->id).insts, 3u) << "the graph's copy of the counts by id";
    EXPECT_EQ(h.cfg().linkedById.At(b[1]->id).controls, 1u);
    EXPECT_EQ(h.cfg().linkedById.At(mergedId).insts, 0u);
    EXPECT_EQ(h.cfg().linkedById.At(mergedId).controls, 0u);
    EXPECT_EQ(h.cfg().linkedById.At(b[1]->id).last, b[1]->LastInst()) << "the merged block's last is the block's";
    EXPECT_EQ(h.cfg().linkedById.At(mergedId).last, nullptr);
    EXPECT_EQ(h.cfg().Verify(), "");

    // An empty block between 1 and 3 gives block 1 a single successor in the same region again.
    // That leaves the branch appended to block 1 as the reason for the refusal.
    SCBlock* x = h.cfg().NewBlockAfter(b[1]);
    b[1]->RemoveSuccessor(b[3]);
    SCBlock::AddSuccessor(b[1], x);
    SCBlock::AddSuccessor(x, b[3]);
    x->region = b[1]->region;
    h.Add(b[1], SCInst::Create(h.compiler(), 373));
    EXPECT_FALSE(h.cfg().MergeWithSuccessor(b[1], true)) << "a trailing branch stays";
}

TEST(SCCFGTest, MoveChainAfter) {
    IRTestHarness h;
    // E, P, F, L, S, A, N, X in a line; the chain F..L moves behind A.
    auto b = h.Graph(8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}});
    SCBlock *p = b[1], *first = b[2], *last = b[3], *s = b[4], *a = b[5], *n = b[6];
    Arena& arena = ir::InstArena(h.compiler());
    ArenaVector<SCBlock*> chain(&arena);
    chain.PushBack(first);
    chain.PushBack(last);
    // The layout goes from E P F L S A N X to E P S A F L N X. Three edges are replaced: P to F, L
    // to S and A to N become P to S, A to F and L to N. The edge from F to L inside the chain
    // stays.
    h.cfg().MoveChainAfter(chain, a, first, last);
    EXPECT_EQ(p->Successor(0), s);
    EXPECT_EQ(s->Predecessor(0), p);
    EXPECT_EQ(a->Successor(0), first);
    EXPECT_EQ(last->Successor(0), n);
    EXPECT_EQ(n->Predecessor(0), last);
    std::vector<SCBlock*> layout;
    for (SCBlock* x = h.cfg().FirstBlock(); x != nullptr; x = x->NextBlock()) layout.push_back(x);
    EXPECT_EQ(layout, (std::vector<SCBlock*>{b[0], p, s, a, first, last, n, b[7]}));
    EXPECT_EQ(h.cfg().Verify(), "");
}

TEST(SCCFGTest, PassesStopOnABrokenGraphInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check after each pass is compiled into debug builds only";
#else
    IRTestHarness h;
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    // The intact graph passes the same check first, so the death below is due to the edge added
    // after it.
    h.cfg().VerifyAfterPass("nothing");
    // Writing to the successor list directly leaves block 2 without the matching predecessor,
    // which AddSuccessor would have added.
    b[0]->successors.PushBack(b[2]);
    EXPECT_DEATH(h.cfg().PropagateCopies(), "broken after copy propagation");
#endif
}

TEST(SCCFGTest, VerifyReportsBrokenGraphs) {
    IRTestHarness h;
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    SCInst* inst = h.Add(b[1], h.Def(539));
    ASSERT_EQ(h.cfg().Verify(), "");

    // Each fault from here on is undone before the next is made, so that Verify's text speaks of
    // the fault just planted and not of one left over.
    b[0]->successors.PushBack(b[2]);
    EXPECT_NE(h.cfg().Verify().find("not mirrored"), std::string::npos);
    b[0]->successors.RemoveAt(1);

    inst->block = b[2];
    EXPECT_NE(h.cfg().Verify().find("owner"), std::string::npos);
    inst->block = b[1];

    // An opcode rewritten in place into a kill's class behind the block's
    // back leaves its counts stale.
    inst->opcode = 299;
    EXPECT_NE(h.cfg().Verify().find(": counts "), std::string::npos) << h.cfg().Verify();
    inst->opcode = 539;
    // Likewise a phi's: the block's count of them says none.
    inst->opcode = SCOpPhi;
    EXPECT_NE(h.cfg().Verify().find("counts 0 phis; holds 1"), std::string::npos) << h.cfg().Verify();
    inst->opcode = 539;

    SCInst* phi = h.Def(SCOpPhi);
    b[1]->Append(phi);
    EXPECT_NE(h.cfg().Verify().find("after a non-phi"), std::string::npos);
    b[1]->Unlink(phi);
    // Block 1 has one predecessor, so two sources are one too many. The phi is now put at the
    // front, which removes the ordering fault and leaves the source count as the thing to report.
    phi->SetSrcImmed(0, 1);
    phi->SetSrcImmed(1, 1);
    b[1]->Prepend(phi);
    EXPECT_NE(h.cfg().Verify().find("more sources than predecessors"), std::string::npos);
    b[1]->Unlink(phi);

    // This edge is mirrored properly on both sides; what is wrong is that it leads back into the
    // entry.
    SCBlock::AddSuccessor(b[2], b[0]);
    EXPECT_NE(h.cfg().Verify().find("function entry"), std::string::npos);
}

} // namespace

namespace {

// A new stamp leaves every block unvisited until a walk stamps it; when the
// counter comes to the unstamped value, the old stamps are cleared rather
// than left to equal a new one.
TEST(SCCFGTest, VisitStampsStayFreshThroughTheCountersWrap) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    SCBlock* a = cfg.AppendNewBlock();
    SCBlock* b = cfg.AppendNewBlock();
    const uint32_t first = cfg.NewVisitStamp();
    EXPECT_FALSE(a->IsVisited());
    a->visitStamp = first;
    EXPECT_TRUE(a->IsVisited());
    EXPECT_EQ(cfg.NewVisitStamp(), first + 1);
    EXPECT_FALSE(a->IsVisited()) << "stamped with the older mark";

    // The last stamp before the unstamped value, then the wrap.
    cfg.visitStamp = 0xFFFFFFFDu;
    const uint32_t last = cfg.NewVisitStamp();
    EXPECT_EQ(last, 0xFFFFFFFEu);
    a->visitStamp = last;
    b->visitStamp = 1; // a stamp from long ago that the wrapped counter would meet again
    const uint32_t wrapped = cfg.NewVisitStamp();
    EXPECT_EQ(wrapped, 1u);
    EXPECT_FALSE(a->IsVisited());
    EXPECT_FALSE(b->IsVisited()) << "cleared when the counter wrapped";
    EXPECT_EQ(b->visitStamp, 0xFFFFFFFFu);
}

} // namespace
