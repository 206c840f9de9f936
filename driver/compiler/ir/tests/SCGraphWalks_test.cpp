/*
 * Checks the graph walks and dominance frontiers of SCCFG on small hand-drawn graphs and on seeded
 * random ones. A test builds its blocks from an edge list through the harness, runs a walk into an
 * arena vector, and turns the resulting block pointers back into the numbers used in the edge
 * list, so that expected orders can be written as plain integers. The order of the edges in a list
 * matters, because a walk follows successors in that order. The frontier tests call
 * BuildDominators before they ask for frontiers, and the random ones compare the result with a
 * slower computation made here from the definition.
 */
#include "CFRegion.h"
#include "IRTestHarness.h"
#include "RandomGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Linear search by pointer. A block that is not in the vector gives -1, which no expected list
// contains, so a stray block shows up as a failed comparison instead of an out-of-range access.
int IndexOf(const std::vector<SCBlock*>& blocks, const SCBlock* b) {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] == b) return static_cast<int>(i);
    return -1;
}

std::vector<int> Indices(const std::vector<SCBlock*>& blocks, const ArenaVector<SCBlock*>& list) {
    std::vector<int> out;
    for (uint32_t i = 0; i < list.Size(); ++i) out.push_back(IndexOf(blocks, list.At(i)));
    return out;
}

struct WalkCase {
    const char* name;
    size_t blocks;
    std::vector<std::pair<int, int>> edges;
    int start;
    // The walk lists this block but does not go past it: on the chain 0, 1, 2, 3 with stop 1 the
    // result is 1, 0, and blocks 2 and 3 never appear.
    int stop;
    // A block comes after everything first reached through it. In the diamond, 0 goes to 1 and
    // then 3, which gives 3, 1; then to 2, whose successor 3 is already marked, which gives 2; and
    // 0 closes the list.
    std::vector<int> postOrder;
};

const WalkCase kWalks[] = {
    {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, 0, 3, {3, 1, 2, 0}},
    {"start is stop", 3, {{0, 1}, {1, 2}}, 1, 1, {1}},
    {"stop is not walked through", 4, {{0, 1}, {1, 2}, {2, 3}}, 0, 1, {1, 0}},
    {"loop back edge", 4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}}, 0, 3, {2, 3, 1, 0}},
    {"from an inner block", 5, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}}, 1, 4, {4, 2, 3, 1}},
};

TEST(SCGraphWalksTest, PostOrderTable) {
    for (const WalkCase& c : kWalks) {
        // Each row gets its own harness, so blocks, ids and walk stamps of one graph cannot leak
        // into the next.
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(c.blocks, c.edges);
        ArenaVector<SCBlock*> out(&ir::PassArena(h.compiler()));
        const uint32_t n = SCCFG::CollectPostOrder(false, b[c.start], b[c.stop], out, false);
        EXPECT_EQ(Indices(b, out), c.postOrder) << c.name;
        EXPECT_EQ(n, c.postOrder.size()) << c.name;

        // A second walk takes a fresh stamp and so sees none of the first's
        // marks; it reports the id range of the blocks it appends alone.
        ArenaVector<SCBlock*> again(&ir::PassArena(h.compiler()));
        SCCFG::IdRange ids;
        SCCFG::CollectPostOrder(false, b[c.start], b[c.stop], again, false, &ids);
        EXPECT_EQ(Indices(b, again), c.postOrder) << c.name << " (second walk)";
        std::vector<uint32_t> walked;
        // The range is in block ids, not in positions of the harness vector, so the expected
        // positions are translated before the minimum and maximum are taken.
        for (int i : c.postOrder) walked.push_back(b[i]->id);
        EXPECT_EQ(ids.lowest, *std::min_element(walked.begin(), walked.end())) << c.name;
        EXPECT_EQ(ids.highest, *std::max_element(walked.begin(), walked.end())) << c.name;
    }
}

TEST(SCGraphWalksTest, AlternateEdgesOnlyOnceBuilt) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(3, {{0, 2}});
    // The alternate edges form the longer path 0, 1, 2 beside the ordinary edge 0 to 2. Block 1 is
    // reachable only through them, so its presence in a result tells which edge set was walked.
    SCBlock::AddAltSuccessor(b[0], b[1]);
    SCBlock::AddAltSuccessor(b[1], b[2]);
    ArenaVector<SCBlock*> out(&ir::PassArena(h.compiler()));
    SCCFG::CollectPostOrder(true, b[0], b[2], out, false);
    EXPECT_EQ(Indices(b, out), (std::vector<int>{2, 0})) << "alternate edges not built yet: successors";

    // This state bit is what makes the walk accept alternate edges. Both conditions are needed:
    // the bit must be set and the caller must pass true, as the two walks below show.
    h.cfg().flagWord.set(SCCFG::kStateWaveLowered);
    ArenaVector<SCBlock*> alt(&ir::PassArena(h.compiler()));
    SCCFG::CollectPostOrder(true, b[0], b[2], alt, false);
    EXPECT_EQ(Indices(b, alt), (std::vector<int>{2, 1, 0}));
    ArenaVector<SCBlock*> plain(&ir::PassArena(h.compiler()));
    SCCFG::CollectPostOrder(false, b[0], b[2], plain, false);
    EXPECT_EQ(Indices(b, plain), (std::vector<int>{2, 0})) << "not asked for: successors";
}

