#include "DominatorBase.h"
#include "IRTestHarness.h"
#include "RandomGraph.h"
#include "SCDominanceInfo.h"
#include "SCDominatorPreorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr int kNone = -1;

struct GraphCase {
    const char* name;
    size_t blocks;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> idom; // by block index
    std::vector<int> ipdom; // by block index
    std::vector<int> postOrder;
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.name; }

// Small structured graphs; block 0 is the entry and the last block the exit.
const GraphCase kCases[] = {
    {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {kNone, 0, 0, 0}, {3, 3, 3, kNone}, {3, 1, 2, 0}},
    {"loop with break and continue",
     9,
     {{0, 1}, {1, 2}, {1, 6}, {2, 3}, {2, 4}, {3, 6}, {4, 5}, {4, 7}, {7, 5}, {5, 1}, {6, 8}},
     {kNone, 0, 1, 2, 2, 4, 1, 4, 6},
     {1, 6, 6, 6, 5, 1, 8, 5, kNone},
     {8, 6, 3, 5, 7, 4, 2, 1, 0}},
    {"nested ifs",
     8,
     {{0, 1}, {0, 5}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 6}, {5, 6}, {6, 7}},
     {kNone, 0, 1, 1, 1, 0, 0, 6},
     {6, 4, 4, 4, 6, 6, 7, kNone},
     {7, 6, 4, 2, 3, 1, 5, 0}},
    {"switch",
     6,
     {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 5}},
     {kNone, 0, 0, 0, 0, 4},
     {4, 4, 4, 4, 5, kNone},
     {5, 4, 1, 2, 3, 0}},
};

int IndexOf(const std::vector<SCBlock*>& blocks, const SCBlock* b) {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] == b) return static_cast<int>(i);
    return kNone;
}

class SCDominatorTest : public ::testing::TestWithParam<GraphCase> {};

TEST_P(SCDominatorTest, TreesAndQueries) {
    const GraphCase& c = GetParam();
    IRTestHarness h;
    std::vector<SCBlock*> blocks = h.Graph(c.blocks, c.edges);
    ASSERT_EQ(h.cfg().Verify(), "");

    h.cfg().BuildDominators();
    for (size_t i = 0; i < c.blocks; ++i)
        EXPECT_EQ(IndexOf(blocks, blocks[i]->Idom()), c.idom[i]) << c.name << " idom of " << i;
    ASSERT_EQ(h.cfg().Verify(), "");

    auto* post = ir::NewInArena<SCPostDominator>(ir::PassArena(h.compiler()), h.cfg());
    post->Compute(false);
    for (size_t i = 0; i < c.blocks; ++i)
        EXPECT_EQ(IndexOf(blocks, blocks[i]->Ipdom()), c.ipdom[i]) << c.name << " ipdom of " << i;

    auto* dom = ir::NewInArena<SCDominator>(ir::PassArena(h.compiler()), h.cfg(), true);
    for (SCBlock* b : blocks) b->Idom() = b->DomFirstChild() = b->DomNextSibling() = nullptr;
    dom->Compute(false);
    ASSERT_EQ(dom->NumberedCount(), static_cast<int32_t>(c.blocks));
    std::vector<int> order;
    for (int32_t i = 1; i <= dom->NumberedCount(); ++i) order.push_back(IndexOf(blocks, dom->PostOrderBlocks()[i]));
    EXPECT_EQ(order, c.postOrder) << c.name;

    SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), false);
    info.Build();
    info.BuildAncestorTable();
    for (size_t a = 0; a < c.blocks; ++a) {
        for (size_t b = 0; b < c.blocks; ++b) {
            // a dominates b exactly when a lies on b's idom chain.
            bool expected = false;
            for (int x = static_cast<int>(b); x != kNone; x = c.idom[x])
                expected = expected || x == static_cast<int>(a);
            EXPECT_EQ(info.Dominates(blocks[a], blocks[b]), expected) << c.name << " " << a << " dom " << b;
            // The nearest common dominator is the deepest common ancestor.
            int nca = kNone;
            for (int x = static_cast<int>(a); x != kNone && nca == kNone; x = c.idom[x])
                for (int y = static_cast<int>(b); y != kNone; y = c.idom[y])
                    if (x == y) {
                        nca = x;
                        break;
                    }
            EXPECT_EQ(IndexOf(blocks, info.NearestCommonDominator(blocks[a], blocks[b])), nca)
                << c.name << " nca " << a << " " << b;
        }
    }
    EXPECT_EQ(info.TreeDepth(blocks[0]), 0);
}

