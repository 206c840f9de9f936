#pragma once
// Null platforms and finalised null devices made with counting callbacks, and
// memory of a device, for the null device's tests.
#include "TestDoubles.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "layers/decorators/LayerStack.h"
#include "null/NullPlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace NullTest {

using namespace ::Platform;

// A null platform of one selector, made with counting callbacks so a test
// sees whether everything it made was given back.
struct NullPlatformFixture {
    explicit NullPlatformFixture(uint32_t selector) {
        RegisterNullPlatform();
        callbacks = allocator.Callbacks();
        PlatformCreateInfo info{};
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        info.flags = PlatformCreateNullDevices;
        info.nullGpuSelector = selector;
        block.resize(GetPlatformSize(info));
        created = CreatePlatform(&info, block.data(), &platform);
        if (created == Success) {
            listed = platform->EnumerateDevices(&count, devices);
        }
    }
    ~NullPlatformFixture() {
        if (platform != nullptr) {
            platform->Destroy();
        }
    }
    Device* At(uint32_t i) const { return static_cast<Device*>(devices[i]); }

    TestDoubles::CountingAllocator allocator;
    AllocCallbacks callbacks{};
    std::vector<char> block;
    IPlatform* platform = nullptr;
    Result created = ErrorUnknown;
    Result listed = ErrorUnknown;
    uint32_t count = 0;
    IDevice* devices[MaxDevices] = {};
};

// A finalised newest-generation null device with its universal queue.
// Selector 11 by default; 12 and 13 are the other newest chips.
struct NewestNullDevice : NullPlatformFixture {
    explicit NewestNullDevice(uint32_t selector = 11) : NullPlatformFixture(selector) {
        if (count != 1) {
            return;
        }
        device = At(0);
        committed = device->CommitSettingsAndInit();
        DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[EngineTypeUniversal] = 1;
        finalized = device->Finalize(finalize);
    }
    Device* device = nullptr;
    Result committed = ErrorUnknown;
    Result finalized = ErrorUnknown;
};

inline GpuMemory* MakeMemory(Device* device, uint64_t size, std::vector<char>* place) {
    GpuMemoryCreateInfo info{};
    info.size = size;
    info.alignment = 4096;
    info.heapCount = 1;
    info.heaps[0] = GpuHeapSysUswc;
    Result r = ErrorUnknown;
    place->resize(device->GetGpuMemorySize(info, &r));
    EXPECT_EQ(r, Success);
    GpuMemory* memory = nullptr;
    EXPECT_EQ(device->CreateGpuMemory(info, place->data(), &memory), Success);
    return memory;
}

// Null devices' GPU memory is host memory at its GPU address: what a
// command-stream walker reads.
inline bool ReadHostMemory(uint64_t address, uint32_t dwords, uint32_t* out) {
    std::memcpy(out, reinterpret_cast<const void*>(address), uint64_t{dwords} * 4);
    return true;
}

// A universal command buffer of an allocator of its own, both destroyed
// with it.
struct UniversalCmdBufferOf {
    explicit UniversalCmdBufferOf(Device* device) {
        Result r = ErrorUnknown;
        CmdAllocatorCreateInfo ai{};
        for (auto& kind : ai.kinds) {
            kind.heap = GpuHeapSysUswc;
            kind.allocSize = 65536;
            kind.chunkSize = 4096;
        }
        allocatorPlace.resize(device->GetCmdAllocatorSize(ai, &r));
        EXPECT_EQ(r, Success);
        created = device->CreateCmdAllocator(ai, allocatorPlace.data(), &allocator);
        if (created != Success) {
            return;
        }
        const CmdBufferCreateInfo ci{allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
        cbPlace.resize(device->GetCmdBufferSize(ci, &r));
        EXPECT_EQ(r, Success);
        created = device->CreateCmdBuffer(ci, cbPlace.data(), &cb);
    }
    ~UniversalCmdBufferOf() {
        if (cb != nullptr) {
            cb->Destroy();
        }
        if (allocator != nullptr) {
            allocator->Destroy();
        }
    }
    std::vector<char> allocatorPlace;
    std::vector<char> cbPlace;
    ICmdAllocator* allocator = nullptr;
    CmdBuffer* cb = nullptr;
    Result created = ErrorUnknown;
};

} // namespace NullTest
