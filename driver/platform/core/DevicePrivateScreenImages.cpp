// Images a private screen scans out. Each takes one of the screen's 16
// image slots for its life and memory of its own, made for it here: the
// screen presents only images it knows, so nothing else may be bound.
#include "core/Device.h"
#include "core/Image.h"

#include <new>

namespace Platform {

namespace {

// What a private screen's image is, before the device lays it out. The
// view-format count has no use on this device's images yet.
ImageCreateInfo ScreenImageCreateInfo(const PrivateScreenImageCreateInfo& info) {
    ImageCreateInfo image{};
    image.flags = info.flags & 1u;
    image.usage = info.usage;
    image.imageType = 1;
    image.swizzledFormat = info.format;
    image.width = info.width;
    image.height = info.height;
    image.depth = 1;
    image.mipLevels = 1;
    image.arraySize = 1;
    image.samples = 1;
    image.fragments = 1;
    image.tiling = 1;
    image.presentable = true;
    image.flipCapable = true;
    return image;
}

// The screen below every layer, whichever layer's screen the caller gave.
PrivateScreen* ScreenOf(const PrivateScreenImageCreateInfo& info) {
    return const_cast<PrivateScreen*>(PrivateScreen::Of(info.screen));
}

Result CheckScreen(const PrivateScreenImageCreateInfo& info) {
    const PrivateScreen* screen = ScreenOf(info);
    if (screen == nullptr) {
        return ErrorInvalidPointer;
    }
    return screen->ListsFormat(info.format) ? Success : ErrorInvalidFormat;
}

uint64_t RoundUp(uint64_t value, uint64_t granule) {
    return granule <= 1 ? value : (value + granule - 1) / granule * granule;
}

} // namespace

void Device::GetPrivateScreenImageSizes(const PrivateScreenImageCreateInfo& info, size_t* imageSize, size_t* memorySize,
                                        Result* result) const {
    // A screen that cannot show the image refuses it, whatever the image's
    // own check would say.
    const Result screen = CheckScreen(info);
    Result image = Success;
    const size_t size = GetImageSize(ScreenImageCreateInfo(info), &image);
    if (result != nullptr) {
        *result = IsError(screen) ? screen : image;
    }
    if (imageSize != nullptr) {
        *imageSize = size;
    }
    if (memorySize != nullptr) {
        *memorySize = GetGpuMemoryObjectSize();
    }
}

Result Device::CreatePrivateScreenImage(const PrivateScreenImageCreateInfo& info, void* imagePlacement,
                                        void* memoryPlacement, IImage** image, IGpuMemory** memory) {
    if (imagePlacement == nullptr || memoryPlacement == nullptr || image == nullptr || memory == nullptr) {
        return ErrorInvalidPointer;
    }
    Result result = Success;
    GetPrivateScreenImageSizes(info, nullptr, nullptr, &result);
    if (IsError(result)) {
        return result;
    }
    PrivateScreen* screen = ScreenOf(info);
    IImage* made = nullptr;
    result = CreateImage(ScreenImageCreateInfo(info), imagePlacement, &made);
    if (IsError(result)) {
        return result;
    }
    Image* base = made->BaseImage();
    result = base->AttachToPrivateScreen(screen);
    if (IsError(result)) {
        base->Destroy();
        return result;
    }

    GpuMemoryRequirements needs{};
    base->GetGpuMemoryRequirements(&needs);
    const uint64_t page = GetMemoryProperties().pageSize;
    GpuMemoryCreateInfo memoryInfo{};
    memoryInfo.size = RoundUp(needs.size, page);
    memoryInfo.alignment = RoundUp(needs.alignment, page);
    memoryInfo.priority = 5;
    memoryInfo.heapCount = needs.heapCount;
    for (uint32_t i = 0; i < needs.heapCount && i < MaxGpuMemoryHeaps; ++i) {
        memoryInfo.heaps[i] = needs.heaps[i];
    }
    Result check = Success;
    GetGpuMemorySize(memoryInfo, &check);
    GpuMemory* bound = nullptr;
    if (!IsError(check)) {
        bound = ConstructGpuMemoryObject(memoryPlacement);
        GpuMemoryInternalCreateInfo internal{};
        // The memory is the screen's to scan out.
        internal.flags = 0x2 | 0x800;
        check = bound->Init(memoryInfo, internal);
    }
    if (!IsError(check)) {
        check = base->BindGpuMemory(bound, 0);
    }
    if (IsError(check)) {
        // The image goes first and gives its slot back; then its memory.
        base->Destroy();
        if (bound != nullptr) {
            bound->Destroy();
        }
        return check;
    }
    *image = made;
    *memory = bound;
    return result;
}

} // namespace Platform
