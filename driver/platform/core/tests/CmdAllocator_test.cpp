/*
 * Drives a command allocator directly, without a stream on top, by taking chunks, handing them
 * back and watching the free and pending counts of its pool. A chunk goes from the free list to
 * its user, and from there to the pending list or, without reuse, stays out until the allocator is
 * reset. The last test covers the reserve, commit, decommit and release calls for virtual memory,
 * which need that order.
 */
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/VirtualLinearAllocator.h"
#include "core/VirtualMemory.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Platform;
using namespace TestDoubles;

class CmdAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    void TearDown() override {
        // The size query test creates no allocator, so the pointer may still be null here.
        if (allocator != nullptr) {
            f.DestroyCmdAllocator(allocator);
        }
    }
    CmdStreamChunk* NewChunk() {
        CmdStreamChunk* chunk = nullptr;
        // GetNewChunk runs with the chunk lock held by its caller, while the tests call
        // ReuseChunks without it.
        CmdAllocator::ChunkLockGuard guard(allocator);
        EXPECT_EQ(allocator->GetNewChunk(CmdAllocator::PoolCommandData, &chunk), Success);
        return chunk;
    }
    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
};

TEST_F(CmdAllocatorTest, SizeQueryValidatesEachKind) {
    struct Case {
        uint32_t heap;
        uint64_t chunk;
        uint64_t alloc;
        Result expected;
    };
    // The allocation size must be a whole multiple of the chunk size: 65536 is 16 chunks of 4096,
    // 65537 is refused. That alone is not enough, as 64000 is 64 times 1000 and is refused too.
    const Case cases[] = {
        {GpuHeapSysUswc, 4096, 65536, Success},
        {GpuHeapSysUswc, 4096, 65537, ErrorInvalidValue},
        {GpuHeapSysUswc, 0, 65536, ErrorInvalidValue},
        {GpuHeapSysUswc, 1000, 64000, ErrorInvalidValue},
        {GpuHeapLocalInvis, 4096, 65536, ErrorInvalidValue},
    };
    for (const Case& c : cases) {
        CmdAllocatorCreateInfo info = {};
        for (auto& kind : info.kinds) {
            // The allocation size comes before the chunk size here, the reverse of their order in
            // Case.
            kind = {c.heap, c.alloc, c.chunk};
        }
        Result result = Success;
        const size_t size = f.device->GetCmdAllocatorSize(info, &result);
        EXPECT_EQ(result, c.expected) << c.chunk << " " << c.alloc << " " << c.heap;
        EXPECT_EQ(size == 0, c.expected != Success);
    }
}

TEST_F(CmdAllocatorTest, OneAllocationServesSixteenChunks) {
    allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse);
    const uint64_t dedicated = f.device->InternalMemory().DedicatedCount();
    std::set<CmdStreamChunk*> chunks;
    // A chunk handed out twice would leave the set with fewer than 16 entries. The 17th request
    // finds the first allocation used up and takes a second one.
    for (int i = 0; i < 16; ++i) {
        chunks.insert(NewChunk());
    }
    EXPECT_EQ(chunks.size(), 16u);
    EXPECT_EQ(f.device->InternalMemory().DedicatedCount(), dedicated + 1);
    NewChunk();
    EXPECT_EQ(f.device->InternalMemory().DedicatedCount(), dedicated + 2);
}

TEST_F(CmdAllocatorTest, WithoutReuseReturnedChunksWaitForReset) {
    allocator = f.CreateCmdAllocator(0);
    CmdStreamChunk* chunk = NewChunk();
    allocator->ReuseChunks(CmdAllocCommandData, false, &chunk, 1);
    // One of 16 chunks was taken and its return does not show in the free list, hence 15 until the
    // reset.
    EXPECT_EQ(allocator->Pool(CmdAllocator::PoolCommandData).freeChunks.Count(), 15u);
    EXPECT_EQ(allocator->Reset(), Success);
    EXPECT_EQ(allocator->Pool(CmdAllocator::PoolCommandData).freeChunks.Count(), 16u);
}

TEST_F(CmdAllocatorTest, BusyChunkIsReusedOnlyAfterTheGpuFinished) {
    // With the allocation as large as one chunk, the free list is empty after the first request,
    // so the next chunk is either a pending one or new memory.
    allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 4096, 4096);
    CmdStreamChunk* chunk = NewChunk();
    // One submission that the GPU has not finished yet.
    uint32_t completed = 0;
    chunk->busyTrackerAddr = &completed;
    chunk->submitCount.fetch_add(1);
    allocator->ReuseChunks(CmdAllocCommandData, false, &chunk, 1);
    EXPECT_EQ(allocator->Pool(CmdAllocator::PoolCommandData).pendingChunks.Count(), 1u);
    CmdStreamChunk* other = NewChunk();
    EXPECT_NE(other, chunk);
    // The completed count now reaches the chunk's submit count of 1, which lets the allocator hand
    // it out again with its fill cleared.
    completed = 1;
    CmdStreamChunk* again = NewChunk();
    EXPECT_EQ(again, chunk);
    EXPECT_EQ(again->usedDwords, 0u);
}

TEST_F(CmdAllocatorTest, LinearAllocatorsAreReusedWhenReuseIsOn) {
    allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe);
    VirtualLinearAllocator* a = allocator->GetLinearAllocator();
    ASSERT_NE(a, nullptr);
    void* p = a->Allocate(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_NE(a->Allocate(20000, 8), nullptr);
    allocator->ReturnLinearAllocator(a);
    EXPECT_EQ(allocator->GetLinearAllocator(), a);
}

TEST(VirtualMemory, ReserveAlignsAndChecksArguments) {
    void* p = nullptr;
    EXPECT_EQ(VirtualReserve(0, &p, nullptr, 1), ErrorInvalidValue);
    EXPECT_EQ(VirtualReserve(4096, nullptr, nullptr, 1), ErrorInvalidPointer);
    ASSERT_EQ(VirtualReserve(1 << 20, &p, nullptr, 64 * 1024), Success);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (64 * 1024), 0u);
    EXPECT_EQ(VirtualCommit(p, 4096, false), Success);
    static_cast<char*>(p)[100] = 1;
    // Pages are committed before the write above and decommitted before the range is released.
    EXPECT_EQ(VirtualDecommit(p, 4096), Success);
    EXPECT_EQ(VirtualRelease(p, 1 << 20), Success);
    EXPECT_EQ(VirtualCommit(nullptr, 4096, false), ErrorInvalidPointer);
    EXPECT_EQ(VirtualRelease(p, 0), ErrorInvalidValue);
}

} // namespace
