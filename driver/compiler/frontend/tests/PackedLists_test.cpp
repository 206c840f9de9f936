#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "support/Arena.h"
#include "support/PackedLists.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace sc;

namespace {

// Each slot's list holds its items in the order the pairs give them (the
// liveness lists and the merged values' walks rely on that order), slots
// without a pair are empty, and the last slot, 0 and the first past the
// last keep their bounds.
TEST(PackedLists, EachSlotKeepsItsItemsInThePairsOrder) {
    struct Case {
        const char* what;
        uint32_t slots;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        std::vector<std::vector<uint32_t>> lists; // by slot
    };
    const std::vector<Case> cases = {
        {"no pairs", 3, {}, {{}, {}, {}}},
        {"one slot, items out of order", 1, {{0, 7}, {0, 2}, {0, 7}, {0, 0}}, {{7, 2, 7, 0}}},
        {"slots interleaved", 4, {{2, 5}, {0, 1}, {2, 3}, {3, 9}, {0, 4}}, {{1, 4}, {}, {5, 3}, {9}}},
        {"only the last slot", 5, {{4, 8}, {4, 6}}, {{}, {}, {}, {}, {8, 6}}},
        {"only slot 0", 3, {{0, 0xFFFFFFFFu}}, {{0xFFFFFFFFu}, {}, {}}},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Case& c : cases) {
        std::vector<uint64_t> pairs;
        for (const auto& [slot, item] : c.pairs) pairs.push_back(SlotPair(slot, item));
        const PackedLists lists = PackPairs(arena, c.slots, pairs.data(), static_cast<uint32_t>(pairs.size()));
        EXPECT_EQ(lists.Begin(0), 0u) << c.what;
        EXPECT_EQ(lists.End(c.slots - 1), pairs.size()) << c.what;
        for (uint32_t s = 0; s < c.slots; ++s) {
            const std::vector<uint32_t> got(lists.items + lists.Begin(s), lists.items + lists.End(s));
            EXPECT_EQ(got, c.lists[s]) << c.what << ", slot " << s;
        }
    }
    DestroyCompiler(compiler);
}

// Turned over, each slot lists the lists that hold it in ascending order;
// empty lists and slots stay empty, and lists longer than a chunk of the
// appended items read across the chunks' seams.
TEST(PackedLists, TransposedListsNameTheListsThatHoldEachSlot) {
    struct Case {
        const char* what;
        uint32_t slots;
        std::vector<std::vector<uint32_t>> lists;
    };
    std::vector<uint32_t> longList;
    for (uint32_t i = 0; i < 2 * ArenaChunkedVector<uint32_t>::kChunkSize + 3; ++i) longList.push_back(i % 5);
    const std::vector<Case> cases = {
        {"no lists", 2, {}},
        {"only empty lists", 3, {{}, {}, {}}},
        {"slots out of order", 4, {{3, 0}, {}, {2, 3, 1}, {0}}},
        {"slot 0 and the last slot", 6, {{5}, {0, 5}, {}}},
        {"across chunks", 5, {{4}, longList, {}, longList, {0}}},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Case& c : cases) {
        ArenaChunkedVector<uint32_t> items(arena);
        std::vector<uint32_t> start;
        std::vector<std::vector<uint32_t>> expected(c.slots);
        for (uint32_t k = 0; k < c.lists.size(); ++k) {
            start.push_back(items.Size());
            for (uint32_t slot : c.lists[k]) {
                items.PushBack(slot);
                expected[slot].push_back(k);
            }
        }
        start.push_back(items.Size());
        const auto count = static_cast<uint32_t>(c.lists.size());
        const PackedLists lists = TransposeLists(arena, c.slots, count, start.data(), items);
        EXPECT_EQ(lists.Begin(0), 0u) << c.what;
        EXPECT_EQ(lists.End(c.slots - 1), items.Size()) << c.what;
        for (uint32_t s = 0; s < c.slots; ++s) {
            const std::vector<uint32_t> got(lists.items + lists.Begin(s), lists.items + lists.End(s));
            EXPECT_EQ(got, expected[s]) << c.what << ", slot " << s;
        }
    }
    DestroyCompiler(compiler);
}

} // namespace
