#include "CmdStreamWalker.h"
#include "TestDoubles.h"
#include "core/CmdAllocator.h"
#include "core/DmaCmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;
using PlatformTest::CmdStreamWalker;

// A generation whose copy packets carry at most 4 KiB and fill packets at
// most 1 KiB, so long commands take several.
class TestDma final : public DmaCmdBuffer {
public:
    static constexpr uint32_t OpPredicate = 0x44;
    static constexpr uint32_t OpCopy = 0x41;
    static constexpr uint32_t OpFill = 0x42;
    static constexpr uint32_t OpWaitEvent = 0x43;

    using DmaCmdBuffer::DmaCmdBuffer;
    uint32_t* WritePredicateStart(uint32_t* p) override {
        p[0] = Type3Header(OpPredicate, 1);
        p[1] = 0;
        return p + 2;
    }
    void PatchPredicateSize(uint32_t dwords, uint32_t* packet) override { packet[1] = dwords; }
    uint32_t* WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool, uint32_t* p, uint64_t* copied) override {
        *copied = size < 4096 ? size : 4096;
        p[0] = Type3Header(OpCopy, 3);
        p[1] = static_cast<uint32_t>(src);
        p[2] = static_cast<uint32_t>(dst);
        p[3] = static_cast<uint32_t>(*copied);
        copies.push_back({src, dst, *copied});
        return p + 4;
    }
    uint32_t* WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* p, uint64_t* filled) override {
        *filled = size < 1024 ? size : 1024;
        p[0] = Type3Header(OpFill, 3);
        p[1] = static_cast<uint32_t>(dst);
        p[2] = static_cast<uint32_t>(*filled);
        p[3] = data;
        return p + 4;
    }
    uint32_t* WriteWaitEventSet(const GpuEvent&, uint32_t* p) override {
        p[0] = Type3Header(OpWaitEvent, 1);
        p[1] = 0;
        return p + 2;
    }
    uint32_t* WriteNops(uint32_t* p, uint32_t dwords) const override {
        for (uint32_t i = 0; i < dwords; ++i) {
            *p++ = 0xFFFF1000u;
        }
        return p;
    }
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}

    struct Copy {
        uint64_t src;
        uint64_t dst;
        uint64_t size;
    };
    std::vector<Copy> copies;
};

class DmaCmdBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1 << 20);
        ASSERT_NE(allocator, nullptr);
        src = Memory(1 << 16);
        dst = Memory(1 << 16);
    }
    void TearDown() override {
        for (auto& cb : buffers) {
            cb->Destroy();
        }
        for (GpuMemory* m : memories) {
            m->Destroy();
        }
        f.DestroyCmdAllocator(allocator);
    }
    TestDma* Make(bool padding = true, uint32_t flags = 0) {
        storage.push_back(std::make_unique<unsigned char[]>(sizeof(TestDma)));
        auto* cb = new (storage.back().get())
            TestDma(f.device, CmdBufferCreateInfo{allocator, QueueTypeDma, EngineTypeDma, flags}, padding);
        buffers.push_back(cb);
        EXPECT_EQ(cb->Init({}), Success);
        EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
        return cb;
    }
    GpuMemory* Memory(uint64_t size) {
        GpuMemoryCreateInfo info{};
        info.size = size;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysCache;
        places.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, places.back().data(), &m), Success);
        memories.push_back(m);
        return m;
    }
    std::string Listing(TestDma* cb) {
        PlatformTest::GpuMemoryMap map;
        const CmdStreamChunk* c = cb->Stream().FirstChunk();
        map.Add(c->GpuVirtAddr(), c->cpuAddr, c->ChunkSizeDwords());
        CmdStreamWalker walker(map.Reader());
        EXPECT_TRUE(walker.Walk(c->GpuVirtAddr(), c->finalDwords)) << walker.Error();
        return walker.Listing();
    }

    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
    GpuMemory* src = nullptr;
    GpuMemory* dst = nullptr;
    std::vector<std::unique_ptr<unsigned char[]>> storage;
    std::vector<TestDma*> buffers;
    std::vector<std::vector<char>> places;
    std::vector<GpuMemory*> memories;
};

