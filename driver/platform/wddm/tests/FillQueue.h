#pragma once
// A universal queue, a command allocator and a command buffer of one
// device, made through the device's interface so that a device of any layer
// makes its own; Fill has the GPU write one value over a memory and waits
// for it. The test destroys them before the device goes.
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/IGpuMemory.h"
#include "core/Queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace wddmtest {

class FillQueue {
public:
    void Make(::Platform::IDevice* device) {
        ::Platform::Result r = ::Platform::ErrorUnknown;
        ::Platform::QueueCreateInfo qi{};
        qi.queueType = ::Platform::QueueTypeUniversal;
        qi.engineType = ::Platform::EngineTypeUniversal;
        queuePlace.resize(device->GetQueueSize(qi, &r) / 8 + 1);
        ASSERT_EQ(r, ::Platform::Success);
        ASSERT_EQ(device->CreateQueue(qi, queuePlace.data(), &queue), ::Platform::Success);
        ::Platform::CmdAllocatorCreateInfo ai{};
        for (auto& kind : ai.kinds) {
            kind = {3, 64 * 1024, 4096};
        }
        allocatorPlace.resize(device->GetCmdAllocatorSize(ai, &r) / 8 + 1);
        ASSERT_EQ(device->CreateCmdAllocator(ai, allocatorPlace.data(), &allocator), ::Platform::Success);
        const ::Platform::CmdBufferCreateInfo ci{allocator, ::Platform::QueueTypeUniversal,
                                                 ::Platform::EngineTypeUniversal, 0};
        cbPlace.resize(device->GetCmdBufferSize(ci, &r) / 8 + 1);
        ASSERT_EQ(device->CreateCmdBuffer(ci, cbPlace.data(), &cb), ::Platform::Success);
    }
    void Fill(const ::Platform::IGpuMemory& memory, uint64_t size, uint32_t value) {
        ASSERT_NE(cb, nullptr);
        ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        cb->CmdFillMemory(memory, 0, size, value);
        ASSERT_EQ(cb->End(), ::Platform::Success);
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = 1;
        ::Platform::ICmdBuffer* const submitted[] = {cb};
        submit.cmdBuffers = submitted;
        ASSERT_EQ(queue->Submit(submit), ::Platform::Success);
        ASSERT_EQ(queue->WaitIdle(), ::Platform::Success);
    }
    void Destroy() {
        if (cb != nullptr) {
            cb->Destroy();
            cb = nullptr;
        }
        if (allocator != nullptr) {
            allocator->Destroy();
            allocator = nullptr;
        }
        if (queue != nullptr) {
            queue->Destroy();
            queue = nullptr;
        }
    }

    ::Platform::IQueue* queue = nullptr;
    ::Platform::ICmdAllocator* allocator = nullptr;
    ::Platform::ICmdBuffer* cb = nullptr;

private:
    std::vector<uint64_t> queuePlace, allocatorPlace, cbPlace;
};

} // namespace wddmtest
