/*
 * Runs the component walk of SCC_BASE over small graphs and checks which components it reports, in
 * what order and with which indices. BlockWalker follows block successors: Run clears the numbers,
 * VisitAll starts a search at each block still numbered 0, and ProcessSCC copies the finished
 * component out of curSCC as block ids. Walk builds the graph and its walker and turns those ids
 * back into graph indices, which the random test compares with ReferenceComponents. InstWalker
 * follows operands to their definitions instead and records the calls of AddToSCC. The last test
 * stands apart and checks the visit marks of the control flow graph.
 */
#include "SCCBase.h"

#include "IRTestHarness.h"
#include "RandomGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace sc;

namespace {

// A walker over successor edges that records every component as reported.
class BlockWalker : public SCC_BASE<SCBlock> {
public:
    BlockWalker(Compiler* compiler, Arena* arena, std::vector<SCBlock*> blocks)
        : SCC_BASE<SCBlock>(compiler, arena), blocks_(std::move(blocks)) {}

    void Run() override {
        ResetNumbers();
        VisitAll();
    }
    void ProcessSCC() override {
        std::vector<uint32_t> members;
        for (SCBlock* b : curSCC) members.push_back(b->id);
        reported.push_back(members);
        // The header stored here is the first member of the list, not the root of the search,
        // which comes last.
        for (SCBlock* b : curSCC) sccHeader[b->id] = curSCC.At(0);
        // Asked while curSCC still holds the component, so the answer must be true for each
        // member; the random test asserts that over all recorded answers.
        for (SCBlock* b : curSCC) currentSeen.push_back(IsInCurrentSCC(b));
    }
    bool FollowEdge(SCBlock*, int) override { return true; }
    void VisitAll() override {
        for (SCBlock* b : blocks_)
            if (dfsNum[b->id] == 0) Visit(b);
    }
    void Reserved() override {}
    // A block without successors gives -1, so there is no valid index to ask GetSucc for.
    int LastSuccIndex(SCBlock* b) override { return static_cast<int>(b->SuccessorCount()) - 1; }
    SCBlock* GetSucc(SCBlock* b, int i) override { return b->Successor(static_cast<uint32_t>(i)); }
    // Number 0 marks a block as unvisited, so clearing dfsNum lets a search start anywhere again.
    // sccCount restarts one above the block count, 3 for two blocks. The recorded components stay,
    // so counts add up over several searches.
    void ResetNumbers() override {
        dfsNum.Clear();
        sccCount = static_cast<int32_t>(blocks_.size()) + 1;
    }
    int32_t Number(SCBlock* b) { return dfsNum[b->id]; }

    std::vector<std::vector<uint32_t>> reported;
    std::vector<bool> currentSeen;

private:
    std::vector<SCBlock*> blocks_;
};

// Reference: two sets are one component when each reaches the other.
std::vector<std::set<int>> ReferenceComponents(size_t n, const std::vector<std::pair<int, int>>& edges) {
    std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
    // A block reaches itself even without an edge; otherwise a block on no cycle would belong to
    // no component.
    for (size_t i = 0; i < n; ++i) reach[i][i] = true;
    for (auto [a, b] : edges) reach[a][b] = true;
    // Transitive closure: the middle block k must be the outermost loop, so that paths through
    // blocks below k are already known when k joins them.
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            if (reach[i][k])
                for (size_t j = 0; j < n; ++j)
                    if (reach[k][j]) reach[i][j] = true;
    std::vector<std::set<int>> out;
    std::vector<bool> done(n, false);
    // Components come out by their lowest block, not in the walker's order, so the test looks each
    // one up instead of comparing the lists position by position.
    for (size_t i = 0; i < n; ++i) {
        if (done[i]) continue;
        std::set<int> c;
        for (size_t j = 0; j < n; ++j)
            if (reach[i][j] && reach[j][i]) c.insert(static_cast<int>(j)), done[j] = true;
        out.push_back(c);
    }
    return out;
}

// Owns the graph and the walker over it. The destructor body deletes the walker before the member
// ir, and with it the arena's owner, is destroyed. Copying is disabled because two copies would
// delete one walker twice.
struct Walk {
    IRTestHarness ir;
    std::vector<SCBlock*> blocks;
    BlockWalker* walker = nullptr;

