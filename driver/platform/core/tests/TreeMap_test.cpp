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

} // namespace
