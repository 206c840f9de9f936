// The device's readback images: linear single-level images of a source's
// base size and format, stored blue first when the source is 32-bit red
// first so that memory reads as a device-independent bitmap, with memory of
// their own bound at offset 0.
#include "wddm/ReadbackImages.h"

#include "core/AllocCallbacks.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/Device.h"

#include <cstring>

namespace Wddm {

namespace {

using ::Platform::Result;

constexpr uint64_t AlignUp(uint64_t n, uint64_t to) { return to == 0 ? n : (n + to - 1) / to * to; }

bool IdentityOrder(const ::Platform::SwizzledFormat& f) {
    return f.swizzle[0] == ::Platform::SwizzleX && f.swizzle[1] == ::Platform::SwizzleY &&
           f.swizzle[2] == ::Platform::SwizzleZ && f.swizzle[3] == ::Platform::SwizzleW;
}

} // namespace

Result Device::CreateReadbackMemory(const ::Platform::Image& image, bool cpuVisible, ::Platform::GpuMemory** out,
                                    void** placementOut) {
    *out = nullptr;
    *placementOut = nullptr;
    ::Platform::GpuMemoryRequirements required{};
    Result r = image.GetGpuMemoryRequirements(&required);
    if (r != ::Platform::Success) {
        return r;
    }
    ::Platform::GpuMemoryCreateInfo ci{};
    ci.size = AlignUp(required.size, PageGranularity(0));
    ci.alignment = AlignUp(required.alignment, PageGranularity(0));
    ci.priority = 4;
    ci.heapCount = 3;
    const uint32_t visible[] = {::Platform::GpuHeapSysCache, ::Platform::GpuHeapSysUswc, ::Platform::GpuHeapLocalVis};
    const uint32_t invisible[] = {::Platform::GpuHeapLocalInvis, ::Platform::GpuHeapLocalVis,
                                  ::Platform::GpuHeapSysUswc};
    std::memcpy(ci.heaps, cpuVisible ? visible : invisible, sizeof visible);
    ::Platform::GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x200;
    void* placement =
        ::Platform::Allocate(GetAllocCallbacks(), GetGpuMemoryObjectSize(), 64, ::Platform::AllocInternal);
    if (placement == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    ::Platform::GpuMemory* memory = ConstructGpuMemoryObject(placement);
    r = memory->Init(ci, internal);
    if (r != ::Platform::Success) {
        memory->Destroy();
        ::Platform::Release(GetAllocCallbacks(), placement);
        return r;
    }
    *out = memory;
    *placementOut = placement;
    return ::Platform::Success;
}

Result Device::CreateReadbackImage(const ::Platform::Image& source, bool cpuVisible, ReadbackImage* out) {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *out = {};
    const ::Platform::SubresourceRecord& base = source.Subresources()[0];
    ::Platform::ImageCreateInfo ci{};
    ci.usage = source.CreateInfo().usage;
    ci.imageType = ::Platform::ImageType2d;
    ci.swizzledFormat = source.CreateInfo().swizzledFormat;
    const ::Platform::FormatInfo* format = ::Platform::GetFormatInfo(ci.swizzledFormat.format);
    if (format != nullptr && format->bitsPerElement == 32 && IdentityOrder(ci.swizzledFormat)) {
        ci.swizzledFormat.swizzle[0] = ::Platform::SwizzleZ;
        ci.swizzledFormat.swizzle[2] = ::Platform::SwizzleX;
    }
    ci.width = base.width;
    ci.height = base.height;
    ci.depth = 1;
    ci.mipLevels = 1;
    ci.arraySize = 1;
    ci.samples = 1;
    ci.fragments = 1;
    ci.tiling = 0;
    Result r = ::Platform::Success;
    const size_t size = GetImagePlacementSize(ci, &r);
    if (r != ::Platform::Success) {
        return r;
    }
    void* placement = ::Platform::Allocate(GetAllocCallbacks(), size, 64, ::Platform::AllocInternal);
    if (placement == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    ::Platform::Image* image = nullptr;
    r = CreateImage(ci, placement, &image);
    *out = {image, nullptr, placement, nullptr};
    if (r == ::Platform::Success) {
        r = CreateReadbackMemory(*image, cpuVisible, &out->memory, &out->memoryPlacement);
    }
    if (r == ::Platform::Success) {
        r = image->BindGpuMemory(out->memory, 0);
    }
    if (r != ::Platform::Success) {
        DestroyReadbackImage(out);
    }
    return r;
}

void Device::DestroyReadbackImage(ReadbackImage* readback) {
    if (readback == nullptr) {
        return;
    }
    if (readback->image != nullptr) {
        readback->image->Destroy();
    }
    if (readback->memory != nullptr) {
        readback->memory->Destroy();
    }
    ::Platform::Release(GetAllocCallbacks(), readback->imagePlacement);
    ::Platform::Release(GetAllocCallbacks(), readback->memoryPlacement);
    *readback = {};
}

} // namespace Wddm
