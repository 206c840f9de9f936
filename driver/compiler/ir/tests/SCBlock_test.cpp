#include "DominatorBase.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using namespace sc;

namespace {

std::vector<uint32_t> Opcodes(const SCBlock* b) {
    std::vector<uint32_t> ops;
    for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) ops.push_back(i->opcode);
    return ops;
}

// Every field the block record defines, edges included, as words; the
// padding between fields is never written, so the record's raw bytes are no
// fair picture of it.
std::vector<uintptr_t> RecordFields(const SCBlock* x) {
    auto word = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    std::vector<uintptr_t> fields = {word(x->prev),          word(x->next),          x->id,
                                     x->visitStamp,          word(x->instHead.prev), word(x->instHead.next),
                                     word(x->instTail.prev), word(x->instTail.next), x->instsLinked,
                                     x->controlInstsLinked};
    for (const SCEdgeList* list : {&x->successors, &x->predecessors, &x->altSuccessors, &x->altPredecessors}) {
        fields.insert(fields.end(), {list->Size(), list->Capacity(), word(list->Data())});
        for (const SCBlock* edge : *list) fields.push_back(word(edge));
    }
    fields.insert(fields.end(),
                  {word(x->region), word(x->cfg), word(x->passData), word(x->funcRegion),
                   static_cast<uint32_t>(x->sourceLocation[0]), static_cast<uint32_t>(x->sourceLocation[1]), x->flags});
    return fields;
}

class SCBlockTest : public ::testing::Test {
protected:
    SCInst* Make(uint32_t opcode) { return SCInst::Create(h.compiler(), opcode); }
    IRTestHarness h;
};

TEST_F(SCBlockTest, EmptyBlock) {
    SCBlock* b = h.cfg().AppendNewBlock();
    EXPECT_TRUE(b->IsEmpty());
    EXPECT_EQ(b->GetTrailingBranch(), nullptr);
    EXPECT_EQ(b->FirstNonPhiInst(), nullptr);
    EXPECT_EQ(b->visitStamp, 0xffffffffu);
    EXPECT_EQ(b->sourceLocation[0], -1);
}

TEST_F(SCBlockTest, InsertionPositions) {
    struct Case {
        std::vector<uint32_t> start;
        void (SCBlock::*insert)(SCInst*);
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {{311, 311}, &SCBlock::InsertAfterPhis, {311, 311, 539}},
        {{824, 311}, &SCBlock::InsertAfterPhis, {539, 824, 311}},
        {{311, 824}, &SCBlock::InsertAfterPhis, {311, 539, 824}},
        {{297, 307, 824}, &SCBlock::InsertAfterHeaderPseudos, {297, 307, 539, 824}},
        {{824, 316, 373}, &SCBlock::InsertBeforeTrailingBranches, {824, 539, 316, 373}},
        {{316, 373}, &SCBlock::InsertBeforeTrailingBranches, {539, 316, 373}},
        {{824}, &SCBlock::InsertBeforeTrailingBranches, {824, 539}},
        {{824, 373}, &SCBlock::AppendBeforeBranch, {824, 539, 373}},
        {{824, 317}, &SCBlock::AppendBeforeBranch, {824, 317, 539}},
        {{824, 317, 373}, &SCBlock::InsertBeforeTrailingBranches, {824, 539, 317, 373}},
    };
    for (const Case& c : cases) {
        SCBlock* b = h.cfg().AppendNewBlock();
        for (uint32_t op : c.start) b->Append(Make(op));
        SCInst* inst = Make(539);
        (b->*c.insert)(inst);
        EXPECT_EQ(Opcodes(b), c.expected);
        EXPECT_EQ(inst->block, b);
        EXPECT_TRUE(inst->IsLinked());
    }
}

TEST_F(SCBlockTest, UnlinkKeepsTheOwner) {
    SCBlock* b = h.cfg().AppendNewBlock();
    SCInst* a = Make(539);
    SCInst* c = Make(SCOpVectorMove);
    b->Append(a);
    b->Append(c);
    b->Unlink(a);
    EXPECT_FALSE(a->IsLinked());
    EXPECT_EQ(a->block, b);
    EXPECT_EQ(b->FirstInst(), c);
    EXPECT_EQ(c->PrevInBlock(), nullptr);
    EXPECT_EQ(b->GetTrailingBranch(), nullptr);
}

