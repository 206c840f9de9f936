/*
 * Checks a hash map that chains fixed-size groups: a bucket starts with one group, and once that
 * is full further groups come from blocks of 1, 2, 4 and so on. An address map group takes 7
 * entries, an address set group 14. Buckets are allocated on the first insert or on request, Reset
 * keeps the blocks, and Erase closes gaps so that a bucket stays in insertion order.
 * FlakyAllocator counts and refuses requests, which shows exactly when memory is taken. A random
 * run against std::map then mixes the operations.
 */
#include "core/HashMap.h"

#include "FlakyAllocator.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using TestDoubles::FlakyAllocator;

// Address keys of one bucket of a 32-bucket map: the bucket is bits 6-10.
uint64_t KeyInBucket(uint32_t bucket, uint32_t n) { return (uint64_t{n} << 11) | (uint64_t{bucket} << 6); }

TEST(HashKey, Lookup2WorkedByHand) {
    // Worked from the published lookup2, seeded from the byte table.
    EXPECT_EQ(HashKey(0), 0x06EA46C0u);
    EXPECT_EQ(HashKey(1), 0x433875EBu);
    EXPECT_EQ(HashKey(0x2C00), 0x29EEE4DDu);
    EXPECT_EQ(HashKey(0xDEADBEEF), 0x1DC65FA3u);
    EXPECT_EQ(HashName(""), 0xB788D4BDu);
    // Equal hashes do not make equal keys: the NameMap test below stores the null name and the
    // empty name as separate entries.
    EXPECT_EQ(HashName(nullptr), 0xB788D4BDu);
    EXPECT_EQ(HashName("abc"), 0xA7B5D183u);
    EXPECT_EQ(HashName("Hello, world"), 0x69BB21DCu) << "one whole 12-byte block, no tail";
    EXPECT_EQ(HashName("Hello, world!"), 0x436AF75Bu) << "a block and a one-byte tail";
}

TEST(HashMap, BucketCountsAndGroupShapes) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    // Counts are rounded up to a power of two: 33 becomes 64, and 0 is raised to 1.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {32, 32}, {33, 64}, {100, 128}, {1024, 1024}};
    for (auto [asked, got] : cases) {
        AddressMap map(&cb, asked);
        EXPECT_EQ(map.BucketCount(), got) << asked;
    }
    AddressMap byDefault(&cb);
    EXPECT_EQ(byDefault.BucketCount(), 32u);
    EXPECT_EQ(byDefault.Find(64), nullptr) << "no buckets yet: nothing found, nothing allocated";
    // Constructing a map takes no memory; seven have been built by now, six of them already
    // destroyed.
    EXPECT_EQ(flaky.Allocations(), 0u);
    EXPECT_TRUE(byDefault.Begin().AtEnd());
}

