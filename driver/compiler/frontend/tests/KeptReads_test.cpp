#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "support/Arena.h"
#include "support/KeptReads.h"
#include "support/PackedLists.h"
#include "support/StrongComponents.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace sc;

namespace {

// A partial write's read carries the value only into blocks a write of it
// reaches: round a loop that writes it, below an earlier write, never up to
// a block no write comes before.
TEST(KeptReads, LiveOnlyWhereAWriteReaches) {
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<std::pair<uint32_t, uint32_t>> edges; // (from, to)
        std::vector<uint32_t> keepers;
        std::vector<uint32_t> destinations;
        std::set<uint32_t> writes;
        std::set<uint32_t> into;
    };
    const std::vector<Case> cases = {
        {"written in part in a line, nothing before", 3, {{1, 2}, {2, 3}}, {3}, {3}, {3}, {}},
        {"written in part round a loop", 4, {{1, 2}, {2, 3}, {3, 2}, {3, 4}}, {3}, {3}, {3}, {2, 3}},
        {"written whole at the entry, in part below", 3, {{1, 2}, {2, 3}}, {3}, {1, 3}, {1, 3}, {2, 3}},
        // The loop before the write numbers lower: the walk back stops at it.
        {"a loop before the loop that writes it",
         6,
         {{1, 2}, {2, 3}, {3, 2}, {3, 4}, {4, 5}, {5, 4}, {5, 6}},
         {5},
         {5},
         {5},
         {4, 5}},
        // The write in the arm reaches the join; the other arm is on no way
        // from a write.
        {"written in one arm, in part after the join", 4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {4}, {2, 4}, {2, 4}, {4}},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Case& c : cases) {
        std::vector<uint64_t> in;
        std::vector<uint64_t> out;
        for (const auto& [from, to] : c.edges) {
            in.push_back(SlotPair(to, from));
            out.push_back(SlotPair(from, to));
        }
        const PackedLists ways = PackPairs(arena, c.count + 1, in.data(), static_cast<uint32_t>(in.size()));
        const PackedLists onward = PackPairs(arena, c.count + 1, out.data(), static_cast<uint32_t>(out.size()));
        KeptReads kept(arena, c.count, ways, onward, NumberStrongComponents(arena, c.count, ways.start, ways.items));
        std::set<uint32_t> into;
        kept.Walk(
            1, c.keepers.data(), static_cast<uint32_t>(c.keepers.size()), c.destinations.data(),
            static_cast<uint32_t>(c.destinations.size()), [&](uint32_t b) { return c.writes.count(b) != 0; },
            [&](uint32_t b) { EXPECT_TRUE(into.insert(b).second) << c.what << ": block " << b << " twice"; });
        EXPECT_EQ(into, c.into) << c.what;
    }
    DestroyCompiler(compiler);
}

// Beside a dense fixed point (live where a partial write's read is met
// before a write, and some write lies on a way in) on shapes with more
// than one way into a loop, a block no way reaches writing into a loop, and
// a loop that is its own way in, for every way of marking each block as
// writing nothing, the whole value, or part of it first.
TEST(KeptReads, EqualsTheDenseFixedPointOnEveryMarking) {
    struct Shape {
        const char* what;
        uint32_t count;
        std::vector<std::pair<uint32_t, uint32_t>> edges; // (from, to)
    };
    const std::vector<Shape> shapes = {
        {"a loop entered at either block", 4, {{1, 2}, {1, 3}, {2, 3}, {3, 2}, {3, 4}}},
        {"a loop of three entered at two", 5, {{1, 2}, {1, 4}, {2, 3}, {3, 4}, {4, 2}, {4, 5}}},
        {"a block no way reaches writes into a loop", 5, {{1, 2}, {2, 3}, {3, 2}, {3, 4}, {5, 3}}},
        {"a block its own way in, after a loop entered twice",
         5,
         {{1, 2}, {1, 3}, {2, 3}, {3, 2}, {3, 4}, {4, 4}, {4, 5}}},
        {"an inner loop entered at either block, inside a loop",
         6,
         {{1, 2}, {2, 3}, {2, 4}, {3, 4}, {4, 3}, {4, 5}, {5, 2}, {5, 6}}},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Shape& shape : shapes) {
        const uint32_t n = shape.count;
        std::vector<uint64_t> in;
        std::vector<uint64_t> out;
        for (const auto& [from, to] : shape.edges) {
            in.push_back(SlotPair(to, from));
            out.push_back(SlotPair(from, to));
        }
        const PackedLists ways = PackPairs(arena, n + 1, in.data(), static_cast<uint32_t>(in.size()));
        const PackedLists onward = PackPairs(arena, n + 1, out.data(), static_cast<uint32_t>(out.size()));
        KeptReads kept(arena, n, ways, onward, NumberStrongComponents(arena, n, ways.start, ways.items));
        uint32_t markings = 1;
        for (uint32_t b = 0; b < n; ++b) markings *= 3;
        // One walker serves every marking, as it serves every value.
        for (uint32_t marking = 0; marking < markings; ++marking) {
            // Per block: 0 no write, 1 a whole write, 2 a partial write first.
            std::vector<uint32_t> state(n + 1, 0);
            for (uint32_t b = 1, m = marking; b <= n; ++b, m /= 3) state[b] = m % 3;
            std::vector<uint32_t> keepers;
            std::vector<uint32_t> writers;
            for (uint32_t b = 1; b <= n; ++b) {
                if (state[b] == 2) keepers.push_back(b);
                if (state[b] != 0) writers.push_back(b);
            }
            std::vector<bool> live(n + 1, false);
            std::vector<bool> reach(n + 1, false);
            for (bool changed = true; changed;) {
                changed = false;
                for (const auto& [from, to] : shape.edges) {
                    const bool liveFrom = state[from] == 2 || (state[from] == 0 && live[to]);
                    if (liveFrom && !live[from]) changed = live[from] = true;
                    if ((state[from] != 0 || reach[from]) && !reach[to]) changed = reach[to] = true;
                }
                for (uint32_t b = 1; b <= n; ++b)
                    if (state[b] == 2 && !live[b]) changed = live[b] = true;
            }
            std::set<uint32_t> expected;
            for (uint32_t b = 1; b <= n; ++b)
                if (live[b] && reach[b]) expected.insert(b);
            std::set<uint32_t> into;
            kept.Walk(
                marking + 1, keepers.data(), static_cast<uint32_t>(keepers.size()), writers.data(),
                static_cast<uint32_t>(writers.size()), [&](uint32_t b) { return state[b] != 0; },
                [&](uint32_t b) { EXPECT_TRUE(into.insert(b).second) << shape.what << ": block " << b << " twice"; });
            EXPECT_EQ(into, expected) << shape.what << ", marking " << marking;
        }
    }
    DestroyCompiler(compiler);
}

} // namespace
