/*
 * Creates colour-target and depth-stencil views of images. An entry checks pointers and handles,
 * then MakeView sizes the platform view and has MakePlacedObject construct the core view, whose
 * constructor just stores the request. Init does the real work: it checks usage, mip level, slice
 * range and format or read-only flags against the image's create info, then has the platform build
 * the view in the placement. Because those checks run inside Init, they come after the size query
 * and the construction.
 */
#include "api/TargetViews.h"

#include "api/Device.h"
#include "api/Formats.h"
#include "api/Image.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/PhysicalGpu.h"
#include "api/PlacedObject.h"
#include "api/ResultCodes.h"
#include "core/Device.h"

namespace Gr {

namespace {

// The short form of a colour-target view's record has no format: a word
// that small in the format's place is a mip level.
constexpr uint32_t kShortFormMaxMipLevel = 16;

// An image of this type has its depth slices counted in place of array slices.
constexpr uint32_t kImageType3d = 2;

// Like the two helpers below, it reports and returns the error code in one step, so a check in
// Init can return the call directly.
GR_RESULT ReportZeroSlices(Device* device) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 241, "Cannot create a view with zero slices.");
    return GR_RESULT_ERROR_INVALID_VALUE;
}

GR_RESULT ReportMipLevel(Device* device, uint32_t mipLevel, const char* function, uint32_t count) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 76,
                         "Invalid mip level (%u) is used in %s. Only %u mip levels are available in the given image.",
                         mipLevel, function, count);
    return GR_RESULT_ERROR_INVALID_VALUE;
}

GR_RESULT ReportSlices(Device* device, uint32_t arraySize, uint32_t baseSlice, uint32_t available) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 70,
                         "View specifies %u array slices starting from %u slice offset, which requires more slices "
                         "than are available in the image (%u).",
                         arraySize, baseSlice, available);
    return GR_RESULT_ERROR_INVALID_VALUE;
}

// Base slice plus count past the available slices, without the sum
// wrapping around.
bool SlicesExceed(uint32_t baseSlice, uint32_t arraySize, uint32_t available) {
    // With base 4, count 0xFFFFFFFF and 6 available, the sum would wrap to 3 and pass; here the
    // count is compared with 6 - 4 = 2 and refused. The first test keeps that subtraction from
    // going below zero. A base equal to `available` passes it, but then a nonzero count fails the
    // second.
    return baseSlice > available || arraySize > available - baseSlice;
}

GR_COLOR_TARGET_VIEW_CREATE_INFO ReadColorTargetInfo(const GR_COLOR_TARGET_VIEW_CREATE_INFO* given) {
    GR_COLOR_TARGET_VIEW_CREATE_INFO info{};
    info.image = given->image;
    // Views the record from the format onward as plain words, since in the short form the mip
    // level, base slice and slice count start there.
    const auto* words = reinterpret_cast<const GR_UINT32*>(&given->format);
    // Words 3, 0, 1 mean mip level 3, base slice 0 and one slice. The format then stays zeroed
    // from the initializer, and the view takes the image's format when its combined format is 0.
    if (words[0] <= kShortFormMaxMipLevel) {
        // The short record ends after three words: the fourth is not read.
        info.mipLevel = words[0];
        info.baseArraySlice = words[1];
        info.arraySize = words[2];
        return info;
    }
    info.format = given->format;
    info.mipLevel = given->mipLevel;
    info.baseArraySlice = given->baseArraySlice;
    info.arraySize = given->arraySize;
    return info;
}

template <typename T, typename Info>
GR_RESULT MakeView(Device* device, const Info& info, size_t (Platform::IDevice::*sizeOf)(Platform::Result*) const,
                   GR_OBJECT* pView) {
    Platform::Result sized = Platform::Success;
    // `sizeOf` selects the platform's size query for the view type. A failure is converted and
    // returned before anything is constructed.
    const size_t size = (device->Gpu()->platformDevice->*sizeOf)(&sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    // The constructor arguments follow the callback: the device, the image behind the handle and
    // the record. Init relies on those stored members, so it must run on a constructed view.
    return MakePlacedObject<T>(
        size, T::Block(), PlainExtensionTable(), pView, [](T* view, void* placement) { return view->Init(placement); },
        device, ObjectAs<Image>(info.image), info);
}

} // namespace