TEST(HashMap, OverflowGroupsAtTheEdgeOfAGroup) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        // The 8th key of an address map bucket and the 15th of an address set
        // bucket open an overflow group; keys of both groups are found, and an
        // absent key is refused at the first group that is not full.
        AddressMap map(&cb);
        AddressSet set(&cb);
        // Buckets are taken up front, so an allocation counted after base can only be for an
        // overflow group.
        ASSERT_EQ(map.AllocateBuckets(), Success);
        ASSERT_EQ(set.AllocateBuckets(), Success);
        const uint64_t base = flaky.Allocations();
        for (uint32_t i = 0; i < 7; ++i) {
            uint8_t* v = nullptr;
            ASSERT_EQ(map.FindOrInsert(KeyInBucket(5, i), nullptr, &v), Success);
            StoreValue(v, 100 + i);
        }
        EXPECT_EQ(flaky.Allocations(), base) << "seven fit in the bucket's own group";
        uint8_t* eighth = nullptr;
        ASSERT_EQ(map.FindOrInsert(KeyInBucket(5, 7), nullptr, &eighth), Success);
        StoreValue(eighth, 107);
        EXPECT_EQ(flaky.Allocations(), base + 1);
        EXPECT_EQ(map.Allocator().CurrentBlock(), 0);
        for (uint32_t i = 0; i < 8; ++i) {
            ASSERT_NE(map.Find(KeyInBucket(5, i)), nullptr) << i;
            EXPECT_EQ(LoadValue(map.Find(KeyInBucket(5, i))), 100u + i);
        }
        EXPECT_EQ(map.Find(KeyInBucket(5, 8)), nullptr);

        for (uint32_t i = 0; i < 14; ++i) {
            ASSERT_EQ(set.Insert(KeyInBucket(31, i)), Success);
        }
        EXPECT_EQ(flaky.Allocations(), base + 1) << "fourteen fit in the bucket's own group";
        ASSERT_EQ(set.Insert(KeyInBucket(31, 14)), Success);
        EXPECT_EQ(flaky.Allocations(), base + 2);
        for (uint32_t i = 0; i < 15; ++i) {
            EXPECT_TRUE(set.Contains(KeyInBucket(31, i))) << i;
        }
        EXPECT_FALSE(set.Contains(KeyInBucket(31, 15)));
        EXPECT_EQ(set.Count(), 15u);

        // An existing key: same value pointer, flag set, count unchanged.
        bool existed = false;
        uint8_t* again = nullptr;
        ASSERT_EQ(map.FindOrInsert(KeyInBucket(5, 7), &existed, &again), Success);
        EXPECT_TRUE(existed);
        EXPECT_EQ(again, eighth);
        EXPECT_EQ(map.Count(), 8u);
        ASSERT_EQ(set.Insert(KeyInBucket(31, 3)), Success);
        EXPECT_EQ(set.Count(), 15u);
    }
    // The map and the set ended with the block above; a nonzero count would mean that buckets or
    // overflow blocks were not returned.
    EXPECT_EQ(flaky.Live(), 0);
}

TEST(HashMap, EraseClosesTheGapAcrossTheChainAndKeepsTheOrder) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        AddressMap map(&cb);
        std::vector<uint64_t> order;
        for (uint32_t i = 0; i < 9; ++i) {
            uint8_t* v = nullptr;
            ASSERT_EQ(map.FindOrInsert(KeyInBucket(3, i), nullptr, &v), Success);
            StoreValue(v, 100 + i);
            order.push_back(KeyInBucket(3, i));
        }
        const uint64_t allocations = flaky.Allocations();
        auto walk = [&] {
            std::vector<uint64_t> keys;
            map.ForEach([&](uint64_t key, uint8_t* v) {
                // KeyInBucket puts its number at bit 11, so the shift recovers it: bucket 3,
                // number 4 is 8192 + 192 = 8384, and 8384 >> 11 = 4 goes with value 104.
                EXPECT_EQ(LoadValue(v), 100 + ((key >> 11) & 0xFF)) << "the value travels with its key";
                keys.push_back(key);
            });
            return keys;
        };
        // Nine keys: seven in the bucket's group, two in the overflow group.
        // Erasing the second pulls the first overflow key into the last slot.
        EXPECT_FALSE(map.Erase(KeyInBucket(3, 20)));
        EXPECT_FALSE(map.Erase(KeyInBucket(4, 1))) << "another bucket";
        // Afterwards the bucket's own group holds numbers 0, 2, 3, 4, 5, 6, 7 and the overflow
        // group only 8.
        ASSERT_TRUE(map.Erase(KeyInBucket(3, 1)));
        order.erase(order.begin() + 1);
        EXPECT_EQ(walk(), order);
        EXPECT_EQ(map.Count(), 8u);
        EXPECT_FALSE(map.Erase(KeyInBucket(3, 1))) << "erased once";
        for (uint64_t key : order) {
            EXPECT_NE(map.Find(key), nullptr) << "found past a group that just lost an entry";
        }
        // The last overflow key, then the first: the overflow group empties
        // and stays for the next insert, whose value starts zeroed.
        ASSERT_TRUE(map.Erase(KeyInBucket(3, 8)));
        // Number 0 led the first group, so 2 to 7 move up one place and the seventh slot falls
        // free.
        ASSERT_TRUE(map.Erase(KeyInBucket(3, 0)));
        order.erase(order.begin());
        order.pop_back();
        EXPECT_EQ(walk(), order);
        bool existed = true;
        uint8_t* v = nullptr;
        // Number 30 takes the freed seventh slot, which held number 7 and its value 107 before, so
        // reading 0 shows that the slot was cleared. Number 31 then finds that group full and goes
        // to the emptied overflow group.
        ASSERT_EQ(map.FindOrInsert(KeyInBucket(3, 30), &existed, &v), Success);
        EXPECT_FALSE(existed);
        EXPECT_EQ(LoadValue(v), 0u);
        StoreValue(v, 100 + 30);
        ASSERT_EQ(map.FindOrInsert(KeyInBucket(3, 31), &existed, &v), Success);
        EXPECT_EQ(LoadValue(v), 0u);
        StoreValue(v, 100 + 31);
        EXPECT_EQ(flaky.Allocations(), allocations) << "the emptied overflow group is reused";
        order.push_back(KeyInBucket(3, 30));
        order.push_back(KeyInBucket(3, 31));
        EXPECT_EQ(walk(), order);

        AddressSet never(&cb);
        EXPECT_FALSE(never.Erase(64)) << "a map without buckets has nothing to erase";
    }
    EXPECT_EQ(flaky.Live(), 0);
}

