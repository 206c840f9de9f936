/*
 * Exercises a buddy allocator built with 18 and 4: a 256 KiB range split into two 128 KiB halves
 * at level 17 and, below them, blocks down to 16 bytes at level 4. Init must succeed before any
 * request, and FreeBlock needs the level as well as the offset.
 */
#include "core/BuddyAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform;

class BuddyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(buddy.Init(), Success); }
    BuddyAllocator buddy{DefaultAllocCallbacks(), 18, 4};
};

TEST_F(BuddyTest, RequestsTakeThePowerOfTwoBlockAtLeastSixteenBytes) {
    struct Case {
        uint64_t size;
        uint64_t alignment;
        uint64_t nextOffset;
    };
    // Each request is followed by a 16-byte one; where that lands shows the
    // size of the block the first request took.
    const Case cases[] = {{24, 4, 32}, {8, 0, 16}, {16, 32, 32}};
    // A new allocator per case keeps the first request at offset 0. 24 bytes round up to a 32-byte
    // block, so the second lands at 32.
    for (const Case& c : cases) {
        BuddyAllocator b(DefaultAllocCallbacks(), 18, 4);
        ASSERT_EQ(b.Init(), Success);
        uint64_t first = 99;
        uint64_t second = 99;
        ASSERT_EQ(b.Allocate(c.size, c.alignment, &first), Success);
        ASSERT_EQ(b.Allocate(16, 0, &second), Success);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(second, c.nextOffset) << c.size;
    }
}

TEST_F(BuddyTest, SplittingLeavesOneFreeBlockPerLevel) {
    uint64_t offset = 1;
    ASSERT_EQ(buddy.Allocate(16, 0, &offset), Success);
    EXPECT_EQ(offset, 0u);
    // Each split from level 16 down to 4 leaves its upper half free.
    for (uint32_t level = 4; level < 17; ++level) {
        EXPECT_EQ(buddy.FreeBlocksAt(level), 1u) << level;
    }
    EXPECT_EQ(buddy.FreeBlocksAt(17), 1u); // the other top-level half
}

TEST_F(BuddyTest, FreeingBothHalvesMergesUpButNotAcrossTheTop) {
    uint64_t a = 0;
    uint64_t b = 0;
    ASSERT_EQ(buddy.Allocate(16, 0, &a), Success);
    ASSERT_EQ(buddy.Allocate(16, 0, &b), Success);
    EXPECT_EQ(b, 16u);
    EXPECT_EQ(buddy.FreeBlock(4, a), Success);
    EXPECT_EQ(buddy.FreeBlock(4, b), Success);
    // Offsets 0 and 16 are buddies, so they merge into 32 bytes and so on up to level 17.
    EXPECT_EQ(buddy.FreeBlocksAt(17), 2u);
    for (uint32_t level = 4; level < 17; ++level) {
        EXPECT_EQ(buddy.FreeBlocksAt(level), 0u) << level;
    }
}

TEST_F(BuddyTest, LimitsAndUnknownBlocks) {
    uint64_t offset = 0;
    EXPECT_EQ(buddy.Allocate(256 * 1024, 0, &offset), ErrorOutOfGpuMemory);
    EXPECT_EQ(buddy.Allocate(128 * 1024, 0, &offset), Success);
    EXPECT_EQ(buddy.Allocate(128 * 1024, 0, &offset), Success);
    EXPECT_EQ(buddy.Allocate(16, 0, &offset), ErrorOutOfGpuMemory);
    EXPECT_EQ(buddy.FreeBlock(18, 0), ErrorInvalidValue);
    // No level-4 block was handed out at 48; that offset lies inside a 128 KiB block.
    EXPECT_EQ(buddy.FreeBlock(4, 48), ErrorInvalidValue);
}

} // namespace