template <typename P> Object* TargetView<P>::GetDevice() const { return AsObject(device_); }

template <typename P> GR_RESULT TargetView<P>::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
}

template <typename P> GR_RESULT TargetView<P>::Destroy(uint32_t* keepAllocation) {
    // Ends the object's lifetime without freeing its storage. No member may be used after this
    // line; what follows touches the argument alone.
    this->~TargetView();
    if (keepAllocation != nullptr) {
        *keepAllocation = 0;
    }
    return GR_RESULT_SUCCESS;
}

template <typename P> GR_RESULT TargetView<P>::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

// The members of TargetView are defined in this source file, so both platform view types are
// instantiated here for the classes derived from them.
template class TargetView<Platform::ColorTargetView>;
template class TargetView<Platform::DepthStencilView>;

// Copies the request without checking it, since a constructor cannot return an error; Init judges
// the values.
ColorTargetView::ColorTargetView(Device* device, GR_OBJECT handle, Image* image,
                                 const GR_COLOR_TARGET_VIEW_CREATE_INFO& info)
    : TargetView(device, handle, image), format_(MakeFormat(info.format.channelFormat, info.format.numericFormat)),
      mipLevel_(info.mipLevel), baseSlice_(info.baseArraySlice), arraySize_(info.arraySize) {}

// The format is chosen in three ways: a stored format of 0 takes the image's own, a depth-stencil
// numeric format uses the image lookup, and others use the plain conversion. The checks then run
// in a fixed order, so with several mistakes the first one decides the error.
GR_RESULT ColorTargetView::Init(void* placement) {
    const Platform::ImageCreateInfo& image = image_->CreateInfo();
    // A depth-stencil format is looked up as image creation looks it up
    // for optimal tiling, whatever the image's own tiling.
    const Platform::SwizzledFormat format = format_ == 0 ? image.swizzledFormat
                                            : NumericOf(format_) == NumericFormat::Ds
                                                ? ConvertImageFormat(format_, LinearTiling + 1)
                                                : ConvertFormat(format_);
    if ((image.usage & Platform::ImageUsageColorTarget) == 0) {
        GR_REPORT_FOR_DEVICE(device_, device_->GetHandle(), 77,
                             "Cannot create a color target view for an image that doesn't specify color target usage.");
        return GR_RESULT_ERROR_INVALID_IMAGE;
    }
    // Valid levels run from 0 to mipLevels - 1. This has to come before the shift by mipLevel_
    // below.
    if (mipLevel_ >= image.mipLevels) {
        return ReportMipLevel(device_, mipLevel_, "grCreateColorTargetView", image.mipLevels);
    }
    if (arraySize_ == 0) {
        return ReportZeroSlices(device_);
    }
    // Refused without a message, unlike the other checks here.
    if (!image_->IsViewFormatAllowed(format)) {
        return GR_RESULT_ERROR_INVALID_FORMAT;
    }
    const bool volume = image.imageType == kImageType3d;
    // Depth halves with each level: 8 slices at level 2 leave 2. A depth of 4 at level 3 shifts to
    // 0 and is raised to 1, because a level keeps at least one slice.
    const uint32_t depth = image.depth >> mipLevel_;
    const uint32_t available = volume ? (depth != 0 ? depth : 1u) : image.arraySize;
    if (SlicesExceed(baseSlice_, arraySize_, available)) {
        return ReportSlices(device_, arraySize_, baseSlice_, available);
    }
    // With ZRange set, the base slice and count that follow are depth slices of the chosen level;
    // otherwise they are array slices.
    const Platform::ColorTargetViewInfo info = {
        format,    image_->PlatformObject(), volume ? Platform::ColorTargetViewInfo::ZRange : 0u, mipLevel_, baseSlice_,
        arraySize_};
    // The platform writes the view's pointer straight into platform_, and its result becomes the
    // result of the whole creation.
    return ConvertPlatformResult(device_->Gpu()->platformDevice->CreateColorTargetView(info, placement, &platform_));
}

DepthStencilView::DepthStencilView(Device* device, GR_OBJECT handle, Image* image,
                                   const GR_DEPTH_STENCIL_VIEW_CREATE_INFO& info)
    : TargetView(device, handle, image), flags_(info.flags), mipLevel_(info.mipLevel), baseSlice_(info.baseArraySlice),
      arraySize_(info.arraySize) {}

