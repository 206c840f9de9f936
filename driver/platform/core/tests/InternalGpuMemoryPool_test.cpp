/*
 * Checks how a device's internal memory pool places requests: small ones share pools by heap and
 * flags, larger ones get memory of their own. Requests go through one helper that fills in the
 * create info and holds the pool's lock. The expected counts are relative to those read in SetUp,
 * so allocations the device already has do not matter.
 */
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace Platform;
using namespace TestDoubles;

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        basePools = Pool().PoolCount();
        baseDedicated = Pool().DedicatedCount();
    }
    InternalGpuMemoryPool& Pool() { return f.device->InternalMemory(); }
    Result Alloc(uint64_t size, uint32_t heap, GpuMemory** memory, uint64_t* offset, uint32_t flags = 0) {
        GpuMemoryCreateInfo info = {};
        info.flags = flags;
        info.size = size;
        info.heapCount = 1;
        info.heaps[0] = heap;
        GpuMemoryInternalCreateInfo internal = {};
        // AllocateGpuMemory runs with the pool's lock held by its caller, while the tests call
        // FreeGpuMemory and FreeDedicated without taking it.
        std::lock_guard guard(Pool().Lock());
        return Pool().AllocateGpuMemory(info, internal, memory, offset);
    }
    DeviceFixture f;
    uint64_t basePools = 0;
    uint64_t baseDedicated = 0;
};

TEST_F(PoolTest, SmallRequestsShareOnePoolAndLargeOnesAreDedicated) {
    GpuMemory* a = nullptr;
    GpuMemory* b = nullptr;
    uint64_t offA = 0;
    uint64_t offB = 0;
    ASSERT_EQ(Alloc(64, GpuHeapSysCache, &a, &offA), Success);
    ASSERT_EQ(Alloc(64, GpuHeapSysCache, &b, &offB), Success);
    EXPECT_EQ(a, b);
    EXPECT_NE(offA, offB);
    EXPECT_TRUE(a->IsPooled());
    EXPECT_EQ(a->Size(), InternalGpuMemoryPool::PoolSize);
    EXPECT_EQ(Pool().PoolCount(), basePools + 1);

    GpuMemory* whole = nullptr;
    uint64_t offWhole = 1;
    // The limit is inclusive: 131072 bytes still come from a pool, and 131073 below do not.
    ASSERT_EQ(Alloc(128 * 1024, GpuHeapSysCache, &whole, &offWhole), Success);
    EXPECT_TRUE(whole->IsPooled());

    GpuMemory* big = nullptr;
    // Starts non-zero, so the check for 0 shows that the allocator wrote the offset.
    uint64_t offBig = 7;
    ASSERT_EQ(Alloc(128 * 1024 + 1, GpuHeapSysCache, &big, &offBig), Success);
    EXPECT_FALSE(big->IsPooled());
    EXPECT_EQ(offBig, 0u);

    EXPECT_EQ(Pool().FreeGpuMemory(big, 0), Success);
    // Since a and b are the same memory object, the offset is what tells their two pieces apart.
    EXPECT_EQ(Pool().FreeGpuMemory(a, offA), Success);
    EXPECT_EQ(Pool().FreeGpuMemory(b, offB), Success);
    EXPECT_EQ(Pool().FreeGpuMemory(whole, offWhole), Success);
}

TEST_F(PoolTest, DifferentHeapsOrFlagsNeverSharePools) {
    GpuMemory* a = nullptr;
    GpuMemory* b = nullptr;
    GpuMemory* c = nullptr;
    uint64_t off = 0;
    ASSERT_EQ(Alloc(64, GpuHeapSysCache, &a, &off), Success);
    ASSERT_EQ(Alloc(64, GpuHeapSysUswc, &b, &off), Success);
    // Same heap as the first request, so the flag bit alone has to force the third pool.
    ASSERT_EQ(Alloc(64, GpuHeapSysCache, &c, &off, 1u << 3), Success);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(Pool().PoolCount(), basePools + 3);
}

TEST_F(PoolTest, DedicatedFreeOfUnknownMemoryStillDestroysIt) {
    GpuMemory* big = nullptr;
    uint64_t off = 0;
    ASSERT_EQ(Alloc(256 * 1024, GpuHeapSysCache, &big, &off), Success);
    EXPECT_EQ(Pool().DedicatedCount(), baseDedicated + 1);
    EXPECT_EQ(Pool().FreeDedicated(big), Success);
    EXPECT_EQ(Pool().DedicatedCount(), baseDedicated);
}

} // namespace
