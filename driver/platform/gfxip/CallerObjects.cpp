#include "core/BorderColorPalette.h"
#include "core/IImage.h"
#include "core/PerfExperiment.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/PlatformImage.h"
#include "gfxip/TargetViewCreateInfo.h"

#include <new>

namespace GfxIp {

namespace {

// The hardware views read the image through its view interface; an image
// this layer did not make has none.
const void* ViewImageOf(const ::Platform::IImage* image) {
    const auto* made = image != nullptr ? dynamic_cast<const PlatformImage*>(image->BaseImage()) : nullptr;
    return made != nullptr ? made->DescriptorImage() : nullptr;
}

} // namespace

size_t Device::ImageObjectShare() const { return (sizeof(PlatformImage) + 7) / 8 * 8; }

::Platform::Image* Device::ConstructImageObject(::Platform::Device* device,
                                                const ::Platform::ImageCreateInfo& createInfo,
                                                const ::Platform::InternalImageCreateInfo& internalInfo,
                                                void* placement) {
    return new (placement)
        PlatformImage(device, createInfo, internalInfo, static_cast<unsigned char*>(placement) + ImageObjectShare());
}

size_t Device::GetColorTargetViewObjectSize(Result* result) const {
    const size_t size = GetColorTargetViewSize(result);
    if (size == 0) {
        *result = ::Platform::ErrorUnavailable;
    }
    return size;
}

Result Device::CreateColorTargetViewObject(const ::Platform::ColorTargetViewInfo& createInfo, void* placement,
                                           ::Platform::ColorTargetView** view) {
    *view = nullptr;
    const ColorTargetViewCreateInfo info = {
        createInfo.format,   ViewImageOf(createInfo.image), createInfo.flags,     ::Platform::AspectColor,
        createInfo.mipLevel, createInfo.baseSlice,          createInfo.sliceCount};
    if (info.image == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const ColorTargetViewInternalInfo internal = {};
    void* made = nullptr;
    const Result result = CreateColorTargetView(&info, &internal, placement, &made);
    *view = static_cast<::Platform::ColorTargetView*>(made);
    return result;
}

size_t Device::GetDepthStencilViewObjectSize(Result* result) const {
    const size_t size = GetDepthStencilViewSize(result);
    if (size == 0) {
        *result = ::Platform::ErrorUnavailable;
    }
    return size;
}

Result Device::CreateDepthStencilViewObject(const ::Platform::DepthStencilViewInfo& createInfo, void* placement,
                                            ::Platform::DepthStencilView** view) {
    *view = nullptr;
    const DepthStencilViewCreateInfo info = {createInfo.flags, ViewImageOf(createInfo.image), createInfo.mipLevel,
                                             createInfo.baseSlice, createInfo.sliceCount};
    if (info.image == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const DepthStencilViewInternalInfo internal = {};
    void* made = nullptr;
    const Result result = CreateDepthStencilView(&info, &internal, placement, &made);
    *view = static_cast<::Platform::DepthStencilView*>(made);
    return result;
}

// A generation that registered no palette has no size: nothing could be
// placed.
size_t Device::GetBorderColorPaletteObjectSize(const BorderColorPaletteCreateInfo& createInfo, Result* result) const {
    Result sized = ::Platform::Success;
    const size_t size = GetBorderColorPaletteSize(createInfo, &sized);
    *result = size == 0 ? ::Platform::ErrorUnavailable : sized;
    return size;
}

Result Device::CreateBorderColorPaletteObject(const BorderColorPaletteCreateInfo& createInfo, void* placement,
                                              ::Platform::BorderColorPalette** palette) {
    *palette = nullptr;
    Result result = ::Platform::Success;
    (void)GetBorderColorPaletteObjectSize(createInfo, &result);
    if (result != ::Platform::Success) {
        return result;
    }
    void* made = nullptr;
    result = CreateBorderColorPalette(createInfo, placement, &made);
    if (result != ::Platform::Success) {
        return result;
    }
    // The hardware layer hands out its objects as their internal-object base.
    auto* object = static_cast<InternalObject*>(made);
    *palette = dynamic_cast<::Platform::BorderColorPalette*>(object);
    if (*palette == nullptr) {
        object->~InternalObject();
        return ::Platform::ErrorUnavailable;
    }
    return result;
}

size_t Device::GetPerfExperimentObjectSize(Result* result) const {
    const size_t size = GetPerfExperimentSize(result);
    if (size == 0) {
        *result = ::Platform::ErrorUnavailable;
    }
    return size;
}

// The hardware layer hands its experiments out as the platform's own.
Result Device::CreatePerfExperimentObject(const ::Platform::PerfExperimentCreateInfo& createInfo, void* placement,
                                          ::Platform::PerfExperiment** experiment) {
    *experiment = nullptr;
    Result result = ::Platform::Success;
    if (GetPerfExperimentObjectSize(&result) == 0) {
        return result;
    }
    void* made = nullptr;
    result = CreatePerfExperiment(&createInfo, placement, &made);
    if (result == ::Platform::Success) {
        *experiment = static_cast<::Platform::PerfExperiment*>(made);
    }
    return result;
}

} // namespace GfxIp