// Follows the order of the colour view's checks but has no format to choose and counts array
// slices alone. The read-only flags come last, once the level and slices are known to fit.
GR_RESULT DepthStencilView::Init(void* placement) {
    const Platform::ImageCreateInfo& image = image_->CreateInfo();
    if ((image.usage & Platform::ImageUsageDepthStencil) == 0) {
        GR_REPORT_FOR_DEVICE(device_, device_->GetHandle(), 78,
                             "Cannot create a depth-stencil view for the image that doesn't specify depth-stencil "
                             "usage.");
        return GR_RESULT_ERROR_INVALID_IMAGE;
    }
    if (mipLevel_ >= image.mipLevels) {
        return ReportMipLevel(device_, mipLevel_, "grCreateDepthStencilView", image.mipLevels);
    }
    if (arraySize_ == 0) {
        return ReportZeroSlices(device_);
    }
    if (SlicesExceed(baseSlice_, arraySize_, image.arraySize)) {
        return ReportSlices(device_, arraySize_, baseSlice_, image.arraySize);
    }
    const FormatFeatures features = FormatFeaturesOf(image_->ApiFormat());
    // Format features differ between linear and optimal tiling, so the set that matches the
    // image's tiling is the one tested.
    const uint32_t feature = image.tiling == 0 ? features.linear : features.optimal;
    // The result is collected rather than returned at once, so an image lacking both aspects gets
    // both messages when both read-only flags are set.
    GR_RESULT result = GR_RESULT_SUCCESS;
    if ((flags_ & GR_DEPTH_STENCIL_VIEW_CREATE_READ_ONLY_DEPTH) != 0 && (feature & FormatFeature::DepthTarget) == 0) {
        GR_REPORT_FOR_DEVICE(device_, device_->GetHandle(), 276,
                             "Cannot create a depth-stencil view with read-only depth flag for an image with no "
                             "depth aspect.");
        result = GR_RESULT_ERROR_INVALID_IMAGE;
    }
    if ((flags_ & GR_DEPTH_STENCIL_VIEW_CREATE_READ_ONLY_STENCIL) != 0 &&
        (feature & FormatFeature::StencilTarget) == 0) {
        GR_REPORT_FOR_DEVICE(device_, device_->GetHandle(), 277,
                             "Cannot create a depth-stencil view with read-only stencil flag for an image with no "
                             "stencil aspect.");
        result = GR_RESULT_ERROR_INVALID_IMAGE;
    }
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    const Platform::DepthStencilViewInfo info = {flags_, image_->PlatformObject(), mipLevel_, baseSlice_, arraySize_};
    return ConvertPlatformResult(device_->Gpu()->platformDevice->CreateDepthStencilView(info, placement, &platform_));
}

// Both view types build their table from an empty entry list, once at first use, and each keeps
// its own static copy.
const DispatchBlock& ColorTargetView::Block() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

const DispatchBlock& DepthStencilView::Block() {
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

GR_RESULT CreateColorTargetViewEntry(GR_DEVICE deviceHandle, const GR_COLOR_TARGET_VIEW_CREATE_INFO* pCreateInfo,
                                     GR_OBJECT* pView) {
    if (pCreateInfo == nullptr || pView == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (pCreateInfo->image == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    // The record is normalised first, so MakeView and the view's constructor see one layout
    // whichever form the application passed. The temporary lives until this call ends, and the
    // view copies the fields it needs.
    return MakeView<ColorTargetView>(ObjectAs<Device>(deviceHandle), ReadColorTargetInfo(pCreateInfo),
                                     &Platform::IDevice::GetColorTargetViewSize, pView);
}

GR_RESULT CreateDepthStencilViewEntry(GR_DEVICE deviceHandle, const GR_DEPTH_STENCIL_VIEW_CREATE_INFO* pCreateInfo,
                                      GR_OBJECT* pView) {
    if (pCreateInfo == nullptr || pView == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Bits 0 and 1 are allowed. The flags are tested before the image handle, so a record wrong in
    // both gets the flags error.
    if ((pCreateInfo->flags & ~3u) != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (pCreateInfo->image == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    return MakeView<DepthStencilView>(ObjectAs<Device>(deviceHandle), *pCreateInfo,
                                      &Platform::IDevice::GetDepthStencilViewSize, pView);
}

} // namespace Gr