TEST(HashMap, ResetKeepsTheBlocksAndAFailedGroupIsRetriedOnTheSameBlock) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        // With a single bucket all keys land in one chain, so the number of groups follows from
        // the key count alone.
        AddressMap map(&cb, 1, AllocPlatformChain);
        ASSERT_EQ(map.AllocateBuckets(), Success);
        EXPECT_EQ(flaky.LastKind(), AllocPlatformChain) << "the map's kind reaches the allocator";
        // 7 in the bucket, then 1 + 2 + 4 groups of blocks 0-2.
        for (uint32_t i = 0; i < 7 * 8; ++i) {
            ASSERT_EQ(map.Insert(uint64_t{i} << 6), Success) << i;
        }
        // Of the 56 keys, 49 overflow and fill exactly 7 groups of 7. Block 2 is therefore full,
        // and one more key needs block 3.
        EXPECT_EQ(map.Allocator().CurrentBlock(), 2);
        const uint64_t warm = flaky.Allocations();

        // Drops the entries and the position in the blocks but not the blocks: the -1 below means
        // that the next overflow group comes from block 0 again.
        map.Reset();
        EXPECT_EQ(map.Count(), 0u);
        EXPECT_TRUE(map.Begin().AtEnd());
        EXPECT_EQ(map.Find(0), nullptr);
        EXPECT_EQ(map.Allocator().CurrentBlock(), -1);
        // The same number of keys needs the same 7 overflow groups, which the kept blocks can
        // supply.
        for (uint32_t i = 0; i < 7 * 8; ++i) {
            bool existed = true;
            uint8_t* v = nullptr;
            ASSERT_EQ(map.FindOrInsert(uint64_t{i} << 6, &existed, &v), Success) << i;
            EXPECT_FALSE(existed);
            EXPECT_EQ(LoadValue(v), 0u) << "reused groups come back zeroed";
        }
        EXPECT_EQ(flaky.Allocations(), warm) << "block 0 and on are reused without allocating";

        // Block 3 is new: refused once, the insert fails with nothing stored
        // and the allocator stays on block 2, so the next insert retries it.
        flaky.FailNext(1);
        const uint64_t key = uint64_t{7 * 8} << 6;
        EXPECT_EQ(map.Insert(key), ErrorOutOfMemory);
        EXPECT_EQ(map.Count(), 56u);
        EXPECT_FALSE(map.Contains(key));
        EXPECT_EQ(map.Allocator().CurrentBlock(), 2);
        EXPECT_FALSE(map.Allocator().HasBlock(3));
        ASSERT_EQ(map.Insert(key), Success);
        EXPECT_EQ(map.Allocator().CurrentBlock(), 3);
        EXPECT_TRUE(map.Contains(key));
        EXPECT_EQ(map.Count(), 57u);
    }
    EXPECT_EQ(flaky.Live(), 0);

    // Buckets that cannot be had: -4, and the map stays usable.
    AddressMap map(&cb);
    // This map has no buckets yet, so the single refusal hits the request for them rather than one
    // for an overflow group.
    flaky.FailNext(1);
    EXPECT_EQ(map.Insert(64), ErrorOutOfMemory);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Insert(64), Success);
    EXPECT_TRUE(map.Contains(64));
}