INSTANTIATE_TEST_SUITE_P(Graphs, SCDominatorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GraphCase>& p) {
                             std::string n = p.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(SCDominanceInfoTest, StraightChainTour) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {1, 2}});
    h.cfg().BuildDominators();
    SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), false);
    info.Build();
    ASSERT_EQ(info.TourSize(), 5u);
    const SCBlock* expected[] = {b[0], b[1], b[2], b[1], b[0]};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(info.TourBlock(i), expected[i]) << i;
    EXPECT_EQ(info.SubtreeSize(b[0]), 2);
    EXPECT_EQ(b[0]->DomFirstChild(), b[1]);
    EXPECT_EQ(b[1]->DomNextSibling(), nullptr);
    info.BuildAncestorTable();
    EXPECT_EQ(info.NearestCommonDominator(b[1], b[1]), b[1]);
    EXPECT_EQ(info.NearestCommonDominator(nullptr, b[2]), b[2]);
    EXPECT_EQ(info.NearestCommonDominator(b[1], b[2]), b[1]);
}

// Dominators by the textbook fixed point (each block's set is itself plus
// the intersection of its reachable predecessors' sets), as idoms by index.
std::vector<int> DominatorsByFixedPoint(size_t n, const std::vector<std::pair<int, int>>& edges) {
    std::vector<std::vector<bool>> dom(n, std::vector<bool>(n, true));
    dom[0] = std::vector<bool>(n, false);
    dom[0][0] = true;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = 1; b < n; ++b) {
            std::vector<bool> meet(n, true);
            for (auto [from, to] : edges)
                if (static_cast<size_t>(to) == b)
                    for (size_t x = 0; x < n; ++x) meet[x] = meet[x] && dom[static_cast<size_t>(from)][x];
            meet[b] = true;
            if (meet != dom[b]) dom[b] = meet, changed = true;
        }
    }
    // The immediate dominator is the strict dominator with the most dominators.
    std::vector<int> idom(n, kNone);
    for (size_t b = 1; b < n; ++b) {
        size_t best = 0;
        for (size_t x = 0; x < n; ++x)
            if (x != b && dom[b][x] &&
                std::count(dom[x].begin(), dom[x].end(), true) > std::count(dom[best].begin(), dom[best].end(), true))
                best = x;
        idom[b] = static_cast<int>(best);
    }
    return idom;
}

// The trees and the dominance information clear none of their working
// memory: from here on the pass arena hands out memory filled with `byte`
// (the rest of its current block is used up), so an entry read before the
// analysis wrote it gives a wrong answer or a crash, not a lucky zero.
void FillLaterPassMemory(IRTestHarness& h, int byte) {
    if (byte < 0) return;
    h.client().FillAllocations(byte);
    Arena& pass = ir::PassArena(h.compiler());
    if (pass.Remaining() > 0) pass.Alloc(pass.Remaining());
}

