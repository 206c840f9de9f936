// Images the Windows device makes: plain images in one placement, and
// presentable images made together with their own GPU memory.
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "wddm/Device.h"
#include "wddm/DisplayModes.h"
#include "wddm/PresentableImages.h"
#include "wddm/Screen.h"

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
    return CreateImageInternal(info, {}, placement, image);
}

Result Device::CreateImageInternal(const ::Platform::ImageCreateInfo& info,
                                   const ::Platform::InternalImageCreateInfo& internal, void* placement,
                                   ::Platform::Image** image) {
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
    auto* made = new (bytes)::Platform::Image(this, info, internal, bytes + Align16(sizeof(::Platform::Image)));
    const Result r = made->Init();
    if (r != ::Platform::Success) {
        made->Destroy();
        return r;
    }
    *image = made;
    return ::Platform::Success;
}

// A full-screen image flips on its screen: it is flip-capable when the
// kernel driver lets the screen's source flip to its mode, and remembers the
// driver's value for the mode. A stereo one holds a slice per eye, and its
// mode must not be one the kernel driver lists itself at the current rate.
Result Device::PrepareFullscreenImage(const PresentableImageCreateInfo& info, ::Platform::ImageCreateInfo* ci,
                                      ::Platform::InternalImageCreateInfo* internal) const {
    const Screen* screen = Screen::Of(info.screen);
    if (screen == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const bool stereo = (info.flags & PresentableImageFlag::Stereo) != 0;
    internal->displayObject = screen;
    ci->flipCapable = false;
    const ModeSupportQuery mode{screen->SourceId(), info.width, info.height, info.format, {0, 0}, stereo ? 1u : 0u};
    ModeSupport support{};
    if (QueryModeSupport(mode, &support) != ::Platform::Success) {
        return ::Platform::Success;
    }
    ci->flipCapable = true;
    internal->modeValue = support.value;
    internal->modeFlags = (support.capabilities >> 4) & 0x3u;
    if (!stereo) {
        return ::Platform::Success;
    }
    ci->arraySize = 2;
    return screen->CheckKmdMode(support.modeClass, info.width, info.height, info.format);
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
    ::Platform::ImageCreateInfo ci = PresentableImageInfo(info, 1);
    ::Platform::InternalImageCreateInfo internal{};
    Result r = ::Platform::Success;
    if ((info.flags & PresentableImageFlag::FullScreen) != 0) {
        r = PrepareFullscreenImage(info, &ci, &internal);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    ::Platform::Image* made = nullptr;
    r = CreateImageInternal(ci, internal, imagePlacement, &made);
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

Result Device::CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                      void* memoryPlacement, ::Platform::IImage** image,
                                      ::Platform::IGpuMemory** memory) {
    ::Platform::Image* made = nullptr;
    ::Platform::GpuMemory* backing = nullptr;
    const Result r = CreatePresentableImage(info, imagePlacement, memoryPlacement, image != nullptr ? &made : nullptr,
                                            memory != nullptr ? &backing : nullptr);
    if (image != nullptr) {
        *image = made;
    }
    if (memory != nullptr) {
        *memory = backing;
    }
    return r;
}

} // namespace Wddm