// 0 -> 1 (header); 1 -> 2 (body) listed before 1 -> 3 (exit); 2 -> 1; 3 -> 4.
TEST(SCGraphWalksTest, LoopBodyFirstPutsTheBodyBeforeTheExit) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {1, 2}, {1, 3}, {2, 1}, {3, 4}});
    Arena& arena = ir::InstArena(h.compiler());
    // The walk can tell body from exit only through the region tree, so the loop region is built
    // by hand and assigned to the header and the body. The exit block 3 keeps its old region.
    auto* loop = ir::NewInArena<WhileLoop>(arena, b[1], b[3], b[2], 1);
    loop->parent = b[0]->region;
    b[1]->region = loop;
    b[2]->region = loop;

    // Returns the walk reversed, which is the order later code would read the blocks in. To get
    // the body ahead of the exit here, the post order has to finish the exit first: 4, 3, 2, 1, 0
    // reverses to 0, 1, 2, 3, 4.
    auto reversed = [&](bool bodyFirst) {
        ArenaVector<SCBlock*> out(&ir::PassArena(h.compiler()));
        SCCFG::CollectPostOrder(false, b[0], b[4], out, bodyFirst);
        std::vector<int> order = Indices(b, out);
        std::reverse(order.begin(), order.end());
        return order;
    };
    EXPECT_EQ(reversed(true), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(reversed(false), (std::vector<int>{0, 1, 3, 4, 2})) << "list order without the option";
}

TEST(SCGraphWalksTest, AllFunctionsLastFirst) {
    IRTestHarness h;
    std::vector<SCBlock*> main = h.Graph(3, {{0, 1}, {1, 2}});
    SCBlock* e = h.cfg().AppendNewBlock();
    SCBlock* x = h.cfg().AppendNewBlock();
    SCBlock::AddSuccessor(e, x);
    // The second function has no edge to the first, so a walk from the first entry alone could not
    // find it; it has to be registered. The total is 3 + 2 = 5 blocks, with the function added
    // last coming first.
    h.cfg().AddFunction(e, x);
    ArenaVector<SCBlock*> out(&ir::PassArena(h.compiler()));
    EXPECT_EQ(SCCFG::CollectPostOrderAll(false, h.cfg(), out, false), 5u);
    std::vector<SCBlock*> expected = {x, e, main[2], main[1], main[0]};
    ASSERT_EQ(out.Size(), expected.size());
    for (uint32_t i = 0; i < out.Size(); ++i) EXPECT_EQ(out.At(i), expected[i]) << i;
}

// Frontier lists are indexed by block id, not by position in the graph. A null entry and an empty
// list both read as an empty vector here, so tests that care about the difference look at the
// entry itself.
std::vector<int> FrontierOf(const std::vector<SCBlock*>& b, const ArenaVector<ArenaVector<SCBlock*>*>& f, int i) {
    const ArenaVector<SCBlock*>* list = f.At(b[static_cast<size_t>(i)]->id);
    return list == nullptr ? std::vector<int>{} : Indices(b, *list);
}

TEST(SCDominanceFrontiersTest, IfThenElseAndLoop) {
    {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        h.cfg().BuildDominators();
        ArenaVector<ArenaVector<SCBlock*>*> f(&ir::PassArena(h.compiler()));
        SCCFG::ComputeDominanceFrontiers(h.cfg(), f, false);
        EXPECT_EQ(f.Size(), 4u);
        // Block 1 dominates itself and is a predecessor of 3, but 3 can also be reached through 2,
        // so 1 does not strictly dominate 3 and has it in its frontier. Block 2 is the mirror
        // image.
        EXPECT_EQ(FrontierOf(b, f, 1), (std::vector<int>{3}));
        EXPECT_EQ(FrontierOf(b, f, 2), (std::vector<int>{3}));
        EXPECT_EQ(f.At(b[0]->id), nullptr) << "the header has an empty frontier";
        EXPECT_EQ(f.At(b[3]->id), nullptr);
    }
    for (bool includeSelf : {true, false}) {
        // 0 -> 1 (header) -> 2 -> 3 (latch) -> 1; 1 -> 4 (exit).
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {1, 4}});
        h.cfg().BuildDominators();
        ArenaVector<ArenaVector<SCBlock*>*> f(&ir::PassArena(h.compiler()));
        SCCFG::ComputeDominanceFrontiers(h.cfg(), f, includeSelf);
        EXPECT_EQ(FrontierOf(b, f, 3), (std::vector<int>{1})) << includeSelf;
        EXPECT_EQ(FrontierOf(b, f, 2), (std::vector<int>{1})) << includeSelf;
        // The header dominates the latch 3, a predecessor of the header, yet no block strictly
        // dominates itself. So 1 belongs to its own frontier by definition, and only includeSelf
        // decides whether it is reported.
        EXPECT_EQ(FrontierOf(b, f, 1), includeSelf ? std::vector<int>{1} : std::vector<int>{}) << includeSelf;
        EXPECT_EQ(FrontierOf(b, f, 0), (std::vector<int>{})) << includeSelf;
    }
}

