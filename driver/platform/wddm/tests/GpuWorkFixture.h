/*
 * SetUp opens and finalises the device, then makes the allocator and the memories from it;
 * MakeQueue and MakeCmdBuffer add objects for a test, and Run submits them and waits. The objects
 * live in storage the fixture supplies, so TearDown destroys them first, then lets the base class
 * take the device down, and only then frees the storage. A derived fixture with device objects of
 * its own has to destroy them before it calls this TearDown.
 */
#pragma once
// A finalised newest-generation device over the simulated kernel driver
// (universal and DMA engines), a command allocator and two CPU-visible
// memories of 64 KiB (the source filled with a pattern, the destination
// with 0xEE), with helpers that make queues and command buffers the test
// owns and run a submission to its end. The newest DMA engine's command
// buffer class is registered for the test, as the hardware layer would.
#include "DeviceFixture.h"
#include "core/CmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/Queue.h"
#include "gfxip/DmaCmdBufferLevel4.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace wddmtest {

constexpr uint64_t kBytes = 64 * 1024;

class GpuWorkTest : public RealDeviceTest {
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
        // Whole 64-bit words, rounded up, hold the object and align it to 8 bytes: a size of 20
        // takes 20 / 8 + 1 = 3 words.
        allocatorMemory.resize(device->GetCmdAllocatorSize(ai, &r) / 8 + 1);
        ASSERT_EQ(device->CreateCmdAllocator(ai, allocatorMemory.data(), &allocator), ::Platform::Success);
        for (auto* m : {&src, &dst}) {
            ::Platform::GpuMemoryCreateInfo ci{};
            ci.size = kBytes;
            ci.heapCount = 1;
            ci.heaps[0] = 0;
            // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100
            // bytes become 128.
            places.push_back(std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64));
            ASSERT_EQ(device->CreateGpuMemory(ci, places.back(), m), ::Platform::Success);
        }
        void* cpu = nullptr;
        ASSERT_EQ(src->Map(&cpu), ::Platform::Success);
        srcCpu = static_cast<uint8_t*>(cpu);
        ASSERT_EQ(dst->Map(&cpu), ::Platform::Success);
        dstCpu = static_cast<uint8_t*>(cpu);
        for (uint64_t i = 0; i < kBytes; ++i) {
            // The bytes run 3, 10, 17 and so on, cut to 8 bits. As 7 is odd, each 256 bytes hold
            // every value once and then the pattern repeats, so a copy displaced by a multiple of
            // 256 bytes looks the same.
            srcCpu[i] = uint8_t(i * 7 + 3);
        }
        std::memset(dstCpu, 0xEE, kBytes);
    }
    void TearDown() override {
        // Command buffers go before the allocator they were created with.
        for (::Platform::CmdBuffer* cb : cmdBuffers) {
            cb->Destroy();
        }
        for (::Platform::IQueue* q : queues) {
            q->Destroy();
        }
        for (::Platform::GpuMemory* m : {src, dst}) {
            // A failed assertion in SetUp skips the test body but still runs TearDown, so either
            // pointer may be null here.
            if (m != nullptr) {
                m->Unmap();
                m->Destroy();
            }
        }
        if (allocator != nullptr) {
            allocator->Destroy();
        }
        RealDeviceTest::TearDown();
        // Withdrawn after the device is taken down, so the class does not stay registered beyond
        // this test.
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
        // The EXPECT above does not stop the test, so a null queue is handed back for the caller
        // to check and kept out of the list TearDown destroys.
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
    // Waiting for idle lets a test read dstCpu as soon as this returns. The assertions leave only
    // this function, so after a failed submission the calling test still goes on.
    void Run(::Platform::IQueue* queue, std::vector<::Platform::ICmdBuffer*> list) {
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = uint32_t(list.size());
        submit.cmdBuffers = list.data();
        ASSERT_EQ(queue->Submit(submit), ::Platform::Success);
        ASSERT_EQ(queue->WaitIdle(), ::Platform::Success);
    }

    Wddm::Device* device = nullptr;
    ::Platform::ICmdAllocator* allocator = nullptr;
    // Holds the allocator object itself, so it must not be resized while the allocator is alive.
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

} // namespace wddmtest
