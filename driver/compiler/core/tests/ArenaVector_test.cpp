#include "support/Arena.h"
#include "support/ArenaChunkedVector.h"
#include "support/ArenaVector.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

class ArenaVectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler = client.Create(14);
        ASSERT_NE(compiler, nullptr);
        arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    }
    void TearDown() override { DestroyCompiler(compiler); }

    FakeClient client;
    Compiler* compiler = nullptr;
    Arena* arena = nullptr;
};

TEST_F(ArenaVectorTest, StartsWithCapacityTwoAndDoublesOnPush) {
    ArenaVector<void*> v(arena);
    EXPECT_EQ(v.Capacity(), 2u);
    EXPECT_EQ(v.Size(), 0u);
    int items[5];
    for (int& item : items) v.PushBack(&item);
    EXPECT_EQ(v.Size(), 5u);
    EXPECT_EQ(v.Capacity(), 8u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], &items[i]);
}

TEST_F(ArenaVectorTest, IndexingPastSizeZeroFillsTheGapEvenWithoutZeroFill) {
    ArenaVector<uint64_t> v(arena);
    v.PushBack(1);
    v.At(1) = 0xDEAD; // stale data in spare capacity
    EXPECT_EQ(v[1], 0u);
    EXPECT_EQ(v.Size(), 2u);
}

TEST_F(ArenaVectorTest, IndexingPastCapacityGrowsByDoublingFromCapacity) {
    struct Case {
        uint32_t index;
        uint32_t capacity;
    };
    for (Case c : {Case{2, 4}, Case{3, 4}, Case{4, 8}, Case{100, 128}}) {
        ArenaVector<uint64_t> v(arena);
        v[c.index] = 5;
        EXPECT_EQ(v.Capacity(), c.capacity) << c.index;
        EXPECT_EQ(v.Size(), c.index + 1) << c.index;
        EXPECT_EQ(v[c.index], 5u);
    }
}

// Reserving gives exactly the capacity asked for and keeps the elements;
// growth past it doubles from there; a reserve below the capacity is a no-op.
TEST_F(ArenaVectorTest, ReserveGivesExactCapacityAndKeepsElements) {
    ArenaVector<uint32_t> v(arena, true);
    v.PushBack(7);
    v.PushBack(8);
    v.Reserve(1);
    EXPECT_EQ(v.Capacity(), 2u);
    v.Reserve(3);
    EXPECT_EQ(v.Capacity(), 3u);
    EXPECT_EQ(v.Size(), 2u);
    EXPECT_EQ(v.At(0), 7u);
    EXPECT_EQ(v.At(1), 8u);
    EXPECT_EQ(v.At(2), 0u); // zero-filled spare capacity
    v.PushBack(9);
    EXPECT_EQ(v.Capacity(), 3u);
    v.PushBack(10);
    EXPECT_EQ(v.Capacity(), 6u);
    EXPECT_EQ(v.At(3), 10u);
    v.Reserve(1000);
    EXPECT_EQ(v.Capacity(), 1000u);
    EXPECT_EQ(v[999], 0u);
    EXPECT_EQ(v.Size(), 1000u);
    EXPECT_EQ(v.At(2), 9u);
}

TEST_F(ArenaVectorTest, InsertAtMovesLaterElementsAndPastSizeLeavesNullSlot) {
    ArenaVector<uint64_t> v(arena);
    for (uint64_t i = 1; i <= 3; ++i) v.PushBack(i);
    v.InsertAt(1) = 9;
    ASSERT_EQ(v.Size(), 4u);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 9u);
    EXPECT_EQ(v[2], 2u);
    EXPECT_EQ(v[3], 3u);
    ArenaVector<uint64_t> w(arena);
    w.InsertAt(5);
    EXPECT_EQ(w.Size(), 6u);
    EXPECT_EQ(w[5], 0u);
}

TEST_F(ArenaVectorTest, PopBackAnswersLastAndZeroOnEmpty) {
    ArenaVector<int32_t> v(arena);
    EXPECT_EQ(v.PopBack(), 0);
    EXPECT_EQ(v.Size(), 0u);
    v.PushBack(4);
    v.PushBack(7);
    EXPECT_EQ(v.PopBack(), 7);
    EXPECT_EQ(v.Size(), 1u);
}

// A truncation keeps the first elements and the room; one to the size or
// past it changes nothing.
TEST_F(ArenaVectorTest, TruncateKeepsTheFirstElementsAndTheRoom) {
    struct Case {
        uint32_t n;
        uint32_t size;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{4, 4}, Case{5, 5}, Case{6, 5}}) {
        ArenaVector<uint64_t> v(arena);
        for (uint64_t k = 0; k < 5; ++k) v.PushBack(10 + k);
        v.Truncate(c.n);
        EXPECT_EQ(v.Size(), c.size) << c.n;
        EXPECT_EQ(v.Capacity(), 8u) << c.n;
        for (uint32_t k = 0; k < c.size; ++k) EXPECT_EQ(v.At(k), 10 + k) << c.n;
        v.PushBack(99);
        EXPECT_EQ(v.At(c.size), 99u) << c.n << ": the next push goes right after the kept elements";
    }
}

TEST_F(ArenaVectorTest, ByteAndRecordElementsUseTheSameRules) {
    struct ResourceDecl {
        uint8_t bytes[28];
    };
    ArenaVector<ResourceDecl> records(arena);
    records[3].bytes[27] = 1;
    EXPECT_EQ(records.Capacity(), 4u);
    ArenaVector<char> bytes(arena);
    for (int i = 0; i < 9; ++i) bytes.PushBack(static_cast<char>('a' + i));
    EXPECT_EQ(bytes.Capacity(), 16u);
    EXPECT_EQ(bytes[8], 'i');
}

} // namespace

// Pushes across chunk edges keep every element where it was put: the last
// slot of a chunk, the first of the next, and a run over many chunks.
TEST_F(ArenaVectorTest, ChunkedVectorKeepsElementsAcrossChunkEdges) {
    ArenaChunkedVector<uint32_t, 2> v(arena);
    for (uint32_t i = 0; i < 37; ++i) {
        v.PushBack(i * 3);
        EXPECT_EQ(v.Size(), i + 1);
    }
    for (uint32_t i : {0u, 3u, 4u, 35u, 36u}) EXPECT_EQ(v.At(i), i * 3) << i;
    v.At(4) = 99;
    EXPECT_EQ(v.At(3), 9u);
    EXPECT_EQ(v.At(4), 99u);
    EXPECT_EQ(v.At(5), 15u);
}

// A walk chunk by chunk meets every element once, in order, whether the
// last chunk is full, holds one element, or there is none.
TEST_F(ArenaVectorTest, ChunkedVectorWalkMeetsEachElementInOrder) {
    for (uint32_t size : {0u, 1u, 3u, 4u, 5u, 8u, 37u}) {
        ArenaChunkedVector<uint32_t, 2> v(arena);
        std::vector<uint32_t> pushed;
        for (uint32_t i = 0; i < size; ++i) {
            v.PushBack(i * 7 + 1);
            pushed.push_back(i * 7 + 1);
        }
        std::vector<uint32_t> met;
        v.ForEach([&met](uint32_t value) { met.push_back(value); });
        EXPECT_EQ(met, pushed) << size;
    }
}