// Dominator sets by the textbook fixed point: dom(entry) = {entry},
// dom(b) = {b} + the intersection over b's predecessors.
std::vector<std::vector<bool>> DominatorSets(size_t n, const std::vector<std::pair<int, int>>& edges) {
    // dom[b][i] means that i dominates b. Blocks other than the entry start with the full set and
    // only lose members, so the loop ends at the largest solution; starting from empty sets would
    // stop too early at one that is too small around loops.
    std::vector<std::vector<bool>> dom(n, std::vector<bool>(n, true));
    dom[0] = std::vector<bool>(n, false);
    dom[0][0] = true;
    for (bool changed = true; changed;) {
        changed = false;
        // Starts at 1 because the entry's set is fixed: an edge back to block 0 must not change
        // it.
        for (size_t b = 1; b < n; ++b) {
            std::vector<bool> next(n, true);
            for (auto [from, to] : edges)
                if (static_cast<size_t>(to) == b)
                    for (size_t i = 0; i < n; ++i) next[i] = next[i] && dom[static_cast<size_t>(from)][i];
            next[b] = true;
            if (next != dom[b]) {
                dom[b] = next;
                changed = true;
            }
        }
    }
    return dom;
}

// Random graphs where every block is reached, checked against the definition:
// y is in the frontier of x when x dominates a predecessor of y but does not
// strictly dominate y.
TEST(SCDominanceFrontiersTest, RandomGraphsMatchTheDefinition) {
    for (uint32_t seed : {3u, 11u, 2024u}) {
        const size_t n = 120;
        // Self loops included: a block can be in its own frontier.
        const std::vector<std::pair<int, int>> edges = RandomReachableGraph(seed, {n, 0, n, true});
        const std::vector<std::vector<bool>> dom = DominatorSets(n, edges);
        for (bool includeSelf : {true, false}) {
            IRTestHarness h;
            std::vector<SCBlock*> b = h.Graph(n, edges);
            h.cfg().BuildDominators();
            ArenaVector<ArenaVector<SCBlock*>*> f(&ir::PassArena(h.compiler()));
            SCCFG::ComputeDominanceFrontiers(h.cfg(), f, includeSelf);
            for (size_t x = 0; x < n; ++x) {
                std::set<int> expected;
                for (auto [from, to] : edges) {
                    const auto y = static_cast<size_t>(to);
                    // Dominance is reflexive, so the strict form needs the y != x test. For a self
                    // loop on x, the predecessor is x itself and strict is false, which puts x
                    // into its own frontier when includeSelf is on.
                    const bool strict = dom[y][x] && y != x;
                    if (dom[static_cast<size_t>(from)][x] && !strict && (includeSelf || y != x)) expected.insert(to);
                }
                std::vector<int> got = FrontierOf(b, f, static_cast<int>(x));
                std::set<int> gotSet(got.begin(), got.end());
                // The set comparison below would hide a block listed twice, for example one
                // reached from two predecessors under x, so the sizes are compared first.
                EXPECT_EQ(gotSet.size(), got.size()) << "seed " << seed << " duplicate in frontier of " << x;
                EXPECT_EQ(gotSet, expected) << "seed " << seed << " includeSelf " << includeSelf << " block " << x;
            }
        }
    }
}

// The whole-graph form the SSA builder calls keeps an entry for every block
// and counts a loop header in its own frontier.
TEST(SCDominanceFrontiersTest, WholeGraphFormKeepsAnEntryPerBlock) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
    h.cfg().BuildDominators();
    ArenaVector<ArenaVector<SCBlock*>*>* f = h.cfg().ComputeDominanceFrontiers();
    ASSERT_EQ(f->Size(), 4u);
    // Callers of this form may dereference an entry without a null check, unlike the
    // three-argument form above, which leaves null for an empty frontier. Block 0 has an entry
    // here although its list is empty.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_NE(f->At(i), nullptr) << i;
    EXPECT_EQ(FrontierOf(b, *f, 1), (std::vector<int>{1}));
    EXPECT_EQ(FrontierOf(b, *f, 0), (std::vector<int>{}));
}

} // namespace