// Graphs of a few hundred blocks, large enough that the tour spans many
// runs of the range-minimum table and the linking forest grows deep: every
// block is reached from an earlier one, with extra forward, backward and
// long edges drawn from a fixed seed; each in memory as the system gives it
// and in memory filled with a pattern.
TEST(SCDominanceInfoTest, LargeGraphsMatchTheFixedPoint) {
    for (int fill : {-1, 0xA5})
        for (uint32_t seed : {1u, 7u, 42u}) {
            const size_t n = 300;
            // The last seed draws a long chain: a deep tree.
            const uint32_t reach = seed == 42u ? 3u : 0u;
            const std::vector<std::pair<int, int>> edges = RandomReachableGraph(seed, {n, reach, n / 2, false});
            IRTestHarness h;
            std::vector<SCBlock*> blocks = h.Graph(n, edges);
            FillLaterPassMemory(h, fill);
            h.cfg().BuildDominators();
            const std::vector<int> idom = DominatorsByFixedPoint(n, edges);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(IndexOf(blocks, blocks[i]->Idom()), idom[i])
                    << "fill " << fill << " seed " << seed << " idom of " << i;

            SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), false);
            info.Build();
            info.BuildAncestorTable();
            std::vector<int> depth(n, 0);
            for (size_t i = 1; i < n; ++i)
                for (int x = idom[i]; x != kNone; x = idom[static_cast<size_t>(x)]) ++depth[i];
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(info.TreeDepth(blocks[i]), depth[i]) << "seed " << seed << " depth of " << i;
            for (size_t a = 0; a < n; ++a) {
                for (size_t b = 0; b < n; ++b) {
                    int x = static_cast<int>(a);
                    int y = static_cast<int>(b);
                    while (x != y) {
                        if (depth[static_cast<size_t>(x)] >= depth[static_cast<size_t>(y)])
                            x = idom[static_cast<size_t>(x)];
                        else
                            y = idom[static_cast<size_t>(y)];
                    }
                    ASSERT_EQ(IndexOf(blocks, info.NearestCommonDominator(blocks[a], blocks[b])), x)
                        << "seed " << seed << " nca " << a << " " << b;
                    ASSERT_EQ(info.Dominates(blocks[a], blocks[b]), x == static_cast<int>(a))
                        << "seed " << seed << " " << a << " dom " << b;
                }
            }
        }
}

// Post-dominators of random graphs: the graph is a random reachable one
// with its edges turned round and its blocks renumbered from the end, so
// every block reaches the exit and the fixed point of the turned graph gives
// the answer. Entry-side blocks need not be reached from the entry.
TEST(SCDominanceInfoTest, PostDominatorsOfRandomGraphsMatchTheFixedPoint) {
    for (int fill : {-1, 0xA5})
        for (uint32_t seed : {3u, 11u, 29u}) {
            const size_t n = 200;
            const uint32_t reach = seed == 29u ? 2u : 0u;
            const std::vector<std::pair<int, int>> turned = RandomReachableGraph(seed, {n, reach, n / 2, false});
            const int last = static_cast<int>(n) - 1;
            std::vector<std::pair<int, int>> edges;
            for (auto [from, to] : turned) edges.emplace_back(last - to, last - from);
            IRTestHarness h;
            std::vector<SCBlock*> blocks = h.Graph(n, edges);
            FillLaterPassMemory(h, fill);
            auto* post = ir::NewInArena<SCPostDominator>(ir::PassArena(h.compiler()), h.cfg());
            post->Compute(false);
            const std::vector<int> turnedIdom = DominatorsByFixedPoint(n, turned);
            std::vector<int> ipdom(n, kNone);
            for (size_t i = 0; i < n; ++i) {
                const int t = turnedIdom[static_cast<size_t>(last) - i];
                ipdom[i] = t == kNone ? kNone : last - t;
                ASSERT_EQ(IndexOf(blocks, blocks[i]->Ipdom()), ipdom[i])
                    << "fill " << fill << " seed " << seed << " ipdom of " << i;
            }
            SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), true);
            info.Build();
            info.BuildAncestorTable();
            for (size_t a = 0; a < n; ++a) {
                for (size_t b = 0; b < n; ++b) {
                    bool expected = false;
                    for (int x = static_cast<int>(b); x != kNone && !expected; x = ipdom[static_cast<size_t>(x)])
                        expected = x == static_cast<int>(a);
                    ASSERT_EQ(info.Dominates(blocks[a], blocks[b]), expected)
                        << "seed " << seed << " " << a << " pdom " << b;
                }
            }
        }
}

