// DMA queues of the newest chips over the simulated kernel driver: their
// command buffers' copies, fills and data writes are carried out by the
// simulated GPU's copy engine; and a universal queue whose hardware context
// may stage through the DMA engine still runs every command buffer.
#include "DeviceFixture.h"
#include "core/CmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "gfxip/DmaCmdBufferLevel4.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace wddmtest;

constexpr uint64_t kBytes = 64 * 1024;

class DmaQueueTest : public RealDeviceTest {
protected:
    void SetUp() override {
        WddmTest::SetUp();
        // The level's class, as the hardware layer would register it.
        GfxIp::RegisterDmaCmdBufferClass(4, &GfxIp::DmaCmdBufferLevel4::Class());
        ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
        device = Dev(0);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        finalize.requestedEngines[::Platform::EngineTypeDma] = 1;
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
        ::Platform::CmdAllocatorCreateInfo ai{};
        for (auto& kind : ai.kinds) {
            kind = {3, 64 * 1024, 4096};
        }
        ::Platform::Result r = ::Platform::ErrorUnknown;
        allocatorMemory.resize(device->GetCmdAllocatorSize(ai, &r) / 8 + 1);
        ASSERT_EQ(device->CreateCmdAllocator(ai, allocatorMemory.data(), &allocator), ::Platform::Success);
        for (auto* m : {&src, &dst}) {
            ::Platform::GpuMemoryCreateInfo ci{};
            ci.size = kBytes;
            ci.heapCount = 1;
            ci.heaps[0] = 0;
            places.push_back(std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64));
            ASSERT_EQ(device->CreateGpuMemory(ci, places.back(), m), ::Platform::Success);
        }
        void* cpu = nullptr;
        ASSERT_EQ(src->Map(&cpu), ::Platform::Success);
        srcCpu = static_cast<uint8_t*>(cpu);
        ASSERT_EQ(dst->Map(&cpu), ::Platform::Success);
        dstCpu = static_cast<uint8_t*>(cpu);
        for (uint64_t i = 0; i < kBytes; ++i) {
            srcCpu[i] = uint8_t(i * 7 + 3);
        }
        std::memset(dstCpu, 0xEE, kBytes);
    }
    void TearDown() override {
        for (::Platform::CmdBuffer* cb : cmdBuffers) {
            cb->Destroy();
        }
        for (::Platform::IQueue* q : queues) {
            q->Destroy();
        }
        for (::Platform::GpuMemory* m : {src, dst}) {
            if (m != nullptr) {
                m->Unmap();
                m->Destroy();
            }
        }
        if (allocator != nullptr) {
            allocator->Destroy();
        }
        RealDeviceTest::TearDown();
        GfxIp::RegisterDmaCmdBufferClass(4, nullptr);
        for (void* p : places) {
            std::free(p);
        }
        for (void* p : queuePlaces) {
            std::free(p);
        }
    }
    ::Platform::IQueue* MakeQueue(uint32_t queueType, uint32_t engineType) {
        ::Platform::QueueCreateInfo qi{};
        qi.queueType = queueType;
        qi.engineType = engineType;
        ::Platform::Result r = ::Platform::ErrorUnknown;
        const size_t size = device->GetQueueSize(qi, &r);
        EXPECT_EQ(r, ::Platform::Success);
        queuePlaces.push_back(std::aligned_alloc(64, (size + 63) / 64 * 64));
        ::Platform::IQueue* queue = nullptr;
        EXPECT_EQ(device->CreateQueue(qi, queuePlaces.back(), &queue), ::Platform::Success);
        if (queue != nullptr) {
            queues.push_back(queue);
        }
        return queue;
    }
    ::Platform::CmdBuffer* MakeCmdBuffer(uint32_t queueType, uint32_t engineType) {
        const ::Platform::CmdBufferCreateInfo ci{allocator, queueType, engineType, 0};
        ::Platform::Result r = ::Platform::ErrorUnknown;
        const size_t size = device->GetCmdBufferSize(ci, &r);
        EXPECT_EQ(r, ::Platform::Success);
        places.push_back(std::aligned_alloc(64, (size + 63) / 64 * 64));
        ::Platform::CmdBuffer* cb = nullptr;
        EXPECT_EQ(device->CreateCmdBuffer(ci, places.back(), &cb), ::Platform::Success);
        if (cb != nullptr) {
            cmdBuffers.push_back(cb);
        }
        return cb;
    }
    void Run(::Platform::IQueue* queue, std::vector<::Platform::CmdBuffer*> list) {
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = uint32_t(list.size());
        submit.cmdBuffers = list.data();
        ASSERT_EQ(queue->Submit(submit), ::Platform::Success);
        ASSERT_EQ(queue->WaitIdle(), ::Platform::Success);
    }

    Wddm::Device* device = nullptr;
    ::Platform::ICmdAllocator* allocator = nullptr;
    std::vector<uint64_t> allocatorMemory;
    ::Platform::GpuMemory* src = nullptr;
    ::Platform::GpuMemory* dst = nullptr;
    uint8_t* srcCpu = nullptr;
    uint8_t* dstCpu = nullptr;
    std::vector<void*> places;
    std::vector<void*> queuePlaces;
    std::vector<::Platform::CmdBuffer*> cmdBuffers;
    std::vector<::Platform::IQueue*> queues;
};

