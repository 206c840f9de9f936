#include "core/TreeMap.h"

#include "FlakyAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

using namespace Platform;
using TestDoubles::FlakyAllocator;
using Node = TreeMap::Node;

// Checks the red-black rules and the largest-end augmentation below node;
// answers the subtree's black height.
uint32_t CheckSubtree(const TreeMap& tree, const Node* node, uint64_t* count) {
    if (node == tree.Nil()) {
        return 1;
    }
    ++*count;
    if (node->color == TreeMap::Red) {
        EXPECT_EQ(node->left->color, TreeMap::Black);
        EXPECT_EQ(node->right->color, TreeMap::Black);
    }
    if (node->left != tree.Nil()) {
        EXPECT_EQ(node->left->parent, node);
        EXPECT_LE(node->left->start, node->start) << "rotations may bring an equal start to the left";
    }
    if (node->right != tree.Nil()) {
        EXPECT_EQ(node->right->parent, node);
        EXPECT_GE(node->right->start, node->start);
    }
    uint64_t largest = node->end;
    for (const Node* child : {node->left, node->right}) {
        if (child != tree.Nil()) {
            largest = std::max(largest, child->maxEnd);
        }
    }
    EXPECT_EQ(node->maxEnd, largest);
    const uint32_t left = CheckSubtree(tree, node->left, count);
    const uint32_t right = CheckSubtree(tree, node->right, count);
    EXPECT_EQ(left, right) << "equal black heights";
    return left + (node->color == TreeMap::Black ? 1 : 0);
}

void CheckTree(const TreeMap& tree) {
    EXPECT_EQ(tree.Root()->color, TreeMap::Black);
    EXPECT_EQ(tree.Root()->parent, tree.Nil());
    EXPECT_EQ(tree.Nil()->color, TreeMap::Black);
    uint64_t count = 0;
    CheckSubtree(tree, tree.Root(), &count);
    EXPECT_EQ(count, tree.Count());
}

TEST(TreeMap, WholeRangeThenAPieceAndEqualStarts) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    TreeMap tree(&cb);
    EXPECT_EQ(tree.Root(), tree.Nil());
    const uint64_t size = 1 << 20;
    ASSERT_NE(tree.Insert(0, size - 1, 1), nullptr);
    const Node* same = tree.Insert(0, 15, 2);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(tree.Root()->right, same) << "an equal start goes right";
    EXPECT_EQ(tree.Root()->maxEnd, size - 1);
    // The third insert rotates the root away; the new root still carries
    // the largest end.
    ASSERT_NE(tree.Insert(4096, 8191, 3), nullptr);
    EXPECT_EQ(tree.Root(), same);
    EXPECT_EQ(tree.Root()->maxEnd, size - 1);
    CheckTree(tree);

    // Out of memory: null and the tree as it was.
    flaky.FailNext(1);
    EXPECT_EQ(tree.Insert(~uint64_t{0} - 1, ~uint64_t{0}, 4), nullptr);
    EXPECT_EQ(tree.Count(), 3u);
    EXPECT_EQ(tree.Root()->maxEnd, size - 1);
    CheckTree(tree);
}

TEST(TreeMap, RandomInsertsKeepTheRulesAndAnswerOverlapsLikeBruteForce) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        FlakyAllocator flaky(seed);
        const AllocCallbacks cb = flaky.Callbacks();
        std::mt19937_64 rng(seed);
        {
            TreeMap tree(&cb);
            std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> all;
            // Narrow ranges make equal starts and nested intervals common;
            // the last seeds use the whole 64-bit range.
            const uint64_t span = seed < 4 ? 500 : ~uint64_t{0};
            for (uint64_t i = 0; i < 400; ++i) {
                const uint64_t a = rng() % span;
                const uint64_t b = a + rng() % (span - a < 64 ? span - a + 1 : 64);
                ASSERT_NE(tree.Insert(a, b, i), nullptr);
                all.emplace_back(a, b, i);
                CheckTree(tree);
                if (HasFailure()) {
                    return;
                }
            }
            for (uint32_t q = 0; q < 200; ++q) {
                const uint64_t a = rng() % span;
                const uint64_t b = a + rng() % 40;
                std::set<uint64_t> expected;
                for (auto [s, e, v] : all) {
                    if (s <= b && a <= e) {
                        expected.insert(v);
                    }
                }
                std::set<uint64_t> got;
                tree.ForEachOverlap(a, b, [&](const Node& n) { got.insert(n.value); });
                ASSERT_EQ(got, expected) << a << ".." << b;
            }
        }
        EXPECT_EQ(flaky.Live(), 0);
    }
}