TEST(HashMap, IterationRunsByBucketThenChainThenSlot) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    AddressMap map(&cb);
    EXPECT_TRUE(map.Begin().AtEnd());

    // Only the last bucket: exactly its one entry.
    ASSERT_EQ(map.Insert(KeyInBucket(31, 9)), Success);
    std::vector<uint64_t> seen;
    map.ForEach([&](uint64_t key, uint8_t*) { seen.push_back(key); });
    EXPECT_EQ(seen, std::vector<uint64_t>{KeyInBucket(31, 9)});

    // Ten keys into bucket 3 (a chain of two groups) and a few elsewhere, in
    // a scrambled order; within a bucket the order is that of insertion.
    std::vector<uint64_t> keys = {KeyInBucket(7, 1), KeyInBucket(0, 4)};
    for (uint32_t i = 0; i < 10; ++i) {
        // Numbers run down from 20 to 11, so insertion order is the reverse of key order and
        // sorted entries would fail the test. The first seven, 20 to 14, fill the bucket's group,
        // and 13 to 11 go to the overflow group.
        keys.push_back(KeyInBucket(3, 20 - i));
    }
    // Inserted after the others but expected second: the bucket decides first, and the time of
    // insertion only within it.
    keys.push_back(KeyInBucket(0, 2));
    for (uint64_t key : keys) {
        ASSERT_EQ(map.Insert(key), Success);
    }
    std::vector<uint64_t> expected = {KeyInBucket(0, 4), KeyInBucket(0, 2)};
    for (uint32_t i = 0; i < 10; ++i) {
        expected.push_back(KeyInBucket(3, 20 - i));
    }
    expected.push_back(KeyInBucket(7, 1));
    expected.push_back(KeyInBucket(31, 9));
    seen.clear();
    // Walks with the iterator where the first part used ForEach, so both are checked for order.
    for (auto it = map.Begin(); !it.AtEnd(); it.Next()) {
        seen.push_back(it.GetKey());
    }
    EXPECT_EQ(seen, expected);
}

TEST(HashMap, NameMapComparesCharactersAndKeepsTheCallersPointer) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    NameMap map(&cb, 4);
    std::string first = "texture";
    // Equal text at another address, so only a comparison of characters can find the entry.
    std::string copy = "texture";
    uint8_t* v = nullptr;
    bool existed = true;
    ASSERT_EQ(map.FindOrInsert(first.c_str(), &existed, &v), Success);
    EXPECT_FALSE(existed);
    StoreValue(v, 42);
    ASSERT_EQ(map.FindOrInsert(copy.c_str(), &existed, &v), Success);
    EXPECT_TRUE(existed) << "equal characters are the same key";
    EXPECT_EQ(LoadValue(v), 42u);
    EXPECT_EQ(map.Find("textur"), nullptr);
    EXPECT_EQ(map.Find(nullptr), nullptr);
    // The null name is a key of its own: Find missed it above only because it had not been
    // inserted yet.
    ASSERT_EQ(map.FindOrInsert(nullptr, &existed, &v), Success);
    EXPECT_FALSE(existed);
    ASSERT_EQ(map.FindOrInsert(nullptr, &existed, &v), Success);
    EXPECT_TRUE(existed) << "two null names are equal";
    ASSERT_EQ(map.FindOrInsert("", &existed, &v), Success);
    EXPECT_FALSE(existed) << "the empty name is not the null one";
    EXPECT_EQ(map.Count(), 3u);
    map.ForEach([&](const char* key, uint8_t*) {
        if (key != nullptr && std::string(key) == "texture") {
            // The map holds the pointer from the first insert, and the later lookup through copy
            // did not replace it. A key's string must therefore outlive its use in the map.
            EXPECT_EQ(key, first.c_str());
        }
    });
}