// Every link and unlink keeps the block's counts: calls, jumps and kills
// (an opcode changed in place within its class included) among the
// instructions of the block-end classes, and every branch besides (a fork,
// which its class tells by opcode; a skip branch and a no-op, whose class
// answers for every opcode), moves not; an instruction moved to another
// block leaves one count for the other.
TEST_F(SCBlockTest, CountsFollowEveryLinkAndUnlink) {
    SCBlock* b = h.cfg().AppendNewBlock();
    SCBlock* other = h.cfg().AppendNewBlock();
    // The graph's copy by id follows every one of them.
    auto counts = [](const SCBlock* x) {
        const SCCFG::LinkedCounts kept = x->cfg->linkedById.At(x->id);
        EXPECT_EQ(std::pair(kept.insts, kept.controls), std::pair(x->instsLinked, x->controlInstsLinked)) << x->id;
        EXPECT_EQ(kept.last, x->LastInst()) << x->id;
        return std::pair{x->instsLinked, x->controlInstsLinked};
    };
    SCInst* move = Make(824);
    b->Append(move);
    SCInst* jump = Make(364);
    b->Append(jump);
    EXPECT_EQ(counts(b), std::pair(2u, 1u));
    SCInst* kill = Make(300);
    SCBlock::InsertBefore(b, jump, kill);
    SCInst* call = Make(SCOpCallBlock);
    b->Prepend(call);
    EXPECT_EQ(counts(b), std::pair(4u, 3u));
    SCBlock::InsertAfter(b, kill, Make(375));
    b->InsertAfterPhis(Make(457));
    b->InsertBeforeTrailingBranches(Make(824));
    b->AppendBeforeBranch(Make(539));
    b->InsertAfterHeaderPseudos(Make(539));
    EXPECT_EQ(counts(b), std::pair(9u, 5u));
    SCInst* skip = Make(378);
    SCBlock::InsertAfter(b, move, skip);
    EXPECT_EQ(counts(b), std::pair(10u, 6u));
    kill->opcode = 299;
    b->Unlink(kill);
    b->Unlink(call);
    EXPECT_EQ(counts(b), std::pair(8u, 4u));
    b->Unlink(jump);
    other->Append(jump);
    b->Unlink(move);
    other->Prepend(move);
    b->Unlink(skip);
    other->Append(skip);
    EXPECT_EQ(counts(b), std::pair(5u, 2u));
    EXPECT_EQ(counts(other), std::pair(3u, 2u));
    EXPECT_EQ(h.cfg().Verify(), "");
}

