/*
 * Runs MemoryReferenceMap over a heap that counts live blocks and can refuse further ones. Both
 * tests add batches of references, read them back through Find and Count, and compare the heap's
 * balance with zero once the map's scope has closed. The map holds a pointer to the callbacks, so
 * the heap and callbacks are declared outside that scope.
 */
#include "wddm/MemoryReferenceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Platform;
using Wddm::MemoryReference;
using Wddm::MemoryReferenceMap;

// Grants a number of allocations, then refuses.
struct CountedHeap {
    // Counts down with each allocation. A test sets it to zero to make the next allocation fail,
    // and back to ~0u to lift the limit.
    uint32_t grant = ~0u;
    int live = 0;
    AllocCallbacks Callbacks() { return {this, &Alloc, &Free}; }
    static void* Alloc(void* user, uint64_t size, uint64_t, uint32_t) {
        auto* self = static_cast<CountedHeap*>(user);
        if (self->grant == 0) {
            return nullptr;
        }
        --self->grant;
        ++self->live;
        // aligned_alloc wants a size that is a multiple of the alignment, so 65 bytes become 128.
        return std::aligned_alloc(64, (size + 63) / 64 * 64);
    }
    static void Free(void* user, void* memory) {
        --static_cast<CountedHeap*>(user)->live;
        std::free(memory);
    }
};

// Makes a distinct address from a number, used as a key and never dereferenced here; n = 7 gives
// 0x1C0.
GpuMemory* Memory(uint64_t n) { return reinterpret_cast<GpuMemory*>(uintptr_t{n} << 6); }

TEST(MemoryReferenceMap, CountsUsersAndForgetsAMemoryWithItsLastOne) {
    CountedHeap heap;
    const AllocCallbacks cb = heap.Callbacks();
    {
        MemoryReferenceMap map(&cb);
        uint32_t fresh = 0;
        // Memory(1) comes twice, once read-only and once not, so three references make two new
        // memories.
        const GpuMemoryRef first[] = {{1, Memory(1)}, {1, Memory(2)}, {0, Memory(1)}};
        ASSERT_EQ(map.Add(3, first, &fresh), Success);
        EXPECT_EQ(fresh, 2u);
        MemoryReference r = {};
        ASSERT_TRUE(map.Find(Memory(1), &r));
        EXPECT_EQ(r.useCount, 2u);
        EXPECT_FALSE(r.readOnly) << "one writer makes the memory written";
        ASSERT_TRUE(map.Find(Memory(2), &r));
        EXPECT_TRUE(r.readOnly);

        bool gone = true;
        EXPECT_TRUE(map.RemoveOne(Memory(1), &gone));
        EXPECT_FALSE(gone);
        EXPECT_TRUE(map.RemoveOne(Memory(1), &gone));
        EXPECT_TRUE(gone);
        // A memory that is no longer known gives false and also resets gone, which was true from
        // the call before.
        EXPECT_FALSE(map.RemoveOne(Memory(1), &gone));
        EXPECT_FALSE(gone);
        EXPECT_FALSE(map.Find(Memory(1), &r));
        EXPECT_EQ(map.Count(), 1u);
    }
    EXPECT_EQ(heap.live, 0);
}

TEST(MemoryReferenceMap, ExhaustionIsReportedAndTakesBackTheCallsUsers) {
    CountedHeap heap;
    const AllocCallbacks cb = heap.Callbacks();
    {
        MemoryReferenceMap map(&cb);
        uint32_t fresh = 0;
        const GpuMemoryRef before[] = {{0, Memory(7)}};
        ASSERT_EQ(map.Add(1, before, &fresh), Success);
        // Memories of one bucket (the bucket is bits 6-10 of the address):
        // the eighth needs an overflow group, which is refused.
        GpuMemoryRef batch[9];
        batch[0] = {0, Memory(7)};
        for (uint32_t i = 1; i < 9; ++i) {
            // The shift leaves the low five bits at 7: i = 1 gives 39, address 0x9C0, whose bits
            // 6-10 are again 7.
            batch[i] = {0, Memory(uint64_t{i} << 5 | 7)};
        }
        heap.grant = 0;
        EXPECT_EQ(map.Add(9, batch, &fresh), ErrorOutOfMemory);
        EXPECT_EQ(fresh, 0u);
        EXPECT_EQ(map.Count(), 1u) << "the call's new memories are gone again";
        MemoryReference r = {};
        ASSERT_TRUE(map.Find(Memory(7), &r));
        EXPECT_EQ(r.useCount, 1u) << "the call's user of an existing memory is taken back";
        heap.grant = ~0u;
        // The same batch now succeeds, which shows that the failed call left the map usable: eight
        // new memories join Memory(7).
        ASSERT_EQ(map.Add(9, batch, &fresh), Success);
        EXPECT_EQ(fresh, 8u);
        EXPECT_EQ(map.Count(), 9u);
    }
    EXPECT_EQ(heap.live, 0);
}

} // namespace