    Walk(size_t n, const std::vector<std::pair<int, int>>& edges) {
        blocks = ir.Graph(n, edges);
        Arena* arena = ir.compiler().EnsureArena(CompilerBase::kArenaScratch);
        walker = new (arena->AllocObject(sizeof(BlockWalker))) BlockWalker(&ir.compiler(), arena, blocks);
    }
    // The arena runs no destructors; the walker's vectors are on the heap.
    ~Walk() { Arena::Delete(walker); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // Component members by graph index, in reporting order.
    std::vector<std::set<int>> Components() const {
        // Block ids need not equal graph indices, so the ids are mapped back; at() throws for an
        // id outside the graph.
        std::map<uint32_t, int> index;
        for (size_t i = 0; i < blocks.size(); ++i) index[blocks[i]->id] = static_cast<int>(i);
        std::vector<std::set<int>> out;
        for (const auto& c : walker->reported) {
            std::set<int> s;
            for (uint32_t id : c) s.insert(index.at(id));
            out.push_back(s);
        }
        return out;
    }
};

// On random graphs with loops, self-edges and blocks no edge reaches: the
// components are those of mutual reachability, each reported once, and
// every edge between components leads to one reported earlier.
TEST(SCCBaseTest, RandomGraphsMatchReachabilityAndReportInReverseTopologicalOrder) {
    // Shapes follow from the seed alone, so a failing seed can be rerun: 2 to 24 blocks and 0 to
    // 10 extra edges. Seed 1 gives 3 blocks, 1 extra edge and 1 unreachable block, 4 blocks in
    // all.
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        RandomGraphShape shape;
        shape.blocks = 2 + seed % 23;
        shape.reach = seed % 3;
        shape.extraEdges = seed % 11;
        std::vector<std::pair<int, int>> edges = RandomReachableGraph(seed, shape);
        // Blocks beyond the reachable ones: only they lead into the graph.
        size_t unreachable = seed % 3;
        size_t n = shape.blocks + unreachable;
        // With seed 1 the added block 3 gets the edge to block (1 + 0) % 3 = 1. The walk must
        // start a search of its own there and find block 1 already finished.
        for (size_t u = 0; u < unreachable; ++u)
            edges.push_back({static_cast<int>(shape.blocks + u), static_cast<int>((seed + u) % shape.blocks)});

        Walk walk(n, edges);
        walk.walker->Run();
        std::vector<std::set<int>> got = walk.Components();
        std::vector<std::set<int>> expected = ReferenceComponents(n, edges);
        ASSERT_EQ(got.size(), expected.size()) << "seed " << seed;
        std::map<int, size_t> position;
        for (size_t i = 0; i < got.size(); ++i)
            for (int b : got[i]) {
                ASSERT_EQ(position.count(b), 0u) << "seed " << seed << " block " << b << " reported twice";
                position[b] = i;
            }
        // With equal counts and no block reported twice, finding each expected component among the
        // reported ones makes the two partitions equal.
        for (const std::set<int>& c : expected)
            ASSERT_NE(std::find(got.begin(), got.end(), c), got.end()) << "seed " << seed;
        // Equal positions are allowed for edges inside one component; an edge that leaves its
        // component must lead to a smaller position.
        for (auto [a, b] : edges) ASSERT_LE(position[b], position[a]) << "seed " << seed << " edge " << a << "->" << b;
        for (bool seen : walk.walker->currentSeen) ASSERT_TRUE(seen) << "seed " << seed;
    }
}

TEST(SCCBaseTest, SmallShapes) {
    {
        SCOPED_TRACE("cycle of three: one component, the root last");
        Walk walk(3, {{0, 1}, {1, 2}, {2, 0}});
        walk.walker->Run();
        ASSERT_EQ(walk.walker->reported.size(), 1u);
        EXPECT_EQ(walk.walker->reported[0].size(), 3u);
        // The search starts at block 0, since VisitAll goes through the blocks in graph order.
        EXPECT_EQ(walk.walker->reported[0].back(), walk.blocks[0]->id);
    }
    {
        SCOPED_TRACE("self edge and an edge into a finished component");
        Walk walk(3, {{0, 0}, {0, 1}, {0, 2}, {2, 1}});
        walk.walker->Run();
        std::vector<std::set<int>> got = walk.Components();
        ASSERT_EQ(got.size(), 3u);
        // The order does not depend on which successor of block 0 is taken first: block 2 itself
        // leads to 1, so 1 finishes before 2, and 2 before 0.
        EXPECT_EQ(got[0], std::set<int>({1}));
        EXPECT_EQ(got[1], std::set<int>({2}));
        EXPECT_EQ(got[2], std::set<int>({0}));
    }
    {
        SCOPED_TRACE("a second search from a numbered block reports nothing");
        Walk walk(2, {{0, 1}});
        walk.walker->Run();
        size_t before = walk.walker->reported.size();
        int32_t number = walk.walker->Number(walk.blocks[1]);
        // For two blocks sccCount starts at 3, and a finished block's number lies above that.
        EXPECT_GT(number, 3);
        // Visit needs an unvisited root: searching again means resetting.
        walk.walker->ResetNumbers();
        walk.walker->Visit(walk.blocks[1]);
        EXPECT_EQ(walk.walker->reported.size(), before + 1);
        // Block 1 keeps its number from the search just made, so this starts at block 0 alone and
        // adds one component, not two.
        walk.walker->VisitAll();
        EXPECT_EQ(walk.walker->reported.size(), before + 2);
    }
}

// Over use-to-definition edges: a member's index among the component and
// the component's size reach AddToSCC, the root last.
class InstWalker : public SCC_BASE<SCInst> {
public:
    using SCC_BASE<SCInst>::SCC_BASE;
    void Run() override {}
    void ProcessSCC() override { ++components; }
    bool FollowEdge(SCInst*, int) override { return true; }
    void VisitAll() override {}
    void Reserved() override {}
    int LastSuccIndex(SCInst* inst) override { return static_cast<int>(inst->SrcSlotCount()) - 1; }
    SCInst* GetSucc(SCInst* inst, int i) override {
        // The index runs against the slots: with two source slots, index 1 is slot 0 and index 0
        // is slot 1.
        return inst->GetSrcDefInst(inst->SrcSlotCount() - 1 - static_cast<uint32_t>(i));
    }
    void ResetNumbers() override { sccCount = 100; }
    // Records the arguments, then hands on to the base method, which this override would otherwise
    // replace.
    void AddToSCC(SCInst* inst, uint32_t index, uint32_t size) override {
        added.push_back({inst, index, size});
        SCC_BASE<SCInst>::AddToSCC(inst, index, size);
    }
    struct Added {
        SCInst* inst;
        uint32_t index, size;
    };
    std::vector<Added> added;
    int components = 0;
};

TEST(SCCBaseTest, InstructionCycleReportsIndexAndSize) {
    IRTestHarness ir;
    std::vector<SCBlock*> blocks = ir.Graph(1, {});
    SCInst* x = ir.Add(blocks[0], ir.Def(539));
    SCInst* y = ir.Add(blocks[0], ir.Def(539));
    SCInst* z = ir.Add(blocks[0], ir.Def(539));
    SCInst* outside = ir.Add(blocks[0], ir.Def(539));
    // x reads y, y reads z and z reads x, which closes the cycle; z's second source leads out of
    // it to a definition that reads just an immediate.
    x->SetSrcOperand(0, y->GetDst(0));
    y->SetSrcOperand(0, z->GetDst(0));
    z->SetSrcOperand(0, x->GetDst(0));
    z->SetSrcOperand(1, outside->GetDst(0));
    outside->SetSrcImmed(0, 5);
    Arena* arena = ir.compiler().EnsureArena(CompilerBase::kArenaScratch);
    auto* walker = new (arena->AllocObject(sizeof(InstWalker))) InstWalker(&ir.compiler(), arena);
    // A failed ASSERT returns from the test early; the guard still destroys the walker, and does
    // so before the harness declared above it.
    const std::unique_ptr<InstWalker, void (*)(InstWalker*)> release(walker, Arena::Delete<InstWalker>);
    walker->ResetNumbers();
    walker->Visit(x);
    ASSERT_EQ(walker->components, 2);
    ASSERT_EQ(walker->added.size(), 4u);
    EXPECT_EQ(walker->added[0].inst, outside); // a definition comes before its users' cycle
    EXPECT_EQ(walker->added[0].size, 1u);
    for (uint32_t i = 1; i < 4; ++i) {
        // Indices count from 0 within the component: entries 1 to 3 of the record carry 0 to 2, as
        // entry 0 belongs to the outside definition.
        EXPECT_EQ(walker->added[i].index, i - 1);
        EXPECT_EQ(walker->added[i].size, 3u);
    }
    EXPECT_EQ(walker->added[3].inst, x);
}

} // namespace

// A new visit mark is current on no block until a walk stamps one, the
// next mark follows it, and a stamp of the earlier mark is stale then.
TEST(VisitMarks, OnlyTheNewestMarkIsCurrent) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
    const uint32_t first = h.cfg().NextVisitMark();
    EXPECT_FALSE(b[0]->HasCurrentVisitMark());
    EXPECT_FALSE(b[1]->HasCurrentVisitMark());
    b[0]->visitStamp = first;
    EXPECT_TRUE(b[0]->HasCurrentVisitMark());
    const uint32_t second = h.cfg().NextVisitMark();
    EXPECT_EQ(second, first + 1);
    // The stamp in the block is unchanged; taking a new mark alone made it stale, so no walk has
    // to clear stamps first.
    EXPECT_FALSE(b[0]->HasCurrentVisitMark());
    b[1]->visitStamp = second;
    EXPECT_TRUE(b[1]->HasCurrentVisitMark());
}