// The graph counts each block's phis by id through every call that links,
// unlinks or moves an instruction and through a merge, and notes each
// block that held none coming to hold one; Verify holds the counts
// against the lists. Each case edits a block `b` holding a phi and a move
// and a block `other` holding a move.
TEST_F(SCBlockTest, PhiCountsFollowEveryEditOfTheLists) {
    using Edit = void (*)(IRTestHarness&, SCBlock*, SCBlock*);
    struct Case {
        const char* what;
        Edit edit;
        uint32_t inB, inOther, gaining;
    };
    static const auto phi = [](IRTestHarness& g) { return SCInst::Create(g.compiler(), SCOpPhi); };
    const Case cases[] = {
        {"nothing", [](IRTestHarness&, SCBlock*, SCBlock*) {}, 1, 0, 0},
        {"a phi prepended", [](IRTestHarness& g, SCBlock* b, SCBlock*) { b->Prepend(phi(g)); }, 2, 0, 0},
        {"a phi after the phis", [](IRTestHarness& g, SCBlock*, SCBlock* o) { o->InsertAfterPhis(phi(g)); }, 1, 1, 1},
        {"a phi before the first",
         [](IRTestHarness& g, SCBlock*, SCBlock* o) { SCBlock::InsertBefore(o, o->FirstInst(), phi(g)); }, 1, 1, 1},
        {"a phi after the first",
         [](IRTestHarness& g, SCBlock* b, SCBlock*) { SCBlock::InsertAfter(b, b->FirstInst(), phi(g)); }, 2, 0, 0},
        {"a move appended",
         [](IRTestHarness& g, SCBlock* b, SCBlock*) { b->Append(SCInst::Create(g.compiler(), 824)); }, 1, 0, 0},
        {"the phi unlinked", [](IRTestHarness&, SCBlock* b, SCBlock*) { b->Unlink(b->FirstInst()); }, 0, 0, 0},
        {"the move unlinked", [](IRTestHarness&, SCBlock* b, SCBlock*) { b->Unlink(b->LastInst()); }, 1, 0, 0},
        {"the phi moved over",
         [](IRTestHarness&, SCBlock* b, SCBlock* o) { SCBlock::MoveBefore(b, b->FirstInst(), o, o->FirstInst()); }, 0,
         1, 1},
        {"the phi unlinked and put back",
         [](IRTestHarness&, SCBlock* b, SCBlock*) {
             SCInst* p = b->FirstInst();
             b->Unlink(p);
             b->Prepend(p);
         },
         1, 0, 1},
        {"the phi's block merged into one without",
         [](IRTestHarness& g, SCBlock*, SCBlock* o) {
             // `other` leads alone into `b`; its move goes, so the phi
             // leads the merged block.
             o->Unlink(o->FirstInst());
             g.cfg().BuildDominators();
             ASSERT_TRUE(g.cfg().MergeWithSuccessor(o, true));
         },
         0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness g;
        std::vector<SCBlock*> blocks = g.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        SCBlock* other = blocks[1];
        SCBlock* b = blocks[2];
        b->Append(phi(g));
        b->Append(SCInst::Create(g.compiler(), 824));
        other->Append(SCInst::Create(g.compiler(), 824));
        const uint32_t gaining = g.cfg().blocksGainingPhis;
        // The ids are read first: a merge destroys `b`.
        const uint32_t bId = b->id, otherId = other->id;
        c.edit(g, b, other);
        EXPECT_EQ(g.cfg().phisById.At(bId), c.inB);
        EXPECT_EQ(g.cfg().phisById.At(otherId), c.inOther);
        EXPECT_EQ(g.cfg().blocksGainingPhis - gaining, c.gaining);
        EXPECT_EQ(g.cfg().Verify(), "");
    }
}

// A move between blocks keeps the books an unlink and an insert keep: the
// order and counts of both blocks, the branch edits noted, the EXEC writers,
// the owner and the removed flag, done both ways on twin graphs. The moved
// instruction stands among `from` then `after` and goes before the entry
// `at` of `to` (its last by default); `within` moves it in its own block,
// `at` counting in it.
TEST_F(SCBlockTest, AMoveKeepsTheBooksOfAnUnlinkAndAnInsert) {
    constexpr uint32_t kMove = 824, kJump = 364, kKill = 300;
    struct Case {
        const char* name;
        std::vector<uint32_t> from;
        uint32_t moved;
        bool execDst;
        std::vector<uint32_t> to;
        uint32_t flags = 0;
        std::vector<uint32_t> after = {};
        int at = -1;
        bool within = false;
    };
    const Case cases[] = {
        {"a move before a jump", {}, kMove, false, {kJump}},
        {"a move from after a jump", {kJump}, kMove, false, {kMove}},
        {"a jump", {kMove}, kJump, false, {kMove, kMove}},
        {"a block end before a jump", {}, kKill, false, {kJump}},
        {"an EXEC writer", {kMove}, kMove, true, {kJump}},
        {"an input definition", {}, SCCFG::kOpcodeInputDefinition, false, {kMove}},
        // The marks the exec clean-up's read count goes by follow the reader.
        {"a lane-mask reader", {}, kMove, false, {kJump}, SCInst::FlagMayReadLaneMask},
        {"a lane mask given in place", {}, kMove, false, {kJump}, SCInst::FlagGaveLaneMaskInPlace},
        // The fill moves the first of several, so its follower is relinked.
        {"the first of several", {}, kMove, false, {kJump}, 0, {kMove, kJump}},
        {"before the first of several", {}, kMove, false, {kMove, kJump}, 0, {}, 0},
        {"within a block, to the same place", {kMove}, kMove, false, {}, 0, {kJump}, 2, true},
        {"within a block, its last after a jump to the front", {kMove, kJump}, kMove, false, {}, 0, {}, 0, true},
        {"within a block, a jump to the front", {kMove}, kJump, false, {}, 0, {kMove}, 0, true},
        // The phi counts by block id follow the phi, and note a block that
        // held none coming to hold one.
        {"a phi into a block without one", {}, SCOpPhi, false, {kMove}, 0, {}, 0},
        {"a phi into a block with one", {SCOpPhi}, SCOpPhi, false, {SCOpPhi, kMove}, 0, {}, 1},
        {"a phi within its block", {SCOpPhi}, SCOpPhi, false, {}, 0, {kMove}, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint32_t>> books;
        for (bool moved : {false, true}) {
            IRTestHarness g;
            SCBlock* from = g.cfg().AppendNewBlock();
            SCBlock* to = g.cfg().AppendNewBlock();
            for (uint32_t op : c.from) from->Append(SCInst::Create(g.compiler(), op));
            SCInst* inst = SCInst::Create(g.compiler(), c.moved);
            if (c.execDst) inst->SetDst(0, OPERAND_EXEC, 0, 8);
            inst->flags |= c.flags;
            from->Append(inst);
            for (uint32_t op : c.after) from->Append(SCInst::Create(g.compiler(), op));
            if (c.within) to = from;
            for (uint32_t op : c.to) to->Append(SCInst::Create(g.compiler(), op));
            SCInst* before = to->LastInst();
            if (c.at >= 0) {
                before = to->FirstInst();
                for (int k = 0; k < c.at; ++k) before = before->NextInBlock();
            }
            const uint32_t edits = g.cfg().branchEdits, writers = g.cfg().execWritersLinked;
            if (moved) {
                SCBlock::MoveBefore(from, inst, to, before);
            } else {
                from->Unlink(inst);
                SCBlock::InsertBefore(to, before, inst);
            }
            std::vector<uint32_t> book = Opcodes(from);
            for (uint32_t op : Opcodes(to)) book.push_back(op);
            for (uint32_t n :
                 {from->instsLinked, from->controlInstsLinked, to->instsLinked, to->controlInstsLinked,
                  g.cfg().branchEdits - edits, g.cfg().execWritersLinked - writers, uint32_t{to->ExecWritten()},
                  uint32_t{inst->block == to}, inst->flags, uint32_t{to->LaneMaskRead()}, g.cfg().laneMasksGivenInPlace,
                  g.cfg().phisById.At(from->id), g.cfg().phisById.At(to->id), g.cfg().blocksGainingPhis})
                book.push_back(n);
            books.push_back(book);
            EXPECT_EQ(g.cfg().Verify(), "") << c.name << " " << moved;
        }
        EXPECT_EQ(books[0], books[1]) << c.name;
    }
}

// A link or unlink notes a branch edit exactly when the block's end changes
// as the layout edges read it, however cheaply the common case answers.
TEST_F(SCBlockTest, BranchEditsNoteChangesOfTheBlockEndOnly) {
    constexpr uint32_t kMove = 824, kJump = 364, kKill = 300, kScalarBranch = 375;
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        bool appendMove; // else the last instruction is unlinked
        bool noted;
    };
    const Case cases[] = {
        {"a move after a move", {kMove}, true, false},
        {"a move into an empty block", {}, true, false},
        {"a move after a jump", {kJump}, true, true},
        {"a move after a scalar branch", {kScalarBranch}, true, true},
        {"a move after a block end that is no branch", {kKill}, true, false},
        {"a move after a jump past a block end", {kKill, kJump}, true, true},
        {"a move out from after a jump", {kJump, kMove}, false, true},
        {"a move out from after a move", {kMove, kMove}, false, false},
        {"the only move out", {kMove}, false, false},
        {"a jump out", {kMove, kJump}, false, true},
    };
    for (const Case& c : cases) {
        SCBlock* b = h.cfg().AppendNewBlock();
        for (uint32_t op : c.before) b->Append(Make(op));
        const uint32_t edits = h.cfg().branchEdits;
        if (c.appendMove)
            b->Append(Make(kMove));
        else
            b->Unlink(b->LastInst());
        EXPECT_EQ(h.cfg().branchEdits != edits, c.noted) << c.name;
    }
}

// Every instruction with EXEC among its destinations is counted as it is
// linked, one destination or several.
TEST_F(SCBlockTest, ExecWritersAreCountedAsTheyAreLinked) {
    struct Case {
        const char* name;
        std::vector<uint32_t> dstKinds;
        bool counted;
    };
    const Case cases[] = {
        {"no destination", {}, false},
        {"one scalar destination", {OPERAND_SCALAR_REG}, false},
        {"EXEC alone", {OPERAND_EXEC}, true},
        {"EXEC second of two", {OPERAND_SCALAR_REG, OPERAND_EXEC}, true},
        {"EXEC first of two", {OPERAND_EXEC, OPERAND_VCC}, true},
        {"two without EXEC", {OPERAND_SCALAR_REG, OPERAND_VCC}, false},
    };
    for (const Case& c : cases) {
        SCBlock* b = h.cfg().AppendNewBlock();
        SCInst* inst = Make(824);
        for (uint32_t d = 0; d < c.dstKinds.size(); ++d) inst->SetDst(d, c.dstKinds[d], 0, 8);
        EXPECT_EQ(inst->HasExecDst(), c.counted) << c.name;
        const uint32_t writers = h.cfg().execWritersLinked;
        b->Append(inst);
        EXPECT_EQ(h.cfg().execWritersLinked - writers, c.counted ? 1u : 0u) << c.name;
        EXPECT_EQ(b->ExecWritten(), c.counted) << c.name;
    }
}

// An instruction given a lane mask temporary as a source is marked, and so
// is its block, whether the source came before the instruction went in or
// after; a source of another kind marks neither. A destination made a lane
// mask temporary in place is counted on the graph, in a block or once its
// instruction goes into one.
TEST_F(SCBlockTest, LaneMaskReadsAreMarkedHoweverTheyCome) {
    const struct {
        const char* name;
        uint32_t kind;
        bool linkedFirst;
        bool marked;
    } cases[] = {
        {"a lane mask given out of a block", OPERAND_LANE_MASK_TEMP, false, true},
        {"a lane mask given in a block", OPERAND_LANE_MASK_TEMP, true, true},
        {"a scalar pair", OPERAND_SCALAR_TEMP, true, false},
    };
    for (const auto& c : cases) {
        SCBlock* b = h.cfg().AppendNewBlock();
        SCInst* def = h.Add(b, h.Def(824, c.kind, 8));
        SCInst* reader = Make(824);
        if (c.linkedFirst) b->Append(reader);
        reader->SetSrcOperand(0, def->GetDst(0));
        if (!c.linkedFirst) b->Append(reader);
        EXPECT_EQ(reader->MayReadLaneMask(), c.marked) << c.name;
        EXPECT_EQ(b->LaneMaskRead(), c.marked) << c.name;
    }
    for (const bool inBlock : {true, false}) {
        SCBlock* b = h.cfg().AppendNewBlock();
        SCInst* def = Make(824);
        def->SetDst(0, OPERAND_SCALAR_TEMP, 3, 8);
        if (inBlock) b->Append(def);
        const uint32_t before = h.cfg().laneMasksGivenInPlace;
        def->SetDst(0, OPERAND_LANE_MASK_TEMP, 3, 8);
        def->SetDst(0, OPERAND_LANE_MASK_TEMP, 4, 8);
        if (!inBlock) {
            EXPECT_EQ(h.cfg().laneMasksGivenInPlace, before);
            b->Append(def);
        }
        EXPECT_EQ(h.cfg().laneMasksGivenInPlace - before, 1u) << inBlock;
    }
}

TEST_F(SCBlockTest, EdgeLists) {
    SCBlock* a = h.cfg().AppendNewBlock();
    SCBlock* b = h.cfg().AppendNewBlock();
    SCBlock* c = h.cfg().AppendNewBlock();
    SCBlock* d = h.cfg().AppendNewBlock();
    SCBlock::AddSuccessor(a, d);
    SCBlock::AddSuccessor(a, d);
    EXPECT_EQ(a->SuccessorCount(), 1u) << "one edge per pair";
    SCBlock::AddSuccessor(b, d);
    SCBlock::AddSuccessor(c, d);
    a->RemoveSuccessor(d);
    EXPECT_EQ(d->PredecessorIndex(b), 0) << "later predecessors move down";
    EXPECT_EQ(d->PredecessorIndex(c), 1);
    d->ReplacePredecessor(b, a);
    EXPECT_EQ(d->PredecessorIndex(a), 0) << "replacement keeps the position";
    d->SwapFirstPredecessors();
    EXPECT_EQ(d->Predecessor(0), c);
    EXPECT_EQ(a->GetSuccessorOrNull(5), nullptr);
    EXPECT_EQ(a->GetSuccessorOrNull(-1), nullptr);
    SCBlock::RedirectSuccessor(c, d, b);
    EXPECT_EQ(c->Successor(0), b);
    EXPECT_EQ(d->PredecessorIndex(c), -1);
    EXPECT_EQ(b->PredecessorIndex(c), 0);
}

TEST_F(SCBlockTest, SplitEdgeKeepsTheTreesValid) {
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    h.cfg().BuildDominators();
    b[1]->sourceLocation[0] = 7;
    SCBlock* mid = b[1]->SplitEdgeTo(b[2], true);
    EXPECT_EQ(mid->sourceLocation[0], 7);
    EXPECT_EQ(b[1]->NextBlock(), mid);
    EXPECT_EQ(b[1]->Successor(0), mid);
    EXPECT_EQ(b[2]->Predecessor(0), mid);
    EXPECT_EQ(mid->Idom(), b[1]);
    EXPECT_EQ(b[2]->Idom(), mid);
    EXPECT_EQ(b[1]->DomFirstChild(), mid);
    EXPECT_EQ(mid->DomFirstChild(), b[2]);
    EXPECT_EQ(mid->region, nullptr);
    EXPECT_EQ(h.cfg().Verify(), "");
}

// The tree links are the graph's, by block id: building the trees leaves
// every block object as it was, and the links a block reads stay its own
// while the graph makes thousands of blocks after them (the arrays grow);
// a block made later reads no links until a tree takes it in.
TEST_F(SCBlockTest, TreeLinksAreTheGraphsAndOutliveItsGrowth) {
    auto b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    h.cfg().BlockIndex();
    std::vector<std::vector<uintptr_t>> before;
    for (SCBlock* x : b) before.push_back(RecordFields(x));
    h.cfg().BuildDominators();
    for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(RecordFields(b[i]), before[i]) << "block " << i;
    auto links = [&] {
        std::vector<SCBlock*> all;
        for (SCBlock* x : b)
            for (SCBlock* l : {x->Idom(), x->DomFirstChild(), x->DomNextSibling(), x->Ipdom(), x->PdomFirstChild(),
                               x->PdomNextSibling()})
                all.push_back(l);
        return all;
    };
    ASSERT_EQ(b[3]->Idom(), b[0]);
    ASSERT_EQ(b[0]->Ipdom(), nullptr);
    auto* post = ir::NewInArena<SCPostDominator>(ir::PassArena(h.compiler()), h.cfg());
    post->Compute(false);
    ASSERT_EQ(b[0]->Ipdom(), b[3]);
    const std::vector<SCBlock*> built = links();

    SCBlock* last = nullptr;
    for (int i = 0; i < 5000; ++i) last = h.cfg().AppendNewBlock();
    EXPECT_EQ(links(), built);
    EXPECT_EQ(last->Idom(), nullptr);
    EXPECT_EQ(last->DomFirstChild(), nullptr);
    EXPECT_EQ(last->Ipdom(), nullptr);
    EXPECT_EQ(last->AltIdom(), nullptr);
    SCBlock::SetIdom(b[3], last);
    EXPECT_EQ(b[3]->DomFirstChild(), last);
    EXPECT_EQ(last->Idom(), b[3]);
}

TEST_F(SCBlockTest, RegionQueriesOfALoop) {
    // entry, header, body, break block, latch, loop exit, function exit
    auto b = h.Graph(7, {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}, {4, 1}, {5, 6}});
    Arena& arena = ir::InstArena(h.compiler());
    auto* loop = ir::NewInArena<WhileLoop>(arena, b[1], b[5], b[4], 1);
    loop->parent = b[0]->region;
    for (int i : {1, 4, 5}) b[i]->region = loop;
    auto* brk = ir::NewInArena<IfWithBreak>(arena, b[2], b[4]);
    brk->parent = loop;
    b[2]->region = brk;
    b[3]->region = brk;
    EXPECT_TRUE(b[1]->IsLoopHeader());
    EXPECT_TRUE(b[4]->IsLoopLatch());
    EXPECT_TRUE(b[2]->IsIfHeader());
    EXPECT_TRUE(b[2]->HasLoopLatchSuccessor());
    EXPECT_TRUE(b[3]->IsLoopBreakSource());
    EXPECT_FALSE(b[2]->IsLoopBreakSource()) << "its predecessor is the loop header";
    EXPECT_TRUE(b[0]->IsMainFuncEntry());
    EXPECT_TRUE(b[6]->IsFuncExit());
    EXPECT_EQ(brk->LoopDepth(), 1);
    EXPECT_EQ(loop->LoopDepth(), 1);
    EXPECT_EQ(b[0]->region->LoopDepth(), 0);
    EXPECT_FALSE(brk->IsSESE());
    EXPECT_TRUE(loop->IsSESE());
    EXPECT_EQ(loop->CountBreakEdges(), 1);
    h.cfg().BuildDominators();
    EXPECT_TRUE(b[5]->DominatesFuncExit());
    EXPECT_FALSE(b[4]->DominatesFuncExit());
    EXPECT_EQ(b[4]->EnclosingConstructHeader(), b[2]);
    EXPECT_EQ(b[6]->EnclosingConstructHeader(), nullptr) << "the loop is closed before the exit";
}

