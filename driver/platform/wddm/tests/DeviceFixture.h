#pragma once
// A Windows platform over the simulated kernel driver that builds real
// devices, for tests of what lives on a device (memory, queues).
#include "WddmFixture.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "wddm/Device.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace wddmtest {

inline std::string GpuJson(uint32_t family, uint32_t revision) {
    return "{\"familyId\": " + std::to_string(family) + ", \"revisionId\": " + std::to_string(revision) + "}";
}

inline std::string AdapterJson(const std::string& gpus, bool gpuVa) {
    return std::string("{\"interface\": \"") + (gpuVa ? "gpuva" : "legacy") + "\", \"gpus\": [" + gpus + "]}";
}

// A value of a record the layer or the simulated driver wrote, read at its
// byte offset.
template <typename T> T At(const uint8_t* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof(T));
    return v;
}

// The start-up steps the platform runs after creating a device.
inline ::Platform::Result StartDevice(Wddm::Device* device) {
    const ::Platform::Result r = device->PostInit();
    if (r != ::Platform::Success) {
        return r;
    }
    ::Platform::DeviceFinalizeInfo finalize{};
    return device->Finalize(finalize);
}

// An image of the device in memory the test owns.
struct PlacedImage {
    PlacedImage(::Platform::Device* device, uint32_t tiling, uint32_t width, uint32_t height, uint32_t mips,
                ::Platform::SwizzledFormat format = {32,
                                                     {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ,
                                                      ::Platform::SwizzleW}})
        : PlacedImage(device, TwoDimensional(tiling, width, height, mips, format)) {}
    PlacedImage(::Platform::Device* device, const ::Platform::ImageCreateInfo& info) : ci(info) {
        const ::Platform::SurfaceLayoutManager* manager = device->GetSurfaceLayoutManager();
        place.resize(::Platform::Image::PlacementSize(device, ci, manager->AddrRecordSize()) / 8 +
                     sizeof(::Platform::Image) / 8 + 2);
        image = new (place.data())::Platform::Image(device, ci, {}, place.data() + sizeof(::Platform::Image) / 8 + 1);
    }
    static ::Platform::ImageCreateInfo TwoDimensional(uint32_t tiling, uint32_t width, uint32_t height, uint32_t mips,
                                                      ::Platform::SwizzledFormat format) {
        ::Platform::ImageCreateInfo ci{};
        ci.imageType = ::Platform::ImageType2d;
        ci.swizzledFormat = format;
        ci.width = width;
        ci.height = height;
        ci.depth = 1;
        ci.mipLevels = mips;
        ci.arraySize = 1;
        ci.samples = 1;
        ci.fragments = 1;
        ci.tiling = tiling;
        ci.usage = ::Platform::ImageUsageShaderRead;
        return ci;
    }
    ~PlacedImage() { image->Destroy(); }
    ::Platform::ImageCreateInfo ci{};
    std::vector<uint64_t> place;
    ::Platform::Image* image = nullptr;
};

class RealDeviceTest : public WddmTest {
protected:
    ::Platform::Result Open(const std::vector<std::string>& adapters) {
        UseAdapters(adapters);
        callbacks = {nullptr, &Alloc, &Free};
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        real = std::make_unique<Wddm::Platform>(callbacks, info, false);
        if (real->LoadKernelThunks() != ::Platform::Success) {
            return ::Platform::ErrorInitializationFailed;
        }
        return real->EnumerateAdapters();
    }
    Wddm::Device* Dev(uint32_t i) const { return static_cast<Wddm::Device*>(real->GetDevice(i)); }
    void TearDown() override {
        if (real != nullptr) {
            // Destroyed in place; the memory is then the test's to free.
            real->Destroy();
            ::operator delete(real.release());
        }
    }

    std::unique_ptr<Wddm::Platform> real;
};

} // namespace wddmtest
