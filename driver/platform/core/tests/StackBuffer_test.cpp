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
    }
    EXPECT_EQ(flaky.Live(), 0);
}

} // namespace