// The arms of an if: the else entry is its header's second successor, the
// join closes the region; the then arm and blocks outside are neither.
TEST_F(SCBlockTest, RegionQueriesOfAnIf) {
    // entry, header, then, else, join, exit
    auto b = h.Graph(6, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}});
    Arena& arena = ir::InstArena(h.compiler());
    auto* ifRegion = ir::NewInArena<IfThenElse>(arena, b[1], b[4]);
    ifRegion->parent = b[0]->region;
    for (int i : {1, 2, 3, 4}) b[i]->region = ifRegion;
    EXPECT_TRUE(b[1]->IsIfHeader());
    EXPECT_EQ(b[1]->IfHeaderSecondSuccessor(), b[3]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[i]->IsIfElseEntry(), i == 3) << "B" << i;
        EXPECT_EQ(b[i]->IsIfSecondArm(), i == 3) << "B" << i;
        EXPECT_EQ(b[i]->IsIfJoinBlock(), i == 4) << "B" << i;
    }
}

TEST_F(SCBlockTest, NestedLoopDepth) {
    auto b = h.Graph(3, {{0, 1}, {1, 2}});
    auto* outer = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[1], b[1], b[1], 1);
    auto* cond = ir::NewInArena<IfThenElse>(ir::InstArena(h.compiler()), b[1], b[1]);
    auto* inner = ir::NewInArena<WhileLoop>(ir::InstArena(h.compiler()), b[1], b[1], b[1], 2);
    cond->parent = outer;
    inner->parent = cond;
    auto* innerIf = ir::NewInArena<IfThenElse>(ir::InstArena(h.compiler()), b[1], b[1]);
    innerIf->parent = inner;
    EXPECT_EQ(cond->LoopDepth(), 1);
    EXPECT_EQ(innerIf->LoopDepth(), 2);
}

