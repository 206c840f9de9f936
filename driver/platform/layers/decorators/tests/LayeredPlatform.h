#pragma once
// A client of the platform chain over the stand-in device of the core's
// tests, with both debug layers switched on or both off.
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "layers/decorators/LayerStack.h"

#include <cstdlib>
#include <memory>

namespace LayerTests {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Storage = std::unique_ptr<void, FreeDeleter>;

// Caller storage of an object of `size` bytes.
inline Storage Place(size_t size) { return Storage(std::aligned_alloc(64, (size + 63) / 64 * 64)); }

// A command allocator of small chunks in system memory, for every kind of
// command data.
inline Platform::CmdAllocatorCreateInfo SmallCmdAllocatorInfo() {
    Platform::CmdAllocatorCreateInfo info = {};
    for (auto& kind : info.kinds) {
        kind.heap = Platform::GpuHeapSysUswc;
        kind.chunkSize = 4096;
        kind.allocSize = 65536;
    }
    return info;
}

class LayeredPlatform {
public:
    explicit LayeredPlatform(bool layersOn) {
        TestDoubles::RegisterTestLayers();
        if (layersOn) {
            registry.SetU32(Platform::SettingScopeCore, "GpuProfilerMode", 1);
            registry.SetBool(Platform::SettingScopeCore, "DebugOverlayEnabled", true);
        }
        TestDoubles::TestPlatform::s_gpuCount = 1;
        TestDoubles::TestPlatform::s_registry = &registry;
        TestDoubles::TestPlatform::s_chip = TestDoubles::ChipSetup{};
        TestDoubles::TestPlatform::s_kernel = &kernel;
        callbacks = allocator.Callbacks();
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        block = Place(Platform::GetPlatformSize(info));
        created = Platform::CreatePlatform(&info, block.get(), &platform);
    }
    ~LayeredPlatform() {
        if (platform != nullptr) {
            platform->Destroy();
        }
    }
    LayeredPlatform(const LayeredPlatform&) = delete;
    LayeredPlatform& operator=(const LayeredPlatform&) = delete;

    // Enumerates the devices; `device` is the first one.
    Platform::Result Enumerate() {
        uint32_t count = 0;
        Platform::IDevice* devices[Platform::MaxDevices] = {};
        const Platform::Result result = platform->EnumerateDevices(&count, devices);
        device = count > 0 ? devices[0] : nullptr;
        return result;
    }

    TestDoubles::CountingAllocator allocator;
    Platform::AllocCallbacks callbacks{};
    TestDoubles::TestRegistry registry;
    TestDoubles::TestKernel kernel;
    Platform::PlatformCreateInfo info{};
    Storage block;
    Platform::Result created = Platform::ErrorUnknown;
    Platform::IPlatform* platform = nullptr;
    Platform::IDevice* device = nullptr;
};

} // namespace LayerTests