TEST(SCDominanceInfoTest, FunctionsFormAForest) {
    IRTestHarness h;
    std::vector<SCBlock*> f1 = h.Graph(2, {{0, 1}});
    std::vector<SCBlock*> f2;
    for (int i = 0; i < 2; ++i) f2.push_back(h.cfg().AppendNewBlock());
    SCBlock::AddSuccessor(f2[0], f2[1]);
    h.cfg().AddFunction(f2[0], f2[1]);
    h.cfg().BuildDominators();
    EXPECT_EQ(f2[0]->Idom(), nullptr);
    EXPECT_EQ(f2[1]->Idom(), f2[0]);
    SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), false);
    info.Build();
    EXPECT_FALSE(info.Dominates(f1[0], f2[1]));
    EXPECT_TRUE(info.Dominates(f2[0], f2[1]));
    EXPECT_EQ(info.Preorder(f2[0]), 2) << "pre-order numbers continue across trees";
}

TEST(SCDominanceInfoTest, UnreachablePredecessorIsIgnored) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 3}});
    SCBlock* orphan = h.cfg().NewBlockBefore(b[3]);
    SCBlock::AddSuccessor(orphan, b[1]);
    SCBlock::AddSuccessor(b[2], b[1]);
    h.cfg().BuildDominators();
    EXPECT_EQ(b[1]->Idom(), b[0]);
    EXPECT_EQ(orphan->Idom(), nullptr);
}

TEST(SCDominanceInfoTest, PostDominanceQueries) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    auto* post = ir::NewInArena<SCPostDominator>(ir::PassArena(h.compiler()), h.cfg());
    post->Compute(false);
    SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), true);
    info.Build();
    EXPECT_TRUE(info.Dominates(b[3], b[0]));
    EXPECT_FALSE(info.Dominates(b[1], b[0]));
}

// A tree build writes its links' ids beside the links; a pass that then
// edits the links through the blocks leaves those ids behind. Reversing a
// root's children that way must reorder the tour: the ids the build wrote
// name the old order.
TEST(SCDominanceInfoTest, LinksEditedThroughTheBlocksAfterTheBuildAreFollowed) {
    for (bool post : {false, true}) {
        SCOPED_TRACE(post ? "post-dominators" : "dominators");
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        h.cfg().BuildDominators();
        auto* tree = ir::NewInArena<SCPostDominator>(ir::PassArena(h.compiler()), h.cfg());
        tree->clearsLinks = true;
        tree->Compute(false);
        const auto first = [post](SCBlock* x) -> SCBlock*& { return post ? x->PdomFirstChild() : x->DomFirstChild(); };
        const auto next = [post](SCBlock* x) -> SCBlock*& { return post ? x->PdomNextSibling() : x->DomNextSibling(); };
        SCBlock* root = post ? b[3] : b[0];
        std::vector<SCBlock*> children;
        for (SCBlock* c = first(root); c != nullptr; c = next(c)) children.push_back(c);
        ASSERT_EQ(children.size(), 3u);
        std::reverse(children.begin(), children.end());
        first(root) = children[0];
        for (size_t i = 0; i < children.size(); ++i)
            next(children[i]) = i + 1 < children.size() ? children[i + 1] : nullptr;

        SCDominanceInfo info(&ir::PassArena(h.compiler()), &h.cfg(), post);
        info.Build();
        // The walk takes a block's children from the end of its list.
        const std::vector<SCBlock*> expected = {root, children[2], root, children[1], root, children[0], root};
        std::vector<SCBlock*> tour;
        for (uint32_t i = 0; i < info.TourSize(); ++i) tour.push_back(info.TourBlock(i));
        EXPECT_EQ(tour, expected);
        for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(info.Preorder(children[i]), static_cast<int32_t>(3 - i));
    }
}

