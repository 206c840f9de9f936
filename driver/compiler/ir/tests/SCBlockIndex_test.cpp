#include "DominatorBase.h"
#include "IRTestHarness.h"
#include "RandomGraph.h"
#include "SCBlockIndex.h"

#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace sc;

namespace {

std::vector<uint32_t> IndexedEdges(const SCBlockIndex& index, SCBlockIndex::EdgeList list, const SCBlock* b) {
    const uint32_t* edges = index.Edges(list, b->id);
    return std::vector<uint32_t>(edges, edges + index.EdgeCount(list, b->id));
}

std::vector<uint32_t> ListedEdges(const SCEdgeList& list) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < list.Size(); ++i) ids.push_back(list.Data()[i]->id);
    return ids;
}

void ExpectMirrors(SCCFG& cfg, const char* step) {
    const SCBlockIndex& index = cfg.BlockIndex();
    EXPECT_EQ(index.Mismatch(cfg), "") << step;
    EXPECT_EQ(cfg.Verify(), "") << step;
    uint32_t listed = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock(), ++listed) {
        ASSERT_EQ(index.BlockById(b->id), b) << step;
        EXPECT_EQ(IndexedEdges(index, SCBlockIndex::kSuccessors, b), ListedEdges(b->successors)) << step;
        EXPECT_EQ(IndexedEdges(index, SCBlockIndex::kPredecessors, b), ListedEdges(b->predecessors)) << step;
        EXPECT_EQ(IndexedEdges(index, SCBlockIndex::kAltSuccessors, b), ListedEdges(b->altSuccessors)) << step;
        EXPECT_EQ(IndexedEdges(index, SCBlockIndex::kAltPredecessors, b), ListedEdges(b->altPredecessors)) << step;
    }
    uint32_t indexed = 0;
    for (uint32_t id = 0; id < index.IdCount(); ++id)
        if (index.BlockById(id) != nullptr) ++indexed;
    EXPECT_EQ(indexed, listed) << step;
    EXPECT_TRUE(index.Complete()) << step;
}

// Every kind of edit the graph offers makes the index again before its next
// use: edges added, removed, replaced and redirected, an edge split, blocks
// made, moved and taken out of the list, alternate edges.
TEST(SCBlockIndexTest, FollowsEveryEditOfTheEdgesAndTheBlockList) {
    IRTestHarness h;
    SCCFG& cfg = h.cfg();
    std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}});
    ExpectMirrors(cfg, "built");
    const struct {
        const char* name;
        void (*edit)(SCCFG&, std::vector<SCBlock*>&);
    } kEdits[] = {
        {"add", [](SCCFG&, std::vector<SCBlock*>& v) { SCBlock::AddSuccessor(v[1], v[2]); }},
        {"remove", [](SCCFG&, std::vector<SCBlock*>& v) { v[1]->RemoveSuccessor(v[2]); }},
        {"alternate add", [](SCCFG&, std::vector<SCBlock*>& v) { SCBlock::AddAltSuccessor(v[0], v[3]); }},
        {"alternate remove", [](SCCFG&, std::vector<SCBlock*>& v) { v[0]->RemoveAltSuccessor(v[3]); }},
        {"swap predecessors", [](SCCFG&, std::vector<SCBlock*>& v) { v[3]->SwapFirstPredecessors(); }},
        {"split", [](SCCFG&, std::vector<SCBlock*>& v) { v.push_back(v[0]->SplitEdgeTo(v[2], true)); }},
        {"redirect predecessor",
         [](SCCFG&, std::vector<SCBlock*>& v) { SCBlock::RedirectPredecessor(v[3], v[1], v[0]); }},
        {"redirect successor", [](SCCFG&, std::vector<SCBlock*>& v) { SCBlock::RedirectSuccessor(v[0], v[3], v[1]); }},
        {"new block", [](SCCFG& g, std::vector<SCBlock*>& v) { v.push_back(g.NewBlockAfter(v[1])); }},
        {"move", [](SCCFG& g, std::vector<SCBlock*>& v) { g.MoveBlockBefore(v.back(), v[0]); }},
        {"take out", [](SCCFG& g, std::vector<SCBlock*>& v) { g.RemoveBlock(v.back()); }},
    };
    for (const auto& e : kEdits) {
        e.edit(cfg, b);
        ExpectMirrors(cfg, e.name);
    }
}

// An edit that goes around the graph's editing calls is what the index
// cannot see: the graph's check names it.
TEST(SCBlockIndexTest, AnUnnotedEditIsCaughtByTheGraphCheck) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {1, 2}});
    h.cfg().BlockIndex();
    b[0]->successors.PushBack(b[2]);
    b[2]->predecessors.PushBack(b[0]);
    EXPECT_NE(h.cfg().Verify().find("changed unnoted"), std::string::npos) << h.cfg().Verify();
}

