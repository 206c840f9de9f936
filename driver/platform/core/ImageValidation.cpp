// The rules an image create info must meet on a device, and what an image
// of a format is made of: planes, aspects and the formats of its planes.
#include "core/Device.h"
#include "core/Image.h"

#include <bit>

namespace Platform {

namespace {

// Checks create infos against the device's format table and derives an image's planes from its
// format. The static functions need only a device and a create info, so they can run before an
// image exists, for instance to size its memory. The members work on the stored create info and
// plane count: GetPlaneFormat decides format and aspect per plane, SupportsAspect searches its
// answers, and PlaneOfAspect with SubresourceIndex turns an aspect, mip and slice into a record
// number. Plane count and plane formats must agree, or records would be mislabelled.
constexpr uint32_t MaxImageDimension = 16384;
constexpr uint32_t MaxArraySize = 2048;
constexpr uint32_t FormatD16 = 50;
constexpr uint32_t FormatD32Float = 74;
constexpr uint32_t FormatD24S8 = 84;
constexpr uint32_t FormatR8Uint = 18;
constexpr uint32_t FormatR16Uint = 54;
constexpr uint32_t FormatR8G8Uint = 28;
constexpr uint32_t FormatR16G16Uint = 62;
constexpr uint32_t FormatYuv3Plane = 162;

// x, zero, zero, one and x, y, zero, one.
constexpr uint8_t SwizzleX001[4] = {SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne};
constexpr uint8_t SwizzleXY01[4] = {SwizzleX, SwizzleY, SwizzleZero, SwizzleOne};

// Without a table, or for a format past its end, no feature is reported, so validation refuses the
// format instead of reading out of bounds.
uint32_t Features(const Device* device, uint32_t format, bool linear) {
    const FormatSupport* table = device->FormatSupportTable();
    if (table == nullptr || format >= FormatCount) {
        return 0;
    }
    return linear ? table[format].linear : table[format].optimal;
}

// A format without table information has no property bits and so counts as neither compressed nor
// YUV.
uint32_t Properties(uint32_t format) {
    const FormatInfo* info = GetFormatInfo(format);
    return info == nullptr ? 0 : info->properties;
}

uint32_t NumericOf(uint32_t format) {
    const FormatInfo* info = GetFormatInfo(format);
    return info == nullptr ? NumericNone : info->numericFormat;
}

bool IsYuv(uint32_t format) { return NumericOf(format) == NumericYuv; }

SwizzledFormat Swizzled(uint32_t format, const uint8_t (&swizzle)[4]) {
    return {format, {swizzle[0], swizzle[1], swizzle[2], swizzle[3]}};
}

} // namespace

// The first broken rule decides the error, so the order of the checks is visible to callers. The
// format range is tested before any feature lookup.
Result Image::ValidateCreateInfo(const Device* device, const ImageCreateInfo& ci,
                                 const InternalImageCreateInfo& internalInfo) {
    const uint32_t format = ci.swizzledFormat.format;
    if ((ci.usage & ImageUsageColorTarget) != 0 && (ci.usage & ImageUsageDepthStencil) != 0) {
        return ErrorInvalidUsageFlags;
    }
    if (format == 0 || format >= FormatCount) {
        return ErrorInvalidFormat;
    }
    // Linear and optimal tiling have separate feature words, so a format can pass with one tiling
    // and fail with the other.
    const uint32_t features = Features(device, format, ci.tiling == 0);
    const bool depthStencil = (ci.usage & ImageUsageDepthStencil) != 0;
    if (ci.samples > 1) {
        if (ci.mipLevels != 1) {
            return ErrorInvalidMsaaMipLevels;
        }
        if ((features & FormatFeatureMsaa) == 0) {
            return ErrorInvalidMsaaFormat;
        }
        if (ci.imageType != ImageType2d) {
            return ErrorInvalidMsaaType;
        }
        if (depthStencil && ci.fragments != ci.samples) {
            return ErrorInvalidSampleCount;
        }
    }
    if (ci.imageType == ImageType1d && (Properties(format) & FormatBlockCompressed) != 0) {
        return ErrorInvalidCompressedImageType;
    }
    if (IsYuv(format) && ci.imageType != ImageType2d) {
        return ErrorInvalidYuvImageType;
    }
    // One bit of the mask is enough. The multisample bit 0x1000 is not in it, so a format with
    // that feature alone is refused.
    if ((features & FormatFeatureAnyImage) == 0) {
        return ErrorInvalidFormat;
    }
    // Bit 3 of the create info's own flags cancels the internal request, and the internal feature
    // is then not demanded.
    const bool internalUse = (internalInfo.flags & (1u << 3)) != 0 && (ci.flags & (1u << 3)) == 0;
    if (((ci.usage & ImageUsageShaderRead) != 0 && (features & FormatFeatureShaderRead) == 0) ||
        ((ci.usage & ImageUsageShaderWrite) != 0 && (features & FormatFeatureShaderWrite) == 0) ||
        ((ci.usage & ImageUsageColorTarget) != 0 && (features & FormatFeatureColorTarget) == 0) ||
        (depthStencil && (features & (FormatFeatureDepthTarget | FormatFeatureStencilTarget)) == 0) ||
        (internalUse && (features & FormatFeatureInternal) == 0)) {
        return ErrorFormatIncompatibleWithImageUsage;
    }
    if (ci.imageType == ImageType3d) {
        if (ci.arraySize != 1) {
            return ErrorInvalid3dImageArraySize;
        }
    } else if (ci.arraySize < 1 || ci.arraySize > MaxArraySize) {
        return ErrorInvalidImageArraySize;
    }
    if (ci.width < 1 || ci.width > MaxImageDimension) {
        return ErrorInvalidImageWidth;
    }
    if (ci.imageType != ImageType1d && (ci.height < 1 || ci.height > MaxImageDimension)) {
        return ErrorInvalidImageHeight;
    }
    if (ci.imageType == ImageType3d && (ci.depth < 1 || ci.depth > MaxImageDimension)) {
        return ErrorInvalidImageDepth;
    }
    // Only the dimensions the image type uses count: a 1D image ignores height, and only a 3D one
    // looks at depth.
    uint32_t largest = ci.width;
    if (ci.imageType != ImageType1d && ci.height > largest) {
        largest = ci.height;
    }
    if (ci.imageType == ImageType3d && ci.depth > largest) {
        largest = ci.depth;
    }
    // A full chain goes down to one texel: a largest side of 1000 has bit width 10 and allows 10
    // mips, and 16384 allows 15.
    const uint32_t maxMips = uint32_t(std::bit_width(largest));
    if (ci.mipLevels < 1 || ci.mipLevels > maxMips || (IsYuv(format) && ci.mipLevels != 1)) {
        return ErrorInvalidMipCount;
    }
    // Tiled images must leave both pitches 0. Linear ones give both or neither, so a row pitch of
    // 256 with a depth pitch of 0 is refused.
    if (ci.tiling != 0 ? (ci.rowPitch != 0 || ci.depthPitch != 0) : ((ci.rowPitch == 0) != (ci.depthPitch == 0))) {
        return ErrorInvalidValue;
    }
    if (depthStencil && ci.imageType == ImageType3d) {
        return ErrorInvalidValue;
    }
    return Success;
}

// The depth and stencil test depends on the tiling, not on the usage, so one format may have two
// planes when optimal and one when linear. The constructor and PlacementSize both rely on this
// count and must be given the same create info.
uint32_t Image::PlaneCountOf(const Device* device, const ImageCreateInfo& ci) {
    const uint32_t format = ci.swizzledFormat.format;
    const uint32_t features = Features(device, format, ci.tiling == 0);
    const uint32_t both = FormatFeatureDepthTarget | FormatFeatureStencilTarget;
    if ((features & both) == both) {
        return 2;
    }
    if (format == FormatYuv3Plane) {
        return 3;
    }
    return (Properties(format) & FormatPlanarYuv) != 0 ? 2 : 1;
}

// The 32-bit product cannot overflow for a validated create info: even 2048 slices, 15 mips and 3
// planes give 92160.
uint32_t Image::GetSubresourceCount(const Device* device, const ImageCreateInfo& ci) {
    return ci.arraySize * ci.mipLevels * PlaneCountOf(device, ci);
}

// Either sign is enough: a format that is not itself depth-stencil still counts when the usage
// asks for it.
bool Image::IsDepthStencil() const {
    return (createInfo_.usage & ImageUsageDepthStencil) != 0 ||
           NumericOf(createInfo_.swizzledFormat.format) == NumericDepthStencil;
}

bool Image::IsPlanarYuv() const { return (Properties(createInfo_.swizzledFormat.format) & FormatPlanarYuv) != 0; }

uint32_t Image::FeaturesFor(uint32_t format) const { return Features(device_, format, createInfo_.tiling == 0); }

// Mip 0 and slice 0 are fixed; only the aspect has to be found. Linear images in a few depth or
// stencil formats also consult the optimal feature word, as their linear one may lack the target
// bit. A depth-stencil image that matches neither case keeps the colour aspect.
void Image::GetBaseSubresource(SubresId* out) const {
    const uint32_t format = createInfo_.swizzledFormat.format;
    const bool linear = createInfo_.tiling == 0;
    uint32_t aspect = AspectColor;
    if (IsDepthStencil()) {
        const uint32_t optimal = Features(device_, format, false);
        const bool depthFromOptimal =
            linear && (format == FormatD16 || format == FormatD32Float) && (optimal & FormatFeatureDepthTarget) != 0;
        const bool stencilFromOptimal = linear && format == FormatR8Uint && (optimal & FormatFeatureStencilTarget) != 0;
        if (NumericOf(format) == NumericDepthStencil || (FeaturesFor(format) & FormatFeatureDepthTarget) != 0 ||
            depthFromOptimal) {
            aspect = AspectDepth;
        } else if ((FeaturesFor(format) & FormatFeatureStencilTarget) != 0 || stencilFromOptimal) {
            aspect = AspectStencil;
        }
    } else if ((Properties(format) & FormatPackedYuv) != 0) {
        aspect = AspectYCbCr;
    } else if ((Properties(format) & FormatPlanarYuv) != 0) {
        aspect = AspectY;
    }
    *out = {aspect, 0, 0};
}

void Image::GetPlaneFormat(uint32_t plane, SwizzledFormat* format, uint32_t* aspect) const {
    const SwizzledFormat own = createInfo_.swizzledFormat;
    const uint32_t f = own.format;
    // Comes before the YUV and colour cases, so depth-stencil usage decides the aspect even for a
    // format that could also be read as colour.
    if (IsDepthStencil()) {
        if (planeCount_ > 1) {
            *format = plane > 0 ? Swizzled(FormatR8Uint, SwizzleX001)
                                : Swizzled(f == FormatD24S8 ? FormatD16 : FormatD32Float, SwizzleX001);
            *aspect = plane > 0 ? AspectStencil : AspectDepth;
        } else {
            *format = Swizzled(f, SwizzleX001);
            *aspect = NumericOf(f) == NumericUint ? AspectStencil : AspectDepth;
        }
        return;
    }
    const uint32_t properties = Properties(f);
    if ((properties & FormatPackedYuv) != 0) {
        *format = own;
        *aspect = AspectYCbCr;
        return;
    }
    if ((properties & FormatPlanarYuv) == 0) {
        *format = own;
        *aspect = AspectColor;
        return;
    }
    // The two wide formats use 16-bit elements per component where the other planar ones use
    // 8-bit; the choice must be the same for luma and chroma.
    const bool wide = f == 166 || f == 167;
    if (plane == 0) {
        *format = Swizzled(wide ? FormatR16Uint : FormatR8Uint, SwizzleX001);
        *aspect = AspectY;
    } else if (f == FormatYuv3Plane) {
        *format = Swizzled(FormatR8Uint, SwizzleX001);
        *aspect = plane == 1 ? AspectCb : AspectCr;
    } else {
        *format = Swizzled(wide ? FormatR16G16Uint : FormatR8G8Uint, SwizzleXY01);
        *aspect = AspectCbCr;
    }
}

// An aspect that matches no later plane answers 0, so callers check SupportsAspect first. With
// three planes Cb gives 1 and Cr gives 2; with two, stencil or CbCr gives 1.
uint32_t Image::PlaneOfAspect(uint32_t aspect) const {
    if (planeCount_ == 2 && (aspect == AspectStencil || aspect == AspectCbCr)) {
        return 1;
    }
    if (planeCount_ == 3 && (aspect == AspectCb || aspect == AspectCr)) {
        return aspect == AspectCb ? 1 : 2;
    }
    return 0;
}

// Asks GetPlaneFormat for each plane, so the accepted aspects are exactly those Init writes into
// the records.
bool Image::SupportsAspect(uint32_t aspect) const {
    for (uint32_t plane = 0; plane < planeCount_; ++plane) {
        SwizzledFormat format{};
        uint32_t planeAspect = 0;
        GetPlaneFormat(plane, &format, &planeAspect);
        if (planeAspect == aspect) {
            return true;
        }
    }
    return false;
}

// Slices vary fastest, then mips, then planes. With 4 mips and 6 slices, plane 1, mip 2, slice 3
// is (4 + 2) x 6 + 3 = 39. Nothing is range-checked here.
uint32_t Image::SubresourceIndex(uint32_t plane, uint32_t mip, uint32_t slice) const {
    return (plane * createInfo_.mipLevels + mip) * createInfo_.arraySize + slice;
}

} // namespace Platform
