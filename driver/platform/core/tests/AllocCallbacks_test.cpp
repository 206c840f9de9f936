/*
 * Checks the default allocation callbacks through paired Allocate and Release calls: address
 * alignment, writable bytes and a zero-byte request.
 */
#include "core/AllocCallbacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using namespace Platform;

TEST(DefaultAllocCallbacks, BlocksAreAlignedAndWritable) {
    const AllocCallbacks cb = DefaultAllocCallbacks();
    for (uint64_t alignment : {0ull, 1ull, 4ull, 8ull, 12ull, 64ull, 4096ull}) {
        void* p = Allocate(cb, 100, alignment, AllocObject);
        ASSERT_NE(p, nullptr) << alignment;
        // Alignments up to 8 must give 8, and 12 must give 16, the next power of two; the larger
        // ones are powers of two already.
        const uint64_t expected = alignment <= 8 ? 8 : (alignment == 12 ? 16 : alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u) << alignment;
        std::memset(p, 0xAB, 100);
        Release(cb, p);
    }
}

TEST(DefaultAllocCallbacks, ZeroSizeStillGivesAFreeableBlock) {
    const AllocCallbacks cb = DefaultAllocCallbacks();
    void* p = Allocate(cb, 0, 8, AllocTemp);
    EXPECT_NE(p, nullptr);
    Release(cb, p);
}

} // namespace