// Random sequences of inserts, erases, finds and resets against a standard model,
// with half the allocations refused: a refused insert stores nothing, and
// no stored entry is ever lost.
template <typename Map, typename Key, typename MakeKey>
void RunAgainstModel(uint32_t seed, uint32_t buckets, MakeKey make) {
    // One seed drives both the refusals and the steps, through separate generators, so a failing
    // run can be repeated.
    FlakyAllocator flaky(seed);
    const AllocCallbacks cb = flaky.Callbacks();
    std::mt19937 rng(seed);
    {
        Map map(&cb, buckets);
        // With const char* keys the model orders by pointer while NameMap compares characters. The
        // two agree because make returns the same pointer for the same number and different
        // numbers have different names.
        std::map<Key, uint64_t> model;
        flaky.FailOneIn(2);
        uint64_t refused = 0;
        for (uint32_t step = 0; step < 6000; ++step) {
            // Out of 100, 0 to 59 insert, 60 to 74 erase, 75 to 97 find, and 98 and 99 reset.
            const uint32_t op = rng() % 100;
            const Key key = make(rng() % 700);
            if (op < 60) {
                bool existed = false;
                uint8_t* v = nullptr;
                const Result r = map.FindOrInsert(key, &existed, &v);
                if (r == ErrorOutOfMemory) {
                    ++refused;
                    ASSERT_EQ(model.count(key), 0u) << "only a new key can be refused";
                    ASSERT_EQ(map.Find(key), nullptr);
                    // The refused key must not enter the model and there is no value to store, so
                    // the rest of the step is skipped.
                    continue;
                }
                ASSERT_EQ(r, Success);
                ASSERT_EQ(existed, model.count(key) == 1);
                // The model is indexed only for a key it already has, because operator[] would
                // otherwise add one.
                ASSERT_EQ(LoadValue(v), existed ? model[key] : 0) << "a new key's value starts zeroed";
                // The step number differs for each write, so a stale or misplaced value shows up
                // in a later check.
                model[key] = step;
                StoreValue(v, step);
            } else if (op < 75) {
                // std::map::erase returns how many entries it removed, 0 or 1, which must match
                // the map's own answer.
                ASSERT_EQ(map.Erase(key), model.erase(key) == 1);
            } else if (op < 98) {
                const uint8_t* v = map.Find(key);
                auto it = model.find(key);
                ASSERT_EQ(v != nullptr, it != model.end());
                if (v != nullptr) {
                    ASSERT_EQ(LoadValue(v), it->second);
                }
            } else {
                map.Reset();
                model.clear();
            }
            ASSERT_EQ(map.Count(), model.size());
        }
        // Guards the test itself: without refusals, the failure path above would not have run.
        EXPECT_GT(refused, 0u);
        std::map<Key, uint64_t> iterated;
        // emplace reports false for a key already seen, so an entry visited twice fails here; the
        // comparison with the model then finds missing or extra ones.
        map.ForEach([&](Key key, uint8_t* v) { EXPECT_TRUE(iterated.emplace(key, LoadValue(v)).second); });
        EXPECT_EQ(iterated, model);
    }
    EXPECT_EQ(flaky.Live(), 0);
}

TEST(HashMap, AgreesWithAModelUnderRefusedAllocations) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // The assertions sit in a shared helper, so the trace adds the seed to their failure
        // messages.
        SCOPED_TRACE(seed);
        // Multiples of 64 leave the low six bits clear, like the address keys above, whose bucket
        // is taken from the bits starting at 6.
        RunAgainstModel<AddressMap, uint64_t>(seed, 8, [](uint32_t n) { return uint64_t{n} * 64; });
        RunAgainstModel<HashMap32, uint32_t>(seed, 16, [](uint32_t n) { return n * 4; });
    }
    // Names live in a table that outlives the map.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 700; ++i) {
        names.push_back("name" + std::to_string(i));
    }
    RunAgainstModel<NameMap, const char*>(9, 8, [&](uint32_t n) { return names[n].c_str(); });
}

} // namespace