TEST_F(DmaCmdBufferTest, CopiesAreCutIntoPacketsThatContinueWhereTheLastStopped) {
    TestDma* cb = Make();
    const MemoryCopyRegion regions[] = {{16, 32, 4096 * 2 + 100}, {0, 0, 4096}};
    cb->CmdCopyMemory(*src, *dst, 2, regions);
    ASSERT_EQ(cb->copies.size(), 4u);
    EXPECT_EQ(cb->copies[1].src, src->GpuVirtAddr() + 16 + 4096);
    EXPECT_EQ(cb->copies[1].dst, dst->GpuVirtAddr() + 32 + 4096);
    EXPECT_EQ(cb->copies[2].size, 100u);
    EXPECT_EQ(cb->copies[3].size, 4096u) << "exactly one packet's worth";
    cb->CmdFillMemory(*dst, 0, 0, 7);
    cb->CmdFillMemory(*dst, 0, 1025, 7);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(Listing(cb), "OP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x42 4\nOP 0x42 4\n")
        << "no packet for an empty fill, two for one byte past a packet";
}

TEST_F(DmaCmdBufferTest, PredicationWrapsAWholeCopyAndIsTurnedOffByReset) {
    TestDma* cb = Make();
    PredicationParams params{};
    params.memory = src;
    params.offset = 8;
    cb->CmdSetPredication(params);
    EXPECT_TRUE(cb->PredicationEnabled());
    EXPECT_EQ(cb->PredicationAddress(), src->GpuVirtAddr() + 8);
    const MemoryCopyRegion regions[] = {{0, 0, 64}, {64, 64, 4097}, {0, 0, 8}};
    cb->CmdCopyMemory(*src, *dst, 3, regions);
    cb->CmdFillMemory(*dst, 0, 4, 1);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(Listing(cb), "OP 0x44 2\nOP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x42 4\n");
    const uint32_t* packet = cb->Stream().FirstChunk()->cpuAddr;
    EXPECT_EQ(packet[1], 2u + 4 * 4) << "the predicate covers itself and every copy packet, not the fill";

    cb->CmdSetPredication(PredicationParams{});
    EXPECT_FALSE(cb->PredicationEnabled()) << "neither a query nor memory";

    // The skip counts dwords of one chunk: a predicated command that runs
    // into the next chunk (64 KiB of packets here) is refused, never skipped
    // in part.
    TestDma* big = Make();
    big->CmdSetPredication(params);
    const MemoryCopyRegion huge{0, 0, uint64_t{17} << 20};
    big->CmdCopyMemory(*src, *dst, 1, &huge);
    EXPECT_EQ(big->End(), ErrorUnavailable);
    cb->CmdSetPredication(params);
    ASSERT_EQ(cb->Reset(nullptr, true), Success);
    EXPECT_FALSE(cb->PredicationEnabled());
    EXPECT_EQ(cb->PredicationAddress(), 0u);
}

TEST_F(DmaCmdBufferTest, BarriersWaitOnEventsWithPaddingWhenTheyWait) {
    const uint32_t pipePoint = 7;
    BarrierInfo barrier{};
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &pipePoint;
    const GpuEvent* events[] = {reinterpret_cast<const GpuEvent*>(&barrier), nullptr,
                                reinterpret_cast<const GpuEvent*>(&pipePoint)};
    barrier.gpuEventWaitCount = 3;
    barrier.gpuEvents = events;
    TestDma* padded = Make(true);
    padded->CmdBarrier(barrier);
    ASSERT_EQ(padded->End(), Success);
    EXPECT_EQ(Listing(padded), "NOP 1\nOP 0x43 2\nOP 0x43 2\n");

    TestDma* plain = Make(false);
    plain->CmdBarrier(barrier);
    barrier.pipePointWaitCount = 0;
    TestDma* noWait = Make(true);
    noWait->CmdBarrier(barrier);
    ASSERT_EQ(plain->End(), Success);
    ASSERT_EQ(noWait->End(), Success);
    EXPECT_EQ(Listing(plain), "OP 0x43 2\nOP 0x43 2\n");
    EXPECT_EQ(Listing(noWait), "OP 0x43 2\nOP 0x43 2\n");
}

TEST_F(DmaCmdBufferTest, NestedCommandBuffersRunFromTheCallersStream) {
    TestDma* nested = Make(true, 1);
    nested->CmdFillMemory(*dst, 0, 8, 3);
    ASSERT_EQ(nested->End(), Success);
    TestDma* caller = Make();
    const MemoryCopyRegion region{0, 0, 4};
    caller->CmdCopyMemory(*src, *dst, 1, &region);
    DmaCmdBuffer* list[] = {nested};
    caller->CmdExecuteNestedCmdBuffers(1, list);
    ASSERT_EQ(caller->End(), Success);
    EXPECT_EQ(Listing(caller), "OP 0x41 4\nOP 0x42 4\n");
    EXPECT_GE(nested->Stream().FirstChunk()->refCount.load(), 2u) << "kept alive by the caller";
}

} // namespace