// The pre-order the renaming walks, and the subtrees ending at each block,
// against a walk of the blocks' own links: as the build left the tree, after
// a root's children were reversed through the blocks (the ids the build
// wrote beside the links then name the old order), and with a block made
// after the build hung under a leaf (the block index no longer current).
TEST(SCDominatorTest, PreorderFollowsTheLinksAsTheyStand) {
    struct Case {
        const char* name;
        std::function<void(IRTestHarness&, std::vector<SCBlock*>&)> edit;
    };
    const Case cases[] = {
        {"as built", [](IRTestHarness&, std::vector<SCBlock*>&) {}},
        {"a root's children reversed through the blocks",
         [](IRTestHarness&, std::vector<SCBlock*>& b) {
             std::vector<SCBlock*> children;
             for (SCBlock* c = b[0]->DomFirstChild(); c != nullptr; c = c->DomNextSibling()) children.push_back(c);
             std::reverse(children.begin(), children.end());
             b[0]->DomFirstChild() = children[0];
             for (size_t i = 0; i < children.size(); ++i)
                 children[i]->DomNextSibling() = i + 1 < children.size() ? children[i + 1] : nullptr;
         }},
        {"a block made after the build, under a leaf",
         [](IRTestHarness& h, std::vector<SCBlock*>& b) {
             SCBlock* made = h.cfg().AppendNewBlock();
             SCBlock::SetIdom(b[2], made);
             b.push_back(made);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IRTestHarness h;
        // Nested ifs: 0 dominates 1, 5 and 6; 1 dominates 2, 3 and 4; 6 dominates 7.
        std::vector<SCBlock*> b = h.Graph(8, {{0, 1}, {0, 5}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 6}, {5, 6}, {6, 7}});
        h.cfg().BuildDominators();
        c.edit(h, b);
        std::vector<int> expected;
        std::vector<uint32_t> expectedDone(b.size(), 0);
        std::function<int(SCBlock*)> visit = [&](SCBlock* x) {
            expected.push_back(IndexOf(b, x));
            int last = expected.back();
            for (SCBlock* child = x->DomFirstChild(); child != nullptr; child = child->DomNextSibling())
                last = visit(child);
            ++expectedDone[static_cast<size_t>(last)];
            return last;
        };
        visit(b[0]);

        Arena& scratch = ir::PassArena(h.compiler());
        ArenaVector<SCBlock*> order(&scratch);
        ArenaVector<uint32_t> done(&scratch);
        RecordDominatorPreorder(h.cfg(), b[0], order, done, scratch);
        std::vector<int> got;
        for (SCBlock* x : order) got.push_back(IndexOf(b, x));
        EXPECT_EQ(got, expected);
        ASSERT_EQ(done.Size(), order.Size());
        for (uint32_t k = 0; k < order.Size(); ++k)
            EXPECT_EQ(done.At(k), expectedDone[static_cast<size_t>(got[k])]) << "block " << got[k];
    }
}

// The alternate edges form a graph of their own: a random one over blocks
// whose structured edges are another, and the tree of each matches its own
// fixed point. Every block with an alternate dominator is listed exactly
// once among that dominator's children.
TEST(SCDominatorSeqTest, AlternateTreeOfRandomGraphsMatchesTheFixedPoint) {
    for (uint32_t seed : {5u, 17u}) {
        const size_t n = 250;
        const std::vector<std::pair<int, int>> edges = RandomReachableGraph(seed, {n, 0, n / 3, false});
        const std::vector<std::pair<int, int>> alt = RandomReachableGraph(seed + 100, {n, 4, n / 2, true});
        IRTestHarness h;
        std::vector<SCBlock*> blocks = h.Graph(n, edges);
        for (auto [from, to] : alt)
            SCBlock::AddAltSuccessor(blocks[static_cast<size_t>(from)], blocks[static_cast<size_t>(to)]);
        h.cfg().BuildDominators();
        std::vector<SCBlock*> structured;
        for (SCBlock* b : blocks) structured.push_back(b->Idom());
        auto* seq = ir::NewInArena<SCDominatorSeq>(ir::PassArena(h.compiler()), h.cfg());
        seq->Compute(false);
        const std::vector<int> altIdom = DominatorsByFixedPoint(n, alt);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(IndexOf(blocks, blocks[i]->AltIdom()), altIdom[i])
                << "seed " << seed << " alternate idom of " << i;
            ASSERT_EQ(blocks[i]->Idom(), structured[i]) << "seed " << seed << " structured idom of " << i;
            size_t listed = 0;
            if (SCBlock* d = blocks[i]->AltIdom())
                for (SCBlock* c = d->AltDomFirstChild(); c != nullptr; c = c->AltDomNextSibling())
                    listed += c == blocks[i] ? 1 : 0;
            EXPECT_EQ(listed, blocks[i]->AltIdom() != nullptr ? 1u : 0u) << "seed " << seed << " block " << i;
        }
    }
}

