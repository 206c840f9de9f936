/*
 * Checks that a vector with inline room allocates only when that room is exceeded, and that a
 * refused allocation leaves its size, capacity and elements as they were. FlakyAllocator counts
 * allocations and refuses the next one on request. Each vector lives in an inner scope, so its
 * destructor has run before the live count is compared with zero.
 */
#include "core/Vector.h"

#include "FlakyAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform;
using TestDoubles::FlakyAllocator;

TEST(Vector, GrowsPastItsInlineRoomAndARefusedGrowthKeepsTheElements) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        Vector<uint32_t, 4> v(&cb);
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(v.PushBack(i), Success);
        }
        EXPECT_EQ(flaky.Allocations(), 0u) << "the inline room holds four";
        flaky.FailNext(1);
        EXPECT_EQ(v.PushBack(4), ErrorOutOfMemory);
        EXPECT_EQ(v.Size(), 4u);
        ASSERT_EQ(v.PushBack(4), Success);
        EXPECT_EQ(v.Capacity(), 8u);
        uint32_t expected = 0;
        for (uint32_t value : v) {
            EXPECT_EQ(value, expected++);
        }
        EXPECT_EQ(expected, 5u);
    }
    EXPECT_EQ(flaky.Live(), 0);
}

TEST(Vector, ReserveAndResizeZeroTheNewElementsOrChangeNothing) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        Vector<uint64_t, 2> v(&cb);
        ASSERT_EQ(v.Reserve(2), Success);
        EXPECT_EQ(flaky.Allocations(), 0u);
        ASSERT_EQ(v.PushBack(7), Success);
        flaky.FailNext(1);
        // Three elements exceed the inline two, so this resize needs the allocation that is set to
        // fail.
        EXPECT_EQ(v.Resize(3), ErrorOutOfMemory);
        EXPECT_EQ(v.Size(), 1u);
        EXPECT_EQ(v.Capacity(), 2u);
        ASSERT_EQ(v.Resize(5), Success);
        ASSERT_EQ(v.Size(), 5u);
        EXPECT_EQ(v[0], 7u);
        for (uint32_t i = 1; i < 5; ++i) {
            EXPECT_EQ(v[i], 0u) << i;
        }
        // A nonzero value in the slot that the shrink cuts off, so that regrowing would expose a
        // slot left uncleared.
        v[4] = 9;
        ASSERT_EQ(v.Resize(2), Success);
        ASSERT_EQ(v.Resize(5), Success);
        EXPECT_EQ(v[4], 0u) << "grown again after a shrink: zeroed, not the old value";
        EXPECT_EQ(flaky.Allocations(), 1u) << "a shrink keeps the storage";
    }
    EXPECT_EQ(flaky.Live(), 0);
}

} // namespace