// A tree computed as the numbering walk over the blocks' lists and the
// LinkIdom calls in number order would: DominatorBase's own, for comparison.
template <typename Tree> class ListWalk : public Tree {
public:
    using Tree::Tree;
    void NumberBlocksDFS() override { DominatorBase<SCBlock>::NumberBlocksDFS(); }
    void LinkTree(bool flag) override { DominatorBase<SCBlock>::LinkTree(flag); }
};

struct TreeResult {
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> postOrder;
    std::vector<int64_t> links;
};

template <typename Tree> TreeResult Compute(IRTestHarness& h, const std::vector<SCBlock*>& blocks) {
    for (SCBlock* b : blocks) {
        b->Idom() = b->DomFirstChild() = b->DomNextSibling() = nullptr;
        b->Ipdom() = b->PdomFirstChild() = b->PdomNextSibling() = nullptr;
        b->AltIdom() = b->AltDomFirstChild() = b->AltDomNextSibling() = nullptr;
    }
    auto* tree = ir::NewInArena<Tree>(ir::PassArena(h.compiler()), h.cfg(), true);
    tree->Compute(false);
    TreeResult r;
    for (SCBlock* b : blocks) r.numbers.push_back(tree->GetNumber(b));
    for (int32_t i = 1; i <= tree->NumberedCount(); ++i) r.postOrder.push_back(tree->PostOrderBlocks()[i]->id);
    auto id = [](const SCBlock* b) { return b == nullptr ? int64_t{-1} : int64_t{b->id}; };
    for (SCBlock* b : blocks)
        for (const SCBlock* link : {b->Idom(), b->DomFirstChild(), b->DomNextSibling(), b->Ipdom(), b->PdomFirstChild(),
                                    b->PdomNextSibling(), b->AltIdom(), b->AltDomFirstChild(), b->AltDomNextSibling()})
            r.links.push_back(id(link));
    return r;
}

template <typename Tree>
void ExpectSameAsListWalk(IRTestHarness& h, const std::vector<SCBlock*>& blocks, const std::string& what) {
    const TreeResult dense = Compute<Tree>(h, blocks);
    const TreeResult listed = Compute<ListWalk<Tree>>(h, blocks);
    EXPECT_EQ(dense.numbers, listed.numbers) << what;
    EXPECT_EQ(dense.postOrder, listed.postOrder) << what;
    EXPECT_EQ(dense.links, listed.links) << what;
}

// The three trees over the index give every block the number, post-order
// place, parent and place among its siblings that the walk over the lists
// gives: random graphs of one function, with alternate edges, and a second
// function that the first one's blocks reach.
TEST(SCBlockIndexTest, TreesOverTheIndexMatchTheWalkOverTheLists) {
    for (uint32_t seed : {2u, 5u, 19u}) {
        const size_t n = 120;
        const uint32_t reach = seed == 19u ? 2u : 0u;
        const auto edges = RandomReachableGraph(seed, {n, reach, n / 2, true});
        IRTestHarness h;
        std::vector<SCBlock*> blocks = h.Graph(n, edges);
        for (auto [from, to] : RandomReachableGraph(seed + 100, {n, 0, n / 4, false}))
            SCBlock::AddAltSuccessor(blocks[static_cast<size_t>(from)], blocks[static_cast<size_t>(to)]);
        std::vector<SCBlock*> second;
        for (int i = 0; i < 3; ++i) second.push_back(h.cfg().AppendNewBlock());
        SCBlock::AddSuccessor(second[0], second[1]);
        SCBlock::AddSuccessor(second[1], second[2]);
        h.cfg().AddFunction(second[0], second[2]);
        SCBlock::AddSuccessor(blocks[n / 2], second[1]);
        // One graph loops back to its own entry: the walk meets the root
        // again and keeps its number.
        if (seed == 19u) SCBlock::AddSuccessor(blocks[n / 3], blocks[0]);
        std::vector<SCBlock*> all = blocks;
        all.insert(all.end(), second.begin(), second.end());
        const std::string what = "seed " + std::to_string(seed);
        ExpectSameAsListWalk<SCDominator>(h, all, what + " dominators");
        ExpectSameAsListWalk<SCPostDominator>(h, all, what + " post-dominators");
        ExpectSameAsListWalk<SCDominatorSeq>(h, all, what + " alternate dominators");
    }
}