TEST_F(SCBlockTest, RegionClones) {
    auto b = h.Graph(4, {{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}});
    Arena& arena = ir::InstArena(h.compiler());
    auto* table = ir::NewInArena<JumpTableRegion>(arena, &arena, b[0], b[3]);
    table->SetCaseValue(0, 10);
    table->SetCaseValue(1, 20);
    table->SetCaseValue(2, 30);
    PointerHashMap map(&ir::PassArena(h.compiler()));
    SCBlock* h0 = h.cfg().AppendNewBlock();
    SCBlock* j0 = h.cfg().AppendNewBlock();
    map.Insert(b[0], h0);
    map.Insert(b[3], j0);
    auto* copy = static_cast<JumpTableRegion*>(table->Clone(map));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->header, h0);
    EXPECT_EQ(h0->region, copy);
    EXPECT_EQ(copy->GetCaseValue(2), 30);
    EXPECT_EQ(table->FindClone(map), copy);
    EXPECT_EQ(b[0]->region->Clone(map), nullptr) << "functions are never copied";
    auto* lone = ir::NewInArena<IfThenElse>(arena, b[1], b[2]);
    EXPECT_EQ(lone->FindClone(map), nullptr);
}

} // namespace

namespace {

size_t OffsetIn(const SCBlock* block, const void* field) {
    return static_cast<size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(block));
}