std::vector<int> ChildIndices(const std::vector<SCBlock*>& blocks, SCBlock* first, SCBlock*& (SCBlock::*next)() const) {
    std::vector<int> order;
    for (SCBlock* c = first; c != nullptr; c = (c->*next)()) order.push_back(IndexOf(blocks, c));
    return order;
}

// One block dominating thousands: every tree lists its children in the
// order the depth-first walk numbered them, the first arm's join reached
// through it ahead of the other arms, and a second build lists the same.
TEST(SCDominatorTest, WideFanListsChildrenInWalkOrder) {
    const int arms = 3000;
    const int exit = arms + 1;
    std::vector<std::pair<int, int>> edges;
    for (int a = 1; a <= arms; ++a) edges.push_back({0, a});
    for (int a = 1; a <= arms; ++a) edges.push_back({a, exit});
    IRTestHarness h;
    std::vector<SCBlock*> blocks = h.Graph(static_cast<size_t>(exit) + 1, edges);
    for (auto [from, to] : edges)
        SCBlock::AddAltSuccessor(blocks[static_cast<size_t>(from)], blocks[static_cast<size_t>(to)]);
    std::vector<int> expected = {1, exit};
    for (int a = 2; a <= arms; ++a) expected.push_back(a);
    std::vector<int> expectedPost = {1, 0};
    for (int a = 2; a <= arms; ++a) expectedPost.push_back(a);

    for (int build = 0; build < 2; ++build) {
        h.cfg().BuildDominators();
        EXPECT_EQ(ChildIndices(blocks, blocks[0]->DomFirstChild(), &SCBlock::DomNextSibling), expected)
            << "build " << build;
        for (int a = 1; a <= exit; ++a) EXPECT_EQ(blocks[static_cast<size_t>(a)]->DomFirstChild(), nullptr) << a;
        ASSERT_EQ(h.cfg().Verify(), "");
    }

    auto* post = ir::NewInArena<SCPostDominator>(ir::PassArena(h.compiler()), h.cfg());
    post->Compute(false);
    EXPECT_EQ(ChildIndices(blocks, blocks[static_cast<size_t>(exit)]->PdomFirstChild(), &SCBlock::PdomNextSibling),
              expectedPost);

    auto* seq = ir::NewInArena<SCDominatorSeq>(ir::PassArena(h.compiler()), h.cfg());
    seq->Compute(false);
    EXPECT_EQ(ChildIndices(blocks, blocks[0]->AltDomFirstChild(), &SCBlock::AltDomNextSibling), expected);
}