// Copies of whole dwords and of odd bytes, a fill and a data write each
// land where they were asked for and nowhere else.
TEST_F(DmaQueueTest, CopiesFillsAndWritesRunOnTheCopyEngine) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(queue, nullptr);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    const ::Platform::MemoryCopyRegion regions[] = {{0, 0x100, 0x400}, {0x1001, 0x2003, 13}};
    cb->CmdCopyMemory(*src, *dst, 2, regions);
    cb->CmdFillMemory(*dst, 0x3000, 0x20, 0x600DF00D);
    const uint32_t words[3] = {0x11, 0x22, 0x33};
    cb->CmdUpdateMemory(*dst, 0x4000, sizeof words, words);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    for (uint64_t i = 0; i < 0x400; ++i) {
        ASSERT_EQ(dstCpu[0x100 + i], srcCpu[i]) << i;
    }
    EXPECT_EQ(dstCpu[0xFF], 0xEE);
    EXPECT_EQ(dstCpu[0x500], 0xEE);
    for (uint64_t i = 0; i < 13; ++i) {
        ASSERT_EQ(dstCpu[0x2003 + i], srcCpu[0x1001 + i]) << i;
    }
    EXPECT_EQ(dstCpu[0x2002], 0xEE);
    EXPECT_EQ(dstCpu[0x2010], 0xEE);
    for (uint64_t at = 0x3000; at < 0x3020; at += 4) {
        uint32_t v = 0;
        std::memcpy(&v, dstCpu + at, 4);
        ASSERT_EQ(v, 0x600DF00Du) << at;
    }
    EXPECT_EQ(dstCpu[0x3020], 0xEE);
    uint32_t written[3] = {};
    std::memcpy(written, dstCpu + 0x4000, sizeof written);
    EXPECT_EQ(written[0], 0x11u);
    EXPECT_EQ(written[2], 0x33u);
}

// A predicated copy runs only while its word is non-zero; the copy after
// the predicate's reach always runs.
TEST_F(DmaQueueTest, PredicatedCopiesRunOnlyWhileTheirWordIsSet) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(queue, nullptr);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeDma, ::Platform::EngineTypeDma);
    ASSERT_NE(cb, nullptr);
    for (uint32_t word : {0u, 1u}) {
        SCOPED_TRACE(word);
        std::memset(dstCpu, 0xEE, kBytes);
        std::memcpy(srcCpu + 0x8000, &word, 4);
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        ::Platform::PredicationParams params{};
        params.memory = src;
        params.offset = 0x8000;
        cb->CmdSetPredication(params);
        const ::Platform::MemoryCopyRegion first{0, 0, 0x100};
        cb->CmdCopyMemory(*src, *dst, 1, &first);
        cb->CmdSetPredication(::Platform::PredicationParams{});
        const ::Platform::MemoryCopyRegion second{0x200, 0x200, 0x100};
        cb->CmdCopyMemory(*src, *dst, 1, &second);
        ASSERT_EQ(cb->End(), ::Platform::Success);
        Run(queue, {cb});
        EXPECT_EQ(dstCpu[0x10], word != 0 ? srcCpu[0x10] : 0xEE);
        EXPECT_EQ(dstCpu[0x210], srcCpu[0x210]);
    }
}

// A universal queue's hardware context of a chip with DMA command buffers
// has its DMA engine to stage chunks through; every command buffer of one
// submission still runs.
TEST_F(DmaQueueTest, EveryCommandBufferOfAStagedSubmissionRuns) {
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    std::vector<::Platform::CmdBuffer*> list;
    for (uint32_t i = 0; i < 3; ++i) {
        ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        ASSERT_NE(cb, nullptr);
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        cb->CmdFillMemory(*dst, 0x100 * i, 0x40, 0xA0 + i);
        ASSERT_EQ(cb->End(), ::Platform::Success);
        list.push_back(cb);
    }
    Run(queue, list);
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, dstCpu + 0x100 * i + 0x3C, 4);
        EXPECT_EQ(v, 0xA0u + i) << "command buffer " << i;
    }
}

} // namespace