// The fields the walks of the block list read lie together at the front of
// the record, the edges of a block with two or fewer on a list among them,
// and every field a few passes read lies behind them.
TEST_F(SCBlockTest, TheWalksFieldsLeadTheRecord) {
    auto b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    for (auto [from, to] : {std::pair{0, 1}, {0, 2}, {1, 3}, {2, 3}}) SCBlock::AddAltSuccessor(b[from], b[to]);
    const SCBlock* join = b[3];
    const SCBlock* header = b[0];
    ASSERT_EQ(header->SuccessorCount(), 2u);
    ASSERT_EQ(join->PredecessorCount(), 2u);
    ASSERT_EQ(header->AltSuccessorCount(), 2u);
    ASSERT_EQ(join->AltPredecessorCount(), 2u);
    const SCBlock* x = join;
    const void* walkFields[] = {
        &x->prev,          &x->next,          &x->id,          &x->visitStamp,         &x->instHead.next,
        &x->instTail.prev, &x->instTail.next, &x->instsLinked, &x->controlInstsLinked, &x->region};
    size_t walkEnd = 0;
    for (const void* f : walkFields) walkEnd = std::max(walkEnd, OffsetIn(x, f) + sizeof(void*));
    for (const SCBlock* y : {header, join})
        for (const SCEdgeList* list : {&y->successors, &y->predecessors, &y->altSuccessors, &y->altPredecessors}) {
            walkEnd = std::max(walkEnd, OffsetIn(y, list) + sizeof(SCEdgeList));
            for (uint32_t i = 0; i < list->Size(); ++i)
                EXPECT_LT(OffsetIn(y, &list->Data()[i]), OffsetIn(y, list) + sizeof(SCEdgeList))
                    << "a list of two keeps its edges inside it";
        }
    // 192 of the record's 232 bytes: the sentinels, the instruction
    // counts, the links and the four lists of two edges, the region behind
    // them.
    EXPECT_LE(walkEnd, 192u);
    for (const void* f : {static_cast<const void*>(&x->cfg), static_cast<const void*>(&x->passData),
                          static_cast<const void*>(&x->funcRegion), static_cast<const void*>(&x->sourceLocation),
                          static_cast<const void*>(&x->flags)})
        EXPECT_GE(OffsetIn(x, f), walkEnd - sizeof(void*));
    EXPECT_EQ(sizeof(SCEdgeList), 3 * sizeof(void*)) << "two edges, the count and two bytes of state";
}