TEST(SCDominatorSeqTest, AlternateEdges) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(3, {{0, 2}});
    SCBlock::AddAltSuccessor(b[0], b[1]);
    SCBlock::AddAltSuccessor(b[1], b[2]);
    auto* seq = ir::NewInArena<SCDominatorSeq>(ir::PassArena(h.compiler()), h.cfg());
    seq->Compute(false);
    EXPECT_EQ(b[2]->AltIdom(), b[1]);
    EXPECT_EQ(b[1]->AltIdom(), b[0]);
    EXPECT_EQ(b[0]->AltDomFirstChild(), b[1]);
    EXPECT_EQ(b[2]->Idom(), nullptr) << "the structured tree is untouched";
}

// Each block's immediate dominator and children as indices of `blocks`.
std::vector<std::vector<int>> TreeOf(const std::vector<SCBlock*>& blocks) {
    std::vector<std::vector<int>> tree;
    for (SCBlock* b : blocks) {
        std::vector<int> row = {IndexOf(blocks, b->Idom())};
        for (int c : ChildIndices(blocks, b->DomFirstChild(), &SCBlock::DomNextSibling)) row.push_back(c);
        tree.push_back(row);
    }
    return tree;
}

struct EditCase {
    const char* name;
    // Edits the graph or its links after a first build; may add blocks.
    void (*edit)(IRTestHarness& h, std::vector<SCBlock*>& b);
};

// A build after a build stands for a fresh one whatever happened between:
// nothing, a link written through a block, an edge moved, a block split off
// an edge, the function's entry moved. The tree it leaves is the one a
// tree computed over links cleared by hand gives.
const EditCase kEditCases[] = {
    {"nothing", [](IRTestHarness&, std::vector<SCBlock*>&) {}},
    {"an immediate dominator rewritten", [](IRTestHarness&, std::vector<SCBlock*>& b) { b[3]->Idom() = b[1]; }},
    {"a child list cut", [](IRTestHarness&, std::vector<SCBlock*>& b) { b[0]->DomFirstChild() = nullptr; }},
    {"a block's links cleared",
     [](IRTestHarness&, std::vector<SCBlock*>& b) {
         b[4]->Idom() = b[4]->DomFirstChild() = b[4]->DomNextSibling() = nullptr;
     }},
    {"an edge moved",
     [](IRTestHarness&, std::vector<SCBlock*>& b) {
         b[0]->RemoveSuccessor(b[2]);
         SCBlock::AddSuccessor(b[1], b[2]);
     }},
    {"a block split off an edge",
     [](IRTestHarness&, std::vector<SCBlock*>& b) { b.push_back(b[3]->SplitEdgeTo(b[4], true)); }},
    {"a block moved in the list",
     [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().MoveBlockAfter(b[1], b[2]); }},
    {"the entry moved", [](IRTestHarness& h, std::vector<SCBlock*>& b) { h.cfg().FirstFunction()->header = b[1]; }},
};

TEST(SCDominatorTest, ABuildAfterAnEditGivesAFreshTree) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}});
        h.cfg().BuildDominators();
        c.edit(h, b);
        h.cfg().BuildDominators();
        const std::vector<std::vector<int>> built = TreeOf(b);
        for (SCBlock* x : b) x->Idom() = x->DomFirstChild() = x->DomNextSibling() = nullptr;
        auto* fresh = ir::NewInArena<SCDominator>(ir::PassArena(h.compiler()), h.cfg());
        fresh->Compute(false);
        EXPECT_EQ(built, TreeOf(b));
    }
}

// An unchanged graph keeps its links, and so its count of builds, until the
// kept build is forgotten: then the next build is made again.
TEST(SCDominatorTest, AForgottenBuildIsMadeAgainOverAnUnchangedGraph) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    const uint32_t first = h.cfg().BuildDominators();
    EXPECT_EQ(first, h.cfg().BuildDominators());
    h.cfg().ForgetDominators();
    const uint32_t second = h.cfg().BuildDominators();
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(second, h.cfg().BuildDominators());
    EXPECT_EQ(b[0], b[3]->Idom());
}

} // namespace
