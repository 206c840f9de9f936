// Images the Windows device makes: plain images in one placement, and
// presentable images made together with their own GPU memory.
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "wddm/Device.h"
#include "wddm/PresentableImages.h"

#include <new>

namespace Wddm {

namespace {

using ::Platform::Result;

constexpr size_t Align16(size_t n) { return (n + 15) / 16 * 16; }
constexpr uint64_t AlignUp(uint64_t n, uint64_t to) { return to == 0 ? n : (n + to - 1) / to * to; }

// A presentable image is one optimally tiled 2D level; a stereo one holds a
// slice per eye.
::Platform::ImageCreateInfo PresentableImageInfo(const PresentableImageCreateInfo& info, uint32_t arraySize) {
    ::Platform::ImageCreateInfo ci{};
    ci.usage = info.usage;
    ci.imageType = ::Platform::ImageType2d;
    ci.swizzledFormat = info.format;
    ci.width = info.width;
    ci.height = info.height;
    ci.depth = 1;
    ci.mipLevels = 1;
    ci.arraySize = arraySize;
    ci.samples = 1;
    ci.fragments = 1;
    ci.tiling = 1;
    ci.presentable = true;
    ci.flipCapable = (info.flags & PresentableImageFlag::FullScreen) != 0;
    return ci;
}

// The memory a presentable image's requirements ask for, in whole pages.
::Platform::GpuMemoryCreateInfo PresentableMemoryInfo(const ::Platform::GpuMemoryRequirements& required,
                                                      uint64_t page) {
    ::Platform::GpuMemoryCreateInfo ci{};
    ci.size = AlignUp(required.size, page);
    ci.alignment = AlignUp(required.alignment, page);
    ci.priority = 5;
    ci.heapCount = required.heapCount;
    for (uint32_t i = 0; i < required.heapCount && i < ::Platform::MaxGpuMemoryHeaps; ++i) {
        ci.heaps[i] = required.heaps[i];
    }
    return ci;
}

} // namespace

size_t Device::GetImagePlacementSize(const ::Platform::ImageCreateInfo& info, Result* check) const {
    if (check != nullptr) {
        *check = ::Platform::Image::ValidateCreateInfo(this, info, {});
    }
    return Align16(sizeof(::Platform::Image)) +
           ::Platform::Image::PlacementSize(this, info, GetSurfaceLayoutManager()->AddrRecordSize());
}

Result Device::CreateImage(const ::Platform::ImageCreateInfo& info, void* placement, ::Platform::Image** image) {
    if (placement == nullptr || image == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // The record is checked here too: a caller that skipped the size query
    // gets its answer rather than an image laid out from a bad record.
    *image = nullptr;
    const Result valid = ::Platform::Image::ValidateCreateInfo(this, info, {});
    if (valid != ::Platform::Success) {
        return valid;
    }
    auto* bytes = static_cast<uint8_t*>(placement);
    auto* made = new (bytes)::Platform::Image(this, info, {}, bytes + Align16(sizeof(::Platform::Image)));
    const Result r = made->Init();
    if (r != ::Platform::Success) {
        made->Destroy();
        return r;
    }
    *image = made;
    return ::Platform::Success;
}

Result Device::GetPresentableImageSizes(const PresentableImageCreateInfo& info, size_t* imageSize,
                                        size_t* memorySize) const {
    if (imageSize == nullptr || memorySize == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const uint32_t slices = (info.flags & PresentableImageFlag::Stereo) != 0 ? 2 : 1;
    Result check = ::Platform::Success;
    *imageSize = GetImagePlacementSize(PresentableImageInfo(info, slices), &check);
    ::Platform::GpuMemoryCreateInfo memory{};
    memory.priority = 4;
    Result sized = ::Platform::Success;
    *memorySize = GetGpuMemorySize(memory, &sized);
    return check;
}

Result Device::CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                      void* memoryPlacement, ::Platform::Image** image,
                                      ::Platform::GpuMemory** memory) {
    if (imagePlacement == nullptr || memoryPlacement == nullptr || image == nullptr || memory == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *image = nullptr;
    *memory = nullptr;
    // A flip needs the kernel driver's word on the mode, which the device
    // cannot ask for yet.
    if ((info.flags & PresentableImageFlag::FullScreen) != 0) {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Image* made = nullptr;
    Result r = CreateImage(PresentableImageInfo(info, 1), imagePlacement, &made);
    if (r != ::Platform::Success) {
        return r;
    }
    ::Platform::GpuMemoryRequirements required{};
    r = made->GetGpuMemoryRequirements(&required);
    ::Platform::GpuMemory* backing = nullptr;
    if (r == ::Platform::Success) {
        r = CreateGpuMemory(PresentableMemoryInfo(required, PageGranularity(0)), memoryPlacement, &backing);
    }
    // Too many flippable allocations is a warning: the memory is made.
    const Result created = r;
    if (r == ::Platform::Success || r == ::Platform::TooManyFlippableAllocations) {
        r = made->BindGpuMemory(backing, 0);
    }
    if (r != ::Platform::Success) {
        if (backing != nullptr) {
            backing->Destroy();
        }
        made->Destroy();
        return r;
    }
    *image = made;
    *memory = backing;
    return created;
}

} // namespace Wddm