// Model: every live interval with the node that holds it. Erases pick live
// nodes at random among inserts, so every shape of removal (leaf, one child,
// two children, successor beside or below, the root) comes up; each step is
// checked against the red-black rules, the largest ends and the model.
TEST(TreeMap, RandomInsertsAndErasesMatchAModel) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        FlakyAllocator flaky(seed);
        const AllocCallbacks cb = flaky.Callbacks();
        std::mt19937_64 rng(seed * 7919);
        {
            TreeMap tree(&cb);
            struct Entry {
                Node* node;
                uint64_t start, end, value;
            };
            std::vector<Entry> live;
            const uint64_t span = seed % 2 == 1 ? 300 : ~uint64_t{0} - 100;
            uint64_t next = 0;
            for (uint32_t step = 0; step < 1500; ++step) {
                // Grow for a while, then mostly shrink, then grow again.
                const uint32_t eraseOdds = step < 500 ? 30 : step < 1100 ? 65 : 40;
                if (!live.empty() && rng() % 100 < eraseOdds) {
                    const size_t at = rng() % live.size();
                    tree.Erase(live[at].node);
                    live[at] = live.back();
                    live.pop_back();
                } else {
                    const uint64_t a = rng() % span;
                    const uint64_t b = a + rng() % 80;
                    Node* n = tree.Insert(a, b, next);
                    ASSERT_NE(n, nullptr);
                    live.push_back({n, a, b, next++});
                }
                CheckTree(tree);
                ASSERT_EQ(tree.Count(), live.size());
                ASSERT_EQ(flaky.Live(), static_cast<int64_t>(live.size()));
                // Nodes never move: each held pointer still holds its own interval.
                for (const Entry& e : live) {
                    ASSERT_EQ(e.node->start, e.start);
                    ASSERT_EQ(e.node->end, e.end);
                    ASSERT_EQ(e.node->value, e.value);
                }
                if (HasFailure()) {
                    return;
                }
                if (step % 25 == 0) {
                    const uint64_t a = rng() % span;
                    const uint64_t b = a + rng() % 60;
                    std::set<uint64_t> expected;
                    for (const Entry& e : live) {
                        if (e.start <= b && a <= e.end) {
                            expected.insert(e.value);
                        }
                    }
                    std::set<uint64_t> got;
                    tree.ForEachOverlap(a, b, [&](const Node& n) { got.insert(n.value); });
                    ASSERT_EQ(got, expected) << a << ".." << b;
                }
            }
            // Empty it by always erasing the root: the hardest place to take from.
            while (tree.Root() != tree.Nil()) {
                tree.Erase(const_cast<Node*>(tree.Root()));
                CheckTree(tree);
                ASSERT_FALSE(HasFailure());
            }
            EXPECT_EQ(tree.Count(), 0u);
            EXPECT_EQ(flaky.Live(), 0);
            // An emptied tree takes inserts as a new one does.
            ASSERT_NE(tree.Insert(5, 9, 1), nullptr);
            EXPECT_EQ(tree.Root()->maxEnd, 9u);
            CheckTree(tree);
        }
        EXPECT_EQ(flaky.Live(), 0);
    }
}

TEST(TreeMap, ErasingTheNodeWithTheLargestEndLowersItAboveIt) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    TreeMap tree(&cb);
    std::vector<Node*> nodes;
    for (uint64_t i = 0; i < 7; ++i) {
        nodes.push_back(tree.Insert(i * 10, i * 10 + 5, i));
    }
    Node* wide = tree.Insert(12, 1000, 99);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(tree.Root()->maxEnd, 1000u);
    int hits = 0;
    tree.ForEachOverlap(900, 950, [&](const Node&) { ++hits; });
    EXPECT_EQ(hits, 1);
    tree.Erase(wide);
    CheckTree(tree);
    EXPECT_EQ(tree.Root()->maxEnd, 65u);
    hits = 0;
    tree.ForEachOverlap(900, 950, [&](const Node&) { ++hits; });
    EXPECT_EQ(hits, 0);

    // Moving a node within its neighbours raises and lowers the ends above it.
    Node* deepest = nodes[6];
    tree.Move(deepest, 61, 2000);
    CheckTree(tree);
    EXPECT_EQ(tree.Root()->maxEnd, 2000u);
    tree.Move(deepest, 62, 63);
    CheckTree(tree);
    EXPECT_EQ(tree.Root()->maxEnd, 63u);

    tree.Clear();
    EXPECT_EQ(tree.Root(), tree.Nil());
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(flaky.Live(), 0);
}

} // namespace
