/*
 * Checks a buffer that uses inline room for small counts and asks the allocation callbacks for
 * larger ones. The allocator double counts grants, refusals and live blocks, and can be told to
 * fail the next request, so both the result and the calls behind it are visible.
 */
#include "core/StackBuffer.h"

#include "FlakyAllocator.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform;
using TestDoubles::FlakyAllocator;

TEST(StackBuffer, InlineRoomThenZeroedHeapStorageOrNull) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        // The inner scope ends the buffers' lives before the live count is checked, so a block
        // that was not given back would show up there.
        StackBuffer<uint64_t, 4> last(cb, 4);
        EXPECT_EQ(flaky.Allocations(), 0u) << "the last count that fits inline";
        ASSERT_NE(last.Data(), nullptr);
        StackBuffer<uint64_t, 4> past(cb, 5, AllocPlatformChain);
        EXPECT_EQ(flaky.Allocations(), 1u) << "one past the inline room";
        EXPECT_EQ(flaky.LastKind(), AllocPlatformChain);
        ASSERT_NE(past.Data(), nullptr);
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(past[i], 0u);
        }
        flaky.FailNext(1);
        StackBuffer<uint64_t, 4> refused(cb, 5);
        EXPECT_EQ(refused.Data(), nullptr) << "the caller sees that the room is not there";
        EXPECT_TRUE(refused.IsInline());
        EXPECT_EQ(refused.Capacity(), 4u);
        EXPECT_FALSE(refused.Holds(5));
        EXPECT_TRUE(refused.Holds(4));
    }
    EXPECT_EQ(flaky.Live(), 0);
}

// A count whose byte size wraps 64 bits would be a small block written as a
// huge one: it is refused without asking the callbacks.
TEST(StackBuffer, ACountWhoseSizeWrapsIsRefused) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    // This is 2^61 - 1. One more element makes 2^61 * 8 = 2^64 bytes, which wraps to 0.
    const uint64_t largest = UINT64_MAX / sizeof(uint64_t);
    StackBuffer<uint64_t, 4> wraps(cb, largest + 1);
    EXPECT_EQ(wraps.Data(), nullptr);
    EXPECT_EQ(flaky.Allocations() + flaky.Refusals(), 0u);
    // The request is made to fail, so the test sees that it was asked for without needing that
    // much memory.
    flaky.FailNext(1);
    StackBuffer<uint64_t, 4> asked(cb, largest);
    EXPECT_EQ(flaky.Refusals(), 1u) << "the largest count whose size fits is asked for";
    EXPECT_EQ(asked.Data(), nullptr);
}

} // namespace