// One block's four lists grown past their room, edited and shrunk again
// must keep each other, and the fields around them, whole: every list is
// checked against a model after each edit.
TEST_F(SCBlockTest, EdgeEditsLeaveThePackedListsWhole) {
    // Two edges fit inside a list, three grow out of it.
    for (uint32_t count : {2u, 3u, 40u}) {
        IRTestHarness g;
        SCCFG& cfg = g.cfg();
        SCBlock* hub = cfg.AppendNewBlock();
        std::vector<SCBlock*> out, in, altOut, altIn;
        for (uint32_t i = 0; i < count; ++i) {
            out.push_back(cfg.AppendNewBlock());
            in.push_back(cfg.AppendNewBlock());
        }
        hub->region = reinterpret_cast<CFRegion*>(uintptr_t{0x5A5A5A50});
        hub->passData = reinterpret_cast<void*>(uintptr_t{0xA5A5A5A0});
        hub->visitStamp = 0x7FFFFFFF;
        hub->sourceLocation[0] = -7;
        hub->flags = 0x80000001u;
        const uint32_t id = hub->id;
        auto check = [&](const char* step) {
            auto listed = [](const SCEdgeList& l) { return std::vector<SCBlock*>(l.begin(), l.end()); };
            EXPECT_EQ(listed(hub->successors), out) << step << " " << count;
            EXPECT_EQ(listed(hub->predecessors), in) << step << " " << count;
            EXPECT_EQ(listed(hub->altSuccessors), altOut) << step << " " << count;
            EXPECT_EQ(listed(hub->altPredecessors), altIn) << step << " " << count;
            EXPECT_EQ(hub->id, id) << step;
            EXPECT_EQ(hub->visitStamp, 0x7FFFFFFFu) << step;
            EXPECT_EQ(hub->region, reinterpret_cast<CFRegion*>(uintptr_t{0x5A5A5A50})) << step;
            EXPECT_EQ(hub->passData, reinterpret_cast<void*>(uintptr_t{0xA5A5A5A0})) << step;
            EXPECT_EQ(hub->sourceLocation[0], -7) << step;
            EXPECT_EQ(hub->sourceLocation[1], -1) << step;
            EXPECT_EQ(hub->flags, 0x80000001u) << step;
            EXPECT_EQ(hub->cfg, &cfg) << step;
            EXPECT_TRUE(hub->IsEmpty()) << step;
        };
        // Interleaved, so each list grows while the others hold edges.
        for (uint32_t i = 0; i < count; ++i) {
            SCBlock::AddSuccessor(hub, out[i]);
            SCBlock::AddSuccessor(in[i], hub);
            SCBlock::AddAltSuccessor(hub, in[i]);
            altOut.push_back(in[i]);
            SCBlock::AddAltSuccessor(out[i], hub);
            altIn.push_back(out[i]);
        }
        check("grown");
        EXPECT_EQ(hub->successors.Capacity() > 2, count > 2);
        SCBlock* secondOut = out[1];
        hub->RemoveSuccessor(out[0]);
        out.erase(out.begin());
        in[0]->RemoveSuccessor(hub);
        in.erase(in.begin());
        secondOut->RemoveAltSuccessor(hub);
        altIn.erase(altIn.begin() + 1);
        check("removed");
        EXPECT_EQ(secondOut->AltSuccessorCount(), 0u);
        SCBlock* fresh = cfg.AppendNewBlock();
        hub->ReplaceSuccessor(out.back(), fresh);
        out.back() = fresh;
        hub->ReplacePredecessor(in.back(), fresh);
        in.back() = fresh;
        hub->ReplaceAltPredecessor(altIn.back(), fresh);
        altIn.back() = fresh;
        check("replaced");
        SCBlock::AddSuccessor(hub, in.back());
        out.push_back(in.back());
        check("grown again");
    }
}

} // namespace
