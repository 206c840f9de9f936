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
// empty lists and slots stay empty, lists longer than a chunk of the
// appended items read across the chunks' seams, and so many items that
// they go through groups of slots come out the same.
TEST(PackedLists, TransposedListsNameTheListsThatHoldEachSlot) {
    struct Case {
        const char* what;
        uint32_t slots;
        std::vector<std::vector<uint32_t>> lists;
    };
    std::vector<uint32_t> longList;
    for (uint32_t i = 0; i < 2 * ArenaChunkedVector<uint32_t>::kChunkSize + 3; ++i) longList.push_back(i % 5);
    // Enough lists over every slot of enough slots, each in its own order,
    // that they are turned over through groups of slots; and as many over
    // one slot fewer, which turns them over directly.
    auto overEverySlot = [](uint32_t slots) {
        std::vector<std::vector<uint32_t>> lists(kPackGroupedItems / slots + 1);
        for (uint32_t k = 0; k < lists.size(); ++k)
            for (uint32_t i = 0; i < slots; ++i) lists[k].push_back((i * 7 + k) % slots);
        return lists;
    };
    const std::vector<Case> cases = {
        {"no lists", 2, {}},
        {"only empty lists", 3, {{}, {}, {}}},
        {"slots out of order", 4, {{3, 0}, {}, {2, 3, 1}, {0}}},
        {"slot 0 and the last slot", 6, {{5}, {0, 5}, {}}},
        {"across chunks", 5, {{4}, longList, {}, longList, {0}}},
        {"many lists over every slot", kPackGroupedSlots, overEverySlot(kPackGroupedSlots)},
        {"many lists over one slot too few to group", kPackGroupedSlots - 1, overEverySlot(kPackGroupedSlots - 1)},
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

// Past kPackGroupedItems items over kPackGroupedSlots slots the lists are
// placed through groups of neighbouring slots: the lists are the ones
// placing each item directly makes, whatever the spread. Cases at the edges
// of the groups: the first count and the first slot count placed so (and
// one below each), a group filled to exactly its share and one past it, a
// slot holding more than a group's share alone, or every item (the last
// group, the last slot), items so large that a group spans the fewest
// slots it may, items one bit wider, and a stray pair of a slot past the
// last (a caller's "no slot" of -1, the first and second slot past and one
// far past), which lists of the slots never show and which writes nothing
// outside the lists.
TEST(PackedLists, ManyItemsPackAsEachWouldAlone) {
    struct Case {
        const char* what;
        uint32_t slots;
        // Pair i goes to slot slotOf(i) with item itemOf(i).
        uint32_t count;
        uint32_t (*slotOf)(uint32_t i, uint32_t slots);
        uint32_t (*itemOf)(uint32_t i);
    };
    auto spread = [](uint32_t i, uint32_t slots) { return (i * 7919u) % slots; };
    auto descending = [](uint32_t i, uint32_t slots) { return slots - 1 - i % slots; };
    auto halfInSlot3 = [](uint32_t i, uint32_t slots) { return i % 2 ? 3u : (i * 31u) % slots; };
    auto small = [](uint32_t i) { return i % 97u; };
    auto index = [](uint32_t i) { return i; };
    auto wide = [](uint32_t i) { return 0x00FFFFFFu - i % 1000u; };
    auto tooWide = [](uint32_t i) { return 0x01FFFFFFu - i % 1000u; };
    // The first pairs of a case make its edge; the rest spread over the
    // slots past the first few.
    constexpr uint32_t kMany = kPackGroupedItems + 5;
    constexpr uint32_t kSlots = kPackGroupedSlots;
    const std::vector<Case> cases = {
        {"one below the grouped count", kSlots, kPackGroupedItems - 1, spread, small},
        {"the first grouped count", kSlots, kPackGroupedItems, spread, small},
        {"one slot below the grouped slots", kSlots - 1, kMany, spread, small},
        {"lists over every slot, descending", kSlots, 3 * kSlots, descending, index},
        {"two slots fill a group exactly", kSlots, kMany,
         [](uint32_t i, uint32_t slots) { return i < kPackGroupItems ? i % 2 : 2 + (i * 7919u) % (slots - 2); }, small},
        {"two slots one past a group's share", kSlots, kMany,
         [](uint32_t i, uint32_t slots) { return i <= kPackGroupItems ? i % 2 : 2 + (i * 7919u) % (slots - 2); },
         small},
        {"one slot over a group's share", kSlots, kMany, halfInSlot3, index},
        {"every item in the last slot", kSlots, kPackGroupedItems, [](uint32_t, uint32_t slots) { return slots - 1; },
         index},
        {"items leave eight bits a group", kSlots, kMany, spread, wide},
        {"items one bit too wide for a group", kSlots, kMany, spread, tooWide},
        {"a stray pair past the last slot", kSlots, kMany,
         [](uint32_t i, uint32_t slots) { return i == 77 ? 0xFFFFFFFFu : (i * 7919u) % slots; }, small},
        {"a stray pair at the first slot past the last", kSlots, kMany,
         [](uint32_t i, uint32_t slots) { return i == 77 ? slots : (i * 7919u) % slots; }, small},
        {"a stray pair two past the last slot", 900, 1000,
         [](uint32_t i, uint32_t slots) { return i == 77 ? slots + 1 : (i * 7919u) % slots; }, small},
        {"a stray pair far past the last slot", 900, 1000,
         [](uint32_t i, uint32_t slots) { return i == 77 ? 0xFFFFFFFEu : (i * 7919u) % slots; }, small},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    for (const Case& c : cases) {
        std::vector<uint64_t> pairs;
        std::vector<std::vector<uint32_t>> expected(c.slots);
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint32_t slot = c.slotOf(i, c.slots);
            pairs.push_back(SlotPair(slot, c.itemOf(i)));
            if (slot < c.slots) expected[slot].push_back(c.itemOf(i));
        }
        const PackedLists lists = PackPairs(arena, c.slots, pairs.data(), c.count);
        EXPECT_EQ(lists.End(c.slots - 1), c.count) << c.what;
        uint32_t wrong = 0;
        for (uint32_t s = 0; s < c.slots; ++s)
            wrong += std::vector<uint32_t>(lists.items + lists.Begin(s), lists.items + lists.End(s)) != expected[s];
        EXPECT_EQ(wrong, 0u) << c.what;
    }
    DestroyCompiler(compiler);
}

} // namespace
