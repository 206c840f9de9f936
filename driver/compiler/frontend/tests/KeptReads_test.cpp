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

} // namespace