// BuildDominators has every listed block's links replaced in the walk that
// links the tree: stale links of reached and unreached blocks are gone, and
// the tree is the one the calls give over cleared links. The same holds when
// the index is incomplete and the calls link the tree.
TEST(SCBlockIndexTest, BuildDominatorsReplacesStaleLinks) {
    for (const bool complete : {true, false}) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(6, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 3}, {3, 5}});
        SCBlock* off = h.cfg().AppendNewBlock();
        if (!complete) {
            SCBlock::AddSuccessor(b[4], off);
            h.cfg().RemoveBlock(off);
        }
        for (SCBlock* x : b) x->Idom() = x->DomFirstChild() = x->DomNextSibling() = b[4];
        h.cfg().BuildDominators();
        EXPECT_EQ(h.cfg().BlockIndex().Complete(), complete);
        const TreeResult built = Compute<ListWalk<SCDominator>>(h, b);
        std::vector<int64_t> links;
        h.cfg().BuildDominators();
        for (SCBlock* x : b)
            for (const SCBlock* link : {x->Idom(), x->DomFirstChild(), x->DomNextSibling()})
                links.push_back(link == nullptr ? -1 : int64_t{link->id});
        std::vector<int64_t> expected;
        for (size_t i = 0; i < built.links.size(); i += 9)
            expected.insert(expected.end(), built.links.begin() + static_cast<long>(i),
                            built.links.begin() + static_cast<long>(i) + 3);
        EXPECT_EQ(links, expected) << (complete ? "complete" : "incomplete");
        EXPECT_EQ(b[4]->Idom(), nullptr) << "block 4 is not reached";
        EXPECT_EQ(b[4]->DomFirstChild(), nullptr);
        EXPECT_EQ(b[3]->Idom(), b[0]);
    }
}

// An edge to a block taken out of the list leaves the index incomplete, and
// the trees then walk the lists: the same tree either way.
TEST(SCBlockIndexTest, AnEdgeToAnUnlistedBlockTakesTheListWalk) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 3}, {0, 2}, {2, 3}});
    h.cfg().RemoveBlock(b[2]);
    EXPECT_FALSE(h.cfg().BlockIndex().Complete());
    ExpectSameAsListWalk<SCDominator>(h, b, "dominators");
    EXPECT_EQ(b[2]->Idom(), b[0]);
    EXPECT_EQ(b[3]->Idom(), b[0]);
}

// Two functions of three blocks, 0-1-2 and 3-4-5, and one edge between
// them that a case adds.
struct TwoFunctions {
    IRTestHarness h;
    std::vector<SCBlock*> b;
    TwoFunctions() {
        b = h.Graph(3, {{0, 1}, {1, 2}});
        for (int i = 0; i < 3; ++i) b.push_back(h.cfg().AppendNewBlock());
        SCBlock::AddSuccessor(b[3], b[4]);
        SCBlock::AddSuccessor(b[4], b[5]);
        h.cfg().AddFunction(b[3], b[5]);
    }
};

// How a computation in a child process ended: 0 for a tree linked, the
// error code plus ten times the error value (a block id) for a compile
// failed, 255 for anything else; -1 when it was still running at the bound.
template <typename Tree> int OutcomeWithinBound(TwoFunctions& f) {
    const pid_t child = fork();
    if (child == 0) {
        int outcome = 255;
        try {
            ir::NewInArena<Tree>(ir::PassArena(f.h.compiler()), f.h.cfg())->Compute(false);
            outcome = 0;
        } catch (const CompilerUnwind&) {
            outcome = f.h.compiler().ErrorCode() + 10 * f.h.compiler().ErrorValue();
        }
        _exit(outcome < 0 || outcome > 254 ? 255 : outcome);
    }
    int status = 0;
    const bool ended = valtor::test::WaitFor(2000, [&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A function entry that an earlier function's blocks reach is numbered in
// that function's tree before its own turn comes: the computation stops
// with an internal error naming the entry, over the index and over the
// lists, for each of the three trees. An earlier function's entry reached
// from a later function keeps its number and the tree is linked.
TEST(SCBlockIndexTest, AnEntryReachedFromAnEarlierFunctionFailsTheCompile) {
    const struct {
        const char* name;
        void (*edit)(std::vector<SCBlock*>&);
        int (*compute)(TwoFunctions&);
        int outcome;
    } kCases[] = {
        {"dominators", [](std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[1], b[3]); },
         OutcomeWithinBound<SCDominator>, CompileSession::kErrorGeneric + 30},
        {"dominators over the lists", [](std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[1], b[3]); },
         OutcomeWithinBound<ListWalk<SCDominator>>, CompileSession::kErrorGeneric + 30},
        {"post-dominators", [](std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[5], b[1]); },
         OutcomeWithinBound<SCPostDominator>, CompileSession::kErrorGeneric + 50},
        {"post-dominators over the lists", [](std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[5], b[1]); },
         OutcomeWithinBound<ListWalk<SCPostDominator>>, CompileSession::kErrorGeneric + 50},
        {"alternate dominators",
         [](std::vector<SCBlock*>& b) {
             SCBlock::AddAltSuccessor(b[0], b[1]);
             SCBlock::AddAltSuccessor(b[1], b[3]);
         },
         OutcomeWithinBound<SCDominatorSeq>, CompileSession::kErrorGeneric + 30},
        {"earlier entry", [](std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[4], b[0]); },
         OutcomeWithinBound<SCDominator>, 0},
        {"earlier entry over the lists", [](std::vector<SCBlock*>& b) { SCBlock::AddSuccessor(b[4], b[0]); },
         OutcomeWithinBound<ListWalk<SCDominator>>, 0},
    };
    for (const auto& c : kCases) {
        TwoFunctions f;
        c.edit(f.b);
        EXPECT_EQ(c.compute(f), c.outcome) << c.name;
    }
}

} // namespace
