/*
 * Checks the arena-backed hash set and map through what callers can observe: bucket counts, lookup
 * results, iteration order and element counts. The fixture creates a compiler for each test and
 * takes its scratch arena, which every container under test is initialised with. The set hands
 * back the very pointers it was given, so the tests compare addresses to tell equal keys apart.
 * The last test needs no arena and checks the integer hash and comparison alone.
 */
#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "support/ArenaHashMap.h"
#include "support/ArenaHashSet.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

struct Key {
    uint32_t value;
    int tag;
};

// Zero means equal. The tag takes no part, so two keys with the same value are duplicates to the
// set yet remain distinct objects.
int32_t CompareKeys(const void* element, const void* key) {
    return static_cast<int32_t>(static_cast<const Key*>(element)->value - static_cast<const Key*>(key)->value);
}

// The value is its own hash, which lets a test choose the bucket a key lands in.
int32_t HashKey(const void* key) { return static_cast<int32_t>(static_cast<const Key*>(key)->value); }

class ArenaHashTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler = client.Create(14);
        arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    }
    void TearDown() override { DestroyCompiler(compiler); }

    FakeClient client;
    Compiler* compiler = nullptr;
    Arena* arena = nullptr;
};

TEST_F(ArenaHashTest, BucketCountRoundsUpToPowerOfTwo) {
    for (auto [requested, expected] : {std::pair{5u, 8u}, {8u, 8u}, {1u, 1u}, {256u, 256u}}) {
        ArenaHashSet set;
        set.Init(arena, CompareKeys, HashKey, requested);
        EXPECT_EQ(set.BucketCount(), expected);
    }
}

TEST_F(ArenaHashTest, DuplicatesAreKeptAndRemovedNewestFirst) {
    ArenaHashSet set;
    set.Init(arena, CompareKeys, HashKey, 8);
    Key a{3, 1};
    Key b{3, 2};
    set.Insert(&a);
    set.Insert(&b);
    EXPECT_EQ(set.Count(), 2u);
    Key probe{3, 0};
    EXPECT_EQ(set.Find(&probe), &b);
    set.Remove(&probe);
    EXPECT_EQ(set.Find(&probe), &a);
    EXPECT_EQ(set.Count(), 1u);
}

TEST_F(ArenaHashTest, SingleBucketRehashesWhenItHoldsTwo) {
    ArenaHashSet set;
    set.Init(arena, CompareKeys, HashKey, 1);
    Key a{0, 0};
    Key b{1, 0};
    set.Insert(&a);
    EXPECT_EQ(set.BucketCount(), 1u);
    set.Insert(&b);
    EXPECT_EQ(set.BucketCount(), 2u);
    EXPECT_EQ(set.Find(&a), &a);
    EXPECT_EQ(set.Find(&b), &b);
}

TEST_F(ArenaHashTest, ManyElementsStayFindable) {
    ArenaHashSet set;
    set.Init(arena, CompareKeys, HashKey, 4);
    // Sized up front: the set keeps pointers to these elements, and growing the vector would leave
    // them dangling.
    std::vector<Key> keys(1000);
    for (uint32_t i = 0; i < keys.size(); ++i) {
        keys[i] = Key{i * 7, static_cast<int>(i)};
        set.Insert(&keys[i]);
    }
    for (Key& key : keys) EXPECT_EQ(set.Find(&key), &key);
    // Every inserted value is a multiple of 7, so 3 cannot be present.
    Key missing{3, 0};
    EXPECT_EQ(set.Find(&missing), nullptr);
}

TEST_F(ArenaHashTest, IteratorVisitsBucketsInOrderNewestFirst) {
    ArenaHashSet set;
    set.Init(arena, CompareKeys, HashKey, 8);
    ArenaHashSet::Iterator empty(&set);
    EXPECT_EQ(empty.Next(), nullptr);
    Key a{3, 0};
    // With 8 buckets, 11 shares bucket 3 with the key before it (11 mod 8 = 3) and comes out first
    // as the newer one; 5 follows from a later bucket.
    Key b{11, 0};
    Key e{5, 0};
    set.Insert(&a);
    set.Insert(&b);
    set.Insert(&e);
    ArenaHashSet::Iterator it(&set);
    EXPECT_EQ(it.Next(), &b);
    EXPECT_EQ(it.Next(), &a);
    EXPECT_EQ(it.Next(), &e);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(ArenaHashTest, MapInsertSetAndFind) {
    ArenaHashMap map;
    map.Init(arena, CompareUnsigned64, HashInt64, 16);
    int a = 0;
    int b = 0;
    int v = 0;
    map.Insert(42, &a);
    map.Insert(42, &b);
    EXPECT_EQ(map.Find(42), &b);
    // Repeating a pair already present adds nothing, so the count stays at two.
    map.Insert(42, &b);
    EXPECT_EQ(map.Count(), 2u);
    // Set replaces the older of the two entries and returns its value, while Find still answers
    // with the newer.
    EXPECT_EQ(map.Set(42, &v), &a);
    EXPECT_EQ(map.Find(42), &b);
    EXPECT_EQ(map.Set(7, &v), nullptr);
    EXPECT_EQ(map.Find(7), &v);
    map.Clear();
    EXPECT_EQ(map.Find(42), nullptr);
    EXPECT_EQ(map.Count(), 0u);
}

TEST(HashInt64, MatchesTheIntegerHash) {
    uint64_t key = 0;
    uint64_t k = ~key + (key << 18);
    k ^= k >> 31;
    k *= 21;
    k ^= k >> 11;
    k *= 65;
    EXPECT_EQ(HashInt64(0), static_cast<uint32_t>(k ^ (k >> 22)));
    EXPECT_NE(HashInt64(1), HashInt64(2));
    EXPECT_EQ(CompareUnsigned64(1, 2), -1);
    // Read as signed, all ones would be -1 and sort below 2.
    EXPECT_EQ(CompareUnsigned64(~0ull, 2), 1);
    EXPECT_EQ(CompareUnsigned64(5, 5), 0);
}

} // namespace
