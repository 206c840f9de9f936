/*
 * Turns the API's image description into the platform's, checks it, and creates an image whose
 * platform half is built at a placement sized by the platform. Creation runs from field checks
 * through conversion and PreCheck to the platform's size query, whose answer SizeResult turns into
 * a message and an API code. The finished image keeps the converted description, a map from
 * requested to serving aspect, its memory binding and a list of views. The device's recursive lock
 * guards that list, and a change of memory makes the views refresh their descriptors. Info queries
 * answer from this state and from the platform image.
 */
#include "api/Image.h"
#include "api/Device.h"
#include "api/Driver.h"
#include "api/FormatNames.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/PhysicalGpu.h"
#include "api/ResultCodes.h"
#include "api/TypeNames.h"
#include "core/Device.h"
#include "core/SurfaceLayoutManager.h"

#include <cstring>

namespace Gr {

namespace {

constexpr uint32_t kSubresourceLayoutIndex = 8;
// Only the validation layer asks for it: array size, then mip level count.
constexpr uint32_t kExtentsIndex = 34;
constexpr uint32_t kFirstBlockCompressed = 23;
constexpr uint32_t kLastBlockCompressed = 30;
// Platform aspects of the API aspects 0x1700-0x1704.
constexpr uint32_t kPlatformAspects[] = {0, 1, 2, 4, 5};

// Declared ahead of its definition because image creation needs the block, while the block itself
// needs the address of GetImageSubresourceInfoEntry, which comes near the end.
const DispatchBlock& ImageBlock();

// Asks the driver instance when there is one and the free function otherwise. InfoIndexOf chooses
// its source the same way, so a type accepted here is indexed by the matching lookup.
bool ValidInfoType(GR_ENUM infoType) {
    const Driver* driver = Driver::Instance();
    return driver != nullptr ? driver->IsValidInfoType(infoType) : IsValidInfoType(infoType);
}

uint32_t InfoIndexOf(GR_ENUM infoType) {
    const Driver* driver = Driver::Instance();
    return driver != nullptr ? driver->InfoTypeIndex(infoType) : InfoTypeIndex(infoType);
}

// The rules the platform does not know: usages the image type cannot take,
// MSAA without a target usage, and compressed sizes off the 4 x 4 block.
GR_RESULT PreCheck(Device* device, const ImageCreateInfo& api, const Platform::ImageCreateInfo& info) {
    const GR_DEVICE source = device->GetHandle();
    const bool target = (info.usage & Platform::ImageUsageColorTarget) != 0;
    const bool depthStencil = (info.usage & Platform::ImageUsageDepthStencil) != 0;
    if (target && info.imageType == Platform::ImageType1d) {
        GR_REPORT_FOR_DEVICE(device, source, 53, "Color target usage is only available for 2D or 3D images.");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (depthStencil && info.imageType != Platform::ImageType2d) {
        GR_REPORT_FOR_DEVICE(device, source, 54, "Depth-stencil usage is only available for 2D images.");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    // Tests the converted count, in which an API count of 0 has already become 1, so an image that
    // leaves the field empty is not taken for MSAA.
    if (!target && !depthStencil && info.samples > 1) {
        GR_REPORT_FOR_DEVICE(device, source, 55,
                             "MSAA can only be used with 2D color target and depth-stencil images.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    const uint32_t channel = ChannelOf(api.format);
    // A 30 x 32 image in a compressed format fails here because 30 % 4 is 2. 1D images are left
    // out so that the platform's own answer about compressed 1D images, message 63 in SizeResult,
    // is the one reported.
    if (info.imageType != Platform::ImageType1d && channel >= kFirstBlockCompressed &&
        channel <= kLastBlockCompressed && (info.width % 4 != 0 || info.height % 4 != 0)) {
        GR_REPORT_FOR_DEVICE(device, source, 59,
                             "A compressed image size must be a multiple of the compression block size in all "
                             "dimensions.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    return GR_RESULT_SUCCESS;
}

// Shared by two callers: SizeResult, when the platform rejects the pairing of format and usage,
// and CreateImageEntry, for the pairings it rejects itself under optimal tiling. Both therefore
// give the same message and the same code.
GR_RESULT ReportFormatForUsage(Device* device, const ImageCreateInfo& api) {
    char usage[160];
    UsageNames(api.usage, usage, sizeof usage);
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 61,
                         "The format (%s, %s) is invalid for the specified image usage (%s) with %s.",
                         ChannelFormatName(ChannelOf(api.format)), NumericFormatName(NumericOf(api.format)), usage,
                         TilingName(api.tiling));
    return GR_RESULT_ERROR_INVALID_FORMAT;
}

// The API answer and message of the platform's size query.
GR_RESULT SizeResult(Device* device, const ImageCreateInfo& api, Platform::Result result) {
    const GR_DEVICE source = device->GetHandle();
    const char* channel = ChannelFormatName(ChannelOf(api.format));
    const char* numeric = NumericFormatName(NumericOf(api.format));
    // Each case pairs a message with the API code the caller returns unchanged. Cases that differ
    // in text can share a code, so the message is what tells a bad mip count from a bad width.
    switch (result) {
    case Platform::ErrorFormatIncompatibleWithImageUsage: return ReportFormatForUsage(device, api);
    case Platform::ErrorInvalidMipCount:
        GR_REPORT_FOR_DEVICE(device, source, 62, "Invalid mip count (%u) is used for image creation.", api.mipLevels);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidImageDepth:
        GR_REPORT_FOR_DEVICE(device, source, 64, "Image has an invalid %s of %u texel(s).", "depth", api.depth);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidImageHeight:
        GR_REPORT_FOR_DEVICE(device, source, 64, "Image has an invalid %s of %u texel(s).", "height", api.height);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidImageWidth:
        GR_REPORT_FOR_DEVICE(device, source, 64, "Image has an invalid %s of %u texel(s).", "width", api.width);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalid3dImageArraySize:
        GR_REPORT_FOR_DEVICE(device, source, 57, "3D images can only have one array slice, but %u were requested.",
                             api.arraySize);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidImageArraySize:
        GR_REPORT_FOR_DEVICE(device, source, 58,
                             "Cannot create an image with %u slices. The number of slices has to be greater than "
                             "zero and less than or equal to the max number of supported image slices for 1D or 2D "
                             "images (%u).",
                             api.arraySize, 2048u);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidCompressedImageType:
        GR_REPORT_FOR_DEVICE(device, source, 63, "1D images can't use compressed formats.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidSampleCount:
        GR_REPORT_FOR_DEVICE(device, source, 281, "Invalid number of samples (%u) is " GR_TEXT_GIVEN " in %s.",
                             api.samples, "m_createInfo.samples");
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidMsaaType:
        GR_REPORT_FOR_DEVICE(device, source, 55,
                             "MSAA can only be used with 2D color target and depth-stencil images.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidMsaaFormat:
        GR_REPORT_FOR_DEVICE(device, source, 60,
                             "The format (%s, %s) with %s used for image creation is incompatible with MSAA.", channel,
                             numeric, TilingName(api.tiling));
        return GR_RESULT_ERROR_INVALID_VALUE;
    case Platform::ErrorInvalidMsaaMipLevels:
        GR_REPORT_FOR_DEVICE(device, source, 56, "MSAA images can only have one mip level, but %u were requested.",
                             api.mipLevels);
        return GR_RESULT_ERROR_INVALID_VALUE;
    case -43:
        GR_REPORT_FOR_DEVICE(device, source, 282,
                             "Depth-stencil usage must be set for depth-stencil image format (%s, %s).", channel,
                             numeric);
        return GR_RESULT_ERROR_INVALID_FLAGS;
    case Platform::ErrorInvalidUsageFlags:
        GR_REPORT_FOR_DEVICE(device, source, 52,
                             "Invalid image usage - an image can't be declared color target and depth-stencil at the "
                             "same time.");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    case Platform::ErrorInvalidFormat:
        GR_REPORT_FOR_DEVICE(device, source, 286,
                             "Invalid format (%s, %s) with %s is " GR_TEXT_GIVEN " for the image creation.", channel,
                             numeric, TilingName(api.tiling));
        return GR_RESULT_ERROR_INVALID_FORMAT;
    // Platform errors without a message of their own still become API errors through the general
    // conversion. Results that are not errors count as success, even when they differ from
    // Platform::Success.
    default: return Platform::IsError(result) ? ConvertPlatformResult(result) : GR_RESULT_SUCCESS;
    }
}

} // namespace

// Expects an image type and tiling already checked to be in range: both are rebased by
// subtraction, and on unsigned fields a smaller value would wrap to a huge one. An image type of
// 0x1401 becomes 1.
Platform::ImageCreateInfo ConvertImageCreateInfo(const GpuSettings* settings, const ImageCreateInfo& api) {
    Platform::ImageCreateInfo info{};
    info.imageType = api.imageType - 0x1400;
    info.width = api.width;
    info.height = api.height;
    info.depth = api.depth;
    info.mipLevels = api.mipLevels;
    info.arraySize = api.arraySize;
    info.tiling = api.tiling - LinearTiling;
    info.swizzledFormat = ConvertImageFormat(api.format, api.tiling);
    // The low two usage bits mean the same on both sides and pass straight through, while the two
    // target bits are translated one by one. Bits 3 and 6 are set whatever the API asked for.
    info.usage = (api.usage & 3u) |
                 ((api.usage & ImageApi::UsageColorTarget) != 0 ? Platform::ImageUsageColorTarget : 0u) |
                 ((api.usage & ImageApi::UsageDepthStencil) != 0 ? Platform::ImageUsageDepthStencil : 0u) | (1u << 3) |
                 (1u << 6);
    // The low three flags keep their positions and the shareable flag moves to bit 16. Other API
    // flags are not carried over here; CreateImageEntry reads the view format flag from the API
    // description instead.
    info.flags = (api.flags & 7u) | ((api.flags & ImageApi::CreateOptimalShareable) != 0 ? 1u << 16 : 0u);
    if (settings != nullptr && settings->Word(GpuSettings::PrivateDisplayImageFlag) != 0) {
        info.flags |= 1u << 11;
    }
    // The field packs samples in the low half and fragments in the high half, and a zero half
    // takes a default. 0x00040008 gives 8 samples with 4 fragments, 4 gives 4 and 4, and 0 gives 1
    // and 1.
    const uint32_t samples = api.samples & 0xFFFFu;
    info.samples = samples != 0 ? samples : 1;
    const uint32_t fragments = api.samples >> 16;
    info.fragments = fragments != 0 ? fragments : info.samples;
    return info;
}

// Reverses ConvertImageCreateInfo for the fields the API can express. Usage bits 3 and 6 and flag
// bit 11, which the forward conversion adds by itself, are dropped.
ImageCreateInfo ConvertImageCreateInfoBack(const Platform::ImageCreateInfo& info) {
    ImageCreateInfo api{};
    api.imageType = info.imageType + 0x1400;
    const bool depthStencil = (info.usage & Platform::ImageUsageDepthStencil) != 0;
    // The numeric type comes from the usage for depth-stencil images and from the platform format
    // for the others, so an image converted back with that usage always reads as Ds.
    api.format = MakeFormat(ChannelFormatOf(info.swizzledFormat),
                            depthStencil ? NumericFormat::Ds : NumericFormatOf(info.swizzledFormat));
    api.width = info.width;
    api.height = info.height;
    api.depth = info.depth;
    api.mipLevels = info.mipLevels;
    api.arraySize = info.arraySize;
    // Fragments are written out even when the API left them to default, so a description that came
    // in with samples 4 goes back as 0x00040004. Converting that again gives the same counts.
    api.samples = (info.samples & 0xFFFFu) | info.fragments << 16;
    api.tiling = info.tiling + LinearTiling;
    api.usage = (info.usage & 3u) |
                ((info.usage & Platform::ImageUsageColorTarget) != 0 ? ImageApi::UsageColorTarget : 0u) |
                (depthStencil ? ImageApi::UsageDepthStencil : 0u);
    api.flags = (info.flags & 7u) | ((info.flags & (1u << 16)) != 0 ? ImageApi::CreateOptimalShareable : 0u);
    return api;
}

Image::Image(Device* device, GR_OBJECT handle, const Platform::ImageCreateInfo& info, GR_UINT32 apiFormat)
    : PlacedObject(device, handle), info_(info), apiFormat_(apiFormat) {
    // This block assigns the masks while the next two narrow them, so it has to stay first; placed
    // later it would bring back bits already cleared. An image with none of the three usages loses
    // bits 4, 3 and 1 of masks_[0] and bits 2, 1 and 5 of masks_[1].
    if ((info.usage & Platform::ImageUsageDepthStencil) == 0) {
        masks_[0] = ~(1u << 4);
        masks_[1] = ~(1u << 2);
    }
    if ((info.usage & Platform::ImageUsageColorTarget) == 0) {
        masks_[0] &= ~(1u << 3);
        masks_[1] &= ~(1u << 1);
    }
    if ((info.usage & Platform::ImageUsageShaderWrite) == 0) {
        masks_[0] &= ~(1u << 1);
        masks_[1] &= ~(1u << 5);
    }
    // Reads info_ and apiFormat_, so both must be set before this call.
    InitAspectMap();
    binding_.unbound = &MemoryUnbound;
    // MemoryUnbound casts this pointer straight back to Image, so the owner has to be the Image
    // itself.
    binding_.owner = this;
}

Image::~Image() {
    // Views go first: if releasing the memory calls MemoryUnbound, RefreshViews then finds an
    // empty list and touches no view of a dying image.
    DetachViews();
    ReleaseObjectMemory(&binding_);
}

void Image::MemoryUnbound(void* image) { static_cast<Image*>(image)->RefreshViews(); }

// Links the view at the head without looking for it first. Adding a view that is already in the
// list would overwrite its nextView and break the chain, so each view may be added once until it
// is removed.
void Image::AddView(ImageViewLink* view) {
    std::lock_guard<std::recursive_mutex> hold(device_->Lock());
    view->nextView = views_;
    views_ = view;
}

void Image::RemoveView(ImageViewLink* view) {
    std::lock_guard<std::recursive_mutex> hold(device_->Lock());
    // Walks the links rather than the views, so the head and a later view are unlinked by the same
    // store. A view that is not in the list, such as one DetachViews has already taken out, leaves
    // everything unchanged.
    for (ImageViewLink** link = &views_; *link != nullptr; link = &(*link)->nextView) {
        if (*link == view) {
            *link = view->nextView;
            view->nextView = nullptr;
            return;
        }
    }
}

void Image::RefreshViews() {
    std::lock_guard<std::recursive_mutex> hold(device_->Lock());
    // The next pointer is read after the call, so RefreshDescriptors must not take its view out of
    // this list: RemoveView clears nextView and the walk would stop early.
    for (ImageViewLink* view = views_; view != nullptr; view = view->nextView) {
        view->RefreshDescriptors();
    }
}

void Image::DetachViews() {
    std::lock_guard<std::recursive_mutex> hold(device_->Lock());
    // Each view is unlinked before it is told, and the head is read afresh every round. ImageGone
    // may therefore call RemoveView, which takes the recursive lock again and finds nothing to
    // remove.
    while (views_ != nullptr) {
        ImageViewLink* view = views_;
        views_ = view->nextView;
        view->nextView = nullptr;
        view->ImageGone();
    }
}

// Fills the map AspectOf answers from: the index is the aspect asked for and the value is the
// platform aspect that serves it. Entries left at NoAspect make GetSubresourceInfo reject the
// request.
void Image::InitAspectMap() {
    for (uint32_t& a : aspects_) {
        a = NoAspect;
    }
    const uint32_t numeric = NumericOf(apiFormat_);
    const uint32_t format = info_.swizzledFormat.format;
    // These two formats carry both aspects, and each serves itself.
    if (numeric == NumericFormat::Ds && (format == 84 || format == 85)) {
        aspects_[Platform::AspectDepth] = Platform::AspectDepth;
        aspects_[Platform::AspectStencil] = Platform::AspectStencil;
    } else if (numeric == NumericFormat::Ds) {
        // A Ds format outside that pair has one aspect: depth if the format can be a depth target
        // under optimal tiling, stencil if not. Without depth-stencil usage the platform image has
        // a color plane instead, so a request for depth is answered from AspectColor.
        const bool depth = (FormatFeaturesOf(apiFormat_).optimal & FormatFeature::DepthTarget) != 0;
        const uint32_t served = (info_.usage & Platform::ImageUsageDepthStencil) != 0
                                    ? (depth ? Platform::AspectDepth : Platform::AspectStencil)
                                    : Platform::AspectColor;
        aspects_[depth ? Platform::AspectDepth : Platform::AspectStencil] = served;
    } else if (numeric == 8) {
        aspects_[Platform::AspectY] = Platform::AspectY;
        aspects_[Platform::AspectCbCr] = Platform::AspectCbCr;
    } else {
        aspects_[Platform::AspectColor] = Platform::AspectColor;
        if (info_.samples > 1) {
            aspects_[3] = 3;
        }
    }
}

// Starts from the general row for the state and takes away what this image cannot use. The masks
// built in the constructor remove bits for usages it lacks, then the sample counts and the
// settings adjust the layout further.
StateRow Image::StateLayout(uint32_t queueTypeIndex, uint32_t stateIndex) const {
    StateRow row = StateRowOf(stateIndex);
    row.cacheMask &= masks_[0];
    // The top byte holds the engine bits, which do not depend on usage, so the mask is widened to
    // leave them alone.
    row.layout &= masks_[1] | 0xFF000000u;
    if (row.index == 19 && info_.samples != info_.fragments) {
        row.layout &= ~(1u << 3);
    }
    // The states that may narrow, each with its bit of the setting.
    static constexpr uint32_t kNarrowing[][2] = {{20, 0}, {1, 1}, {15, 2}, {11, 3}};
    const GpuSettings* settings = device_->Gpu()->settings;
    // Without settings the value 1 has just bit 0 set, so of the four states listed above only 20
    // narrows.
    const uint32_t flags = settings != nullptr ? settings->Word(GpuSettings::CopyClearFlags) : 1;
    for (const auto& n : kNarrowing) {
        if (row.index == n[0] && (flags & (1u << n[1])) != 0) {
            // Narrowing replaces the whole engine byte with the one bit of the asking queue type
            // and keeps the low 24 bits. For queue type 1 a layout of 0x07000010 becomes
            // 0x02000010; queue types from 2 upward share bit 0x04.
            const uint32_t engine = queueTypeIndex == 0 ? 0x01 : queueTypeIndex == 1 ? 0x02 : 0x04;
            row.layout = (row.layout & 0x00FFFFFFu) | engine << 24;
        }
    }
    return row;
}

GR_RESULT Image::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    if (infoIndex == kExtentsIndex) {
        if (pData != nullptr) {
            const uint32_t words[2] = {info_.arraySize, info_.mipLevels};
            std::memcpy(pData, words, sizeof words);
        }
        return GR_RESULT_SUCCESS;
    }
    // Two of the remaining indices depend on image state and are answered below; the others go to
    // the handler common to objects.
    if (infoIndex != InfoIndex::MemoryRequirements && infoIndex != InfoIndex::BoundGpuMemory) {
        return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    // When the prologue leaves fill false there is nothing to write, and its result is already the
    // answer.
    if (!fill) {
        return result;
    }
    if (infoIndex == InfoIndex::MemoryRequirements) {
        Platform::GpuMemoryRequirements req{};
        const Platform::Result got = platform_->GetGpuMemoryRequirements(&req);
        if (Platform::IsError(got)) {
            return ConvertPlatformResult(got);
        }
        WriteMemoryRequirements(device_, req.size, req.alignment, req.heaps, req.heapCount, pData);
        return result;
    }
    // Two 64-bit words, the memory handle and then the offset. The offset reads as 0 while nothing
    // is bound, so a value left from an earlier binding does not show.
    const uint64_t words[2] = {reinterpret_cast<uint64_t>(binding_.handle), binding_.memory ? binding_.offset : 0};
    std::memcpy(pData, words, sizeof words);
    return result;
}

GR_RESULT Image::BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) {
    // The type has to be known before the cast to GpuMemory below. A null memory object skips the
    // test and is passed on to BindObjectMemory.
    if (memory != nullptr && memory->GetType() != GR_OBJECT_TYPE_GPU_MEMORY) {
        return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    const GR_RESULT result =
        BindObjectMemory(&binding_, this, platform_, static_cast<GpuMemory*>(memory), memoryHandle, offset);
    // A failed bind returns its error without refreshing, while a successful one has the views
    // refresh their descriptors against the new binding.
    if (result == GR_RESULT_SUCCESS) {
        RefreshViews();
    }
    return result;
}

GR_RESULT Image::GetSubresourceInfo(const Platform::SubresId& id, uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    // Levels and slices count from 0, so an image with 4 mip levels accepts 0 to 3. The aspect
    // must have an entry in the map set up by InitAspectMap.
    if (id.mipLevel >= info_.mipLevels || id.arraySlice >= info_.arraySize || AspectOf(id.aspect) == NoAspect) {
        char present[96] = "";
        for (uint32_t a = 0; a < 3; ++a) {
            if (aspects_[a] != NoAspect) {
                // strncat's limit excludes the terminator, hence the extra - 1. The separator is
                // added when a name already stands in the buffer, giving text of the form A|B.
                std::strncat(present, present[0] != '\0' ? "|" : "", sizeof present - std::strlen(present) - 1);
                std::strncat(present, AspectName(0x1700 + a), sizeof present - std::strlen(present) - 1);
            }
        }
        GR_ENUM apiAspect = 0;
        // The id carries a platform aspect, but the message should name the API one, so the table
        // is searched backwards: platform aspect 4 sits at index 3 and gives 0x1703.
        for (uint32_t a = 0; a < 5; ++a) {
            apiAspect = kPlatformAspects[a] == id.aspect ? 0x1700 + a : apiAspect;
        }
        GR_REPORT_FOR_DEVICE(device_, handle_, 43,
                             "Invalid subresource (%s, mipLevel: %u, arraySlice: %u) is " GR_TEXT_GIVEN
                             " for image with (%s) aspect(s), %u mip levels and %u slices.",
                             AspectName(apiAspect), id.mipLevel, id.arraySlice, present, info_.mipLevels,
                             info_.arraySize);
        return GR_RESULT_ERROR_INVALID_ORDINAL;
    }
    if (infoIndex != kSubresourceLayoutIndex) {
        return ReportInfoUnavailable(device_, this, infoIndex);
    }
    bool fill = false;
    const GR_RESULT result =
        GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetImageSubresourceInfo");
    if (!fill) {
        return result;
    }
    Platform::SubresourceLayout layout{};
    const Platform::Result got =
        platform_->GetSubresourceLayout({AspectOf(id.aspect), id.mipLevel, id.arraySlice}, &layout);
    if (Platform::IsError(got)) {
        return ConvertPlatformResult(got);
    }
    // Platform tiling 0 is linear, since conversion subtracts LinearTiling. For other tilings both
    // pitches are reported as 0, while offset and size are still given.
    const bool optimal = info_.tiling != 0;
    const uint64_t words[4] = {layout.offset, layout.size, optimal ? 0 : layout.rowPitch,
                               optimal ? 0 : layout.depthPitch};
    std::memcpy(pData, words, sizeof words);
    return result;
}

const DispatchBlock& Image::Block() { return ImageBlock(); }

bool Image::IsViewFormatAllowed(const Platform::SwizzledFormat& format) const {
    // Versions are packed as major << 22 | minor << 12 | patch; before 0.23
    // (and without an application record, version 0) formats went unchecked.
    const Driver* driver = Driver::Instance();
    const uint32_t version = driver != nullptr ? driver->AppInfo().apiVersion : 0;
    // Version 0.22 packs to 0x16000 and gives 0x16, below 0x17, so it counts as old; 0.23 packs to
    // 0x17000 and is checked. A major version of 1 or more is checked whatever its minor.
    const bool oldApi = (version >> 22) == 0 && ((version >> 12) & 0x3FFu) < 0x17;
    // The format field alone is compared, so a view may use a different swizzle of the image's own
    // format.
    return oldApi || viewFormatChange_ || format.format == info_.swizzledFormat.format;
}

GR_RESULT CreateImageEntry(GR_DEVICE deviceHandle, const ImageCreateInfo* pCreateInfo, GR_OBJECT* pImage) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pImage == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    const ImageCreateInfo& api = *pCreateInfo;
    // Accepts flag bits 0 to 4 and usage bits 0 to 3; a higher bit in either fails before anything
    // is converted.
    if ((api.flags >> 5) != 0 || (api.usage >> 4) != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    // This test and the tiling test below keep the subtractions in ConvertImageCreateInfo from
    // wrapping, so they must come before it.
    if (api.imageType < ImageApi::Type1d || api.imageType > ImageApi::Type3d) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // Data declared invariant cannot belong to an image that is rendered to, so the flag is
    // refused together with either target usage.
    if ((api.flags & ImageApi::CreateInvariantData) != 0 &&
        (api.usage & (ImageApi::UsageColorTarget | ImageApi::UsageDepthStencil)) != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (!IsWellFormedFormat(api.format)) {
        return GR_RESULT_ERROR_INVALID_FORMAT;
    }
    if (api.tiling != LinearTiling && api.tiling != ImageApi::OptimalTiling) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    const Platform::ImageCreateInfo info = ConvertImageCreateInfo(device->Gpu()->settings, api);
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    const GR_RESULT checked = PreCheck(device, api, info);
    Platform::Result sized = Platform::Success;
    // The size query runs even when PreCheck has failed, but PreCheck's code is returned first. In
    // that case SizeResult is not reached, and the application gets one message rather than two.
    const size_t size = platform->GetImageSize(info, &sized);
    if (checked != GR_RESULT_SUCCESS) {
        return checked;
    }
    const GR_RESULT sizeResult = SizeResult(device, api, sized);
    if (sizeResult != GR_RESULT_SUCCESS) {
        return sizeResult;
    }
    // Under optimal tiling a Ds format may not take shader write or color target usage, and other
    // formats may not take depth-stencil usage. This comes after SizeResult, so an error from the
    // platform is reported in preference.
    if (api.tiling == ImageApi::OptimalTiling) {
        const bool ds = NumericOf(api.format) == NumericFormat::Ds;
        const bool wrongUsage = ds ? (api.usage & (ImageApi::UsageShaderWrite | ImageApi::UsageColorTarget)) != 0
                                   : (api.usage & ImageApi::UsageDepthStencil) != 0;
        if (wrongUsage) {
            return ReportFormatForUsage(device, api);
        }
    }
    return MakePlacedObject<Image>(
        size, ImageBlock(), PlainExtensionTable(), pImage,
        [&](Image* image, void* placement) {
            image->AllowViewFormatChanges((api.flags & ImageApi::CreateViewFormatChange) != 0);
            // The platform image must be created from the same info that was measured above,
            // because the block was sized from that answer.
            return PlacedResult(platform->CreateImage(info, placement, image->PlatformSlot()), image->PlatformSlot());
        },
        device, info, api.format);
}

GR_RESULT GetImageSubresourceInfoEntry(GR_OBJECT imageHandle, const GR_IMAGE_SUBRESOURCE* pSubresource,
                                       GR_ENUM infoType, GR_SIZE* pDataSize, void* pData) {
    if (pDataSize == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // The checks run in a fixed order that decides which code a call with several faults gets: a
    // null size pointer first, then the info type, the subresource pointer and the aspect.
    if (!ValidInfoType(infoType)) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (pSubresource == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Besides refusing bad input, this range keeps the table index below within its five entries.
    if (pSubresource->aspect < ImageApi::AspectColor || pSubresource->aspect > ImageApi::AspectUv) {
        GR_REPORT_ERROR(imageHandle, 19, "Invalid image aspect (0x%x) is " GR_TEXT_GIVEN " in %s.",
                        pSubresource->aspect, "grGetImageSubresourceInfo");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // The API aspect less AspectColor is the table index, so 0x1703 reads entry 3 and becomes
    // platform aspect 4. From here on the aspect is a platform one, as GetSubresourceInfo expects.
    const Platform::SubresId id{kPlatformAspects[pSubresource->aspect - ImageApi::AspectColor], pSubresource->mipLevel,
                                pSubresource->arraySlice};
    return ObjectAs<Image>(imageHandle)->GetSubresourceInfo(id, InfoIndexOf(infoType), pDataSize, pData);
}

namespace {

const DispatchBlock& ImageBlock() {
    // Built on the first call and shared by all images afterwards; C++ makes the initialization of
    // a local static run once even when threads race to it. Entry 36 leads to the subresource
    // query.
    static const DispatchBlock block = BuildBlock({{36, AsEntry(&GetImageSubresourceInfoEntry)}}, BlockTraits{});
    return block;
}

} // namespace

} // namespace Gr
