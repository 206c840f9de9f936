#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "support/Arena.h"
#include "support/PackedLists.h"
#include "support/StrongComponents.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

// The component numbers of a graph of `count` nodes given as edges, in the
// packed form the numbering reads.
std::vector<uint32_t> Number(Arena* arena, uint32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
    std::vector<uint64_t> pairs;
    for (const auto& [from, to] : edges) pairs.push_back(SlotPair(from, to));
    const PackedLists lists = PackPairs(arena, count + 1, pairs.data(), static_cast<uint32_t>(pairs.size()));
    const uint32_t* numbers = NumberStrongComponents(arena, count, lists.start, lists.items);
    return std::vector<uint32_t>(numbers, numbers + count + 1);
}

// Nodes on a common cycle share a number, no others do, and every edge
// between components leads to a lower number: the order a walk over the
// reversed edges relies on.
TEST(StrongComponents, CyclesShareANumberAndEdgesLeadLower) {
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<std::vector<uint32_t>> together; // the components of more than one node
    };
    const std::vector<Case> cases = {
        {"a chain", 4, {{1, 2}, {2, 3}, {3, 4}}, {}},
        {"a loop in a chain", 5, {{1, 2}, {2, 3}, {3, 4}, {4, 2}, {4, 5}}, {{2, 3, 4}}},
        {"nested loops", 6, {{1, 2}, {2, 3}, {3, 4}, {4, 3}, {4, 5}, {5, 2}, {5, 6}}, {{2, 3, 4, 5}}},
        {"two loops one after the other",
         6,
         {{1, 2}, {2, 3}, {3, 2}, {3, 4}, {4, 5}, {5, 4}, {5, 6}},
         {{2, 3}, {4, 5}}},
        {"a self edge and unconnected nodes", 4, {{2, 2}, {3, 1}}, {}},
        {"an edge into an earlier root's component", 4, {{1, 2}, {2, 1}, {3, 1}, {4, 3}}, {{1, 2}}},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Case& c : cases) {
        const std::vector<uint32_t> numbers = Number(arena, c.count, c.edges);
        for (uint32_t n = 1; n <= c.count; ++n) EXPECT_GE(numbers[n], 1u) << c.what << " node " << n;
        for (const auto& [from, to] : c.edges) EXPECT_LE(numbers[to], numbers[from]) << c.what << " " << from;
        for (uint32_t a = 1; a <= c.count; ++a)
            for (uint32_t b = a + 1; b <= c.count; ++b) {
                bool shared = false;
                for (const auto& group : c.together) {
                    const auto has = [&](uint32_t n) {
                        return std::find(group.begin(), group.end(), n) != group.end();
                    };
                    shared |= has(a) && has(b);
                }
                EXPECT_EQ(numbers[a] == numbers[b], shared) << c.what << ": nodes " << a << " and " << b;
            }
    }
    DestroyCompiler(compiler);
}

// A chain of 200,000 nodes closed into one cycle is walked without the
// thread's stack: one component.
TEST(StrongComponents, ALongCycleIsOneComponent) {
    constexpr uint32_t kNodes = 200000;
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t n = 1; n < kNodes; ++n) edges.emplace_back(n, n + 1);
    edges.emplace_back(kNodes, 1);
    FakeClient client;
    Compiler* compiler = client.Create(14);
    const std::vector<uint32_t> numbers = Number(compiler->EnsureArena(CompilerBase::kArenaScratch), kNodes, edges);
    EXPECT_EQ(numbers[1], 1u);
    EXPECT_EQ(numbers[kNodes], 1u);
    EXPECT_EQ(std::count(numbers.begin() + 1, numbers.end(), 1u), static_cast<long>(kNodes));
    DestroyCompiler(compiler);
}

} // namespace
