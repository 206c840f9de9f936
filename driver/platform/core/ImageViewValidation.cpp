// Whether an image view fits its image: aspect, shader usage, swizzles, mip
// level, format, slices and view type, the first failure answering.
#include "core/Device.h"
#include "core/IImage.h"
#include "core/Image.h"
#include "core/ImageTypes.h"
#include "core/ImageViewRecord.h"

namespace Platform {

namespace {

constexpr uint32_t kViewType1d = 0;
constexpr uint32_t kViewType2d = 1;
constexpr uint32_t kViewType3d = 2;
constexpr uint32_t kViewTypeCube = 3;

// The depth and stencil formats a view of one aspect may name.
constexpr uint32_t kD32 = 74;
constexpr uint32_t kD32S8 = 85;
constexpr uint32_t kD16 = 50;
constexpr uint32_t kD16S8 = 84;
constexpr uint32_t kS8 = 18;

uint32_t PropertiesOf(uint32_t format) {
    const FormatInfo* info = GetFormatInfo(format);
    return info != nullptr ? info->properties : 0;
}
uint32_t BitsOf(uint32_t format) {
    const FormatInfo* info = GetFormatInfo(format);
    return info != nullptr ? info->bitsPerElement : 0;
}
uint32_t NumericOf(uint32_t format) {
    const FormatInfo* info = GetFormatInfo(format);
    return info != nullptr ? info->numericFormat : NumericNone;
}

// A selector names zero, one, or a channel the view format has.
bool SwizzlesFit(const SwizzledFormat& format) {
    const FormatInfo* info = GetFormatInfo(format.format);
    const uint32_t channels = info != nullptr ? info->componentCount : 0;
    for (const uint8_t s : format.swizzle) {
        // Selectors below SwizzleX need no channel. From SwizzleX on, the distance from it is the
        // channel index: with two channels, index 1 passes and index 2 fails. An unknown format
        // has no channels, so a selector from SwizzleX up fails.
        if (s > SwizzleW || (s >= SwizzleX && uint32_t{s} - SwizzleX >= channels)) {
            return false;
        }
    }
    return true;
}

// The depth and stencil rules go by the image's own format; the element
// sizes compared are those of the plane the aspect selects.
Result FormatsFit(const Image& image, uint32_t aspect, uint32_t viewFormat) {
    const uint32_t ownFormat = image.CreateInfo().swizzledFormat.format;
    uint32_t imageFormat = ownFormat;
    // A view of a planar image sees one plane, so that plane's format replaces the image's for the
    // size comparison below. The aspect passed to PlaneOfAspect is one the image supports, as the
    // caller has checked by now.
    if ((PropertiesOf(ownFormat) & FormatPlanarYuv) != 0) {
        SwizzledFormat plane{};
        uint32_t planeAspect = 0;
        image.GetPlaneFormat(image.PlaneOfAspect(aspect), &plane, &planeAspect);
        imageFormat = plane.format;
    }
    // Depth and stencil images end inside this block. An image whose format is numerically YUV
    // goes on to the size comparison even when the aspect is not colour.
    if (aspect != AspectColor && NumericOf(ownFormat) != NumericYuv) {
        imageFormat = ownFormat;
        if (NumericOf(viewFormat) == NumericDepthStencil) {
            return ErrorInvalidFormat;
        }
        const uint32_t bits = BitsOf(viewFormat);
        if (aspect == AspectDepth) {
            // Only the width of the view format matters: a 32-bit format on a kD32S8 image passes,
            // a 16-bit one does not.
            const bool fits = (bits == 32 && (imageFormat == kD32 || imageFormat == kD32S8)) ||
                              (bits == 16 && (imageFormat == kD16 || imageFormat == kD16S8));
            return fits ? Success : ErrorViewFormatAspectMismatch;
        }
        if (aspect == AspectStencil) {
            // Stencil is stricter than depth: the view format must be kS8 itself, not just one of
            // the same size.
            const bool fits =
                viewFormat == kS8 && (imageFormat == kD16S8 || imageFormat == kD32S8 || imageFormat == kS8);
            return fits ? Success : ErrorViewFormatAspectMismatch;
        }
        return ErrorViewFormatIncompatible;
    }
    const uint32_t imageBits = BitsOf(imageFormat);
    const uint32_t viewBits = BitsOf(viewFormat);
    if (imageBits == viewBits) {
        return Success;
    }
    // One view element may span two packed YUV elements: a 16-bit packed image fits a 32-bit view
    // format that is not packed YUV. A packed view format gets no such allowance and needs equal
    // sizes.
    const bool packedPair = (PropertiesOf(imageFormat) & FormatPackedYuv) != 0 &&
                            (PropertiesOf(viewFormat) & FormatPackedYuv) == 0 && viewBits == 2 * imageBits;
    return packedPair ? Success : ErrorViewFormatIncompatible;
}

// The 64-bit sum keeps a huge base from wrapping: 0xFFFFFFFF + 1 exceeds the available slices
// instead of becoming 0. Base 4 with count 2 just fits 6 slices.
bool SlicesExceed(uint32_t base, uint32_t count, uint32_t available) { return uint64_t{base} + count > available; }

} // namespace

Result Device::ValidateImageViewInfo(const ImageViewRecord& info) const {
    const Image* image = info.image != nullptr ? info.image->BaseImage() : nullptr;
    if (image == nullptr) {
        return ErrorInvalidPointer;
    }
    const ImageCreateInfo& ci = image->CreateInfo();
    // Holds the first failure of these three tests until the mip level has been checked, so a view
    // with both a missing aspect and a bad level answers ErrorViewBaseMipLevel.
    Result early = Success;
    if (!image->SupportsAspect(info.aspect)) {
        early = ErrorViewAspectUnavailable;
    } else if ((ci.usage & (ImageUsageShaderRead | ImageUsageShaderWrite)) == 0) {
        early = ErrorViewImageNotShaderVisible;
    } else if (!SwizzlesFit(info.format)) {
        early = ErrorViewSwizzle;
    }
    // The mip level answers before the checks above.
    if (info.baseMipLevel >= ci.mipLevels) {
        // Levels count from 0: with 5 levels, base 4 passes and base 5 ends here.
        return ErrorViewBaseMipLevel;
    }
    if (early != Success) {
        return early;
    }
    const Result formats = FormatsFit(*image, info.aspect, info.format.format);
    if (formats != Success) {
        return formats;
    }
    // A planar YUV image can be viewed only one slice at a time; zero slices fail for every
    // format.
    if (info.arraySize == 0 ||
        (info.arraySize != 1 && (PropertiesOf(ci.swizzledFormat.format) & FormatPlanarYuv) != 0)) {
        return ErrorViewArraySize;
    }
    switch (ci.imageType) {
    case ImageType1d:
        if (info.viewType != kViewType1d) {
            return ErrorViewType;
        }
        return SlicesExceed(info.baseArraySlice, info.arraySize, ci.arraySize) ? ErrorViewSliceRange : Success;
    case ImageType2d:
        if (info.viewType == kViewTypeCube) {
            if (ci.samples > 1) {
                return ErrorViewCubeMultisampled;
            }
            if (SlicesExceed(info.baseArraySlice, info.arraySize, ci.arraySize)) {
                return ErrorViewSliceRange;
            }
            return ci.width == ci.height ? Success : ErrorViewCubeNotSquare;
        }
        if (info.viewType != kViewType2d) {
            return ErrorViewType;
        }
        return SlicesExceed(info.baseArraySlice, info.arraySize, ci.arraySize) ? ErrorViewSliceRange : Success;
    case ImageType3d:
        if (info.viewType != kViewType3d) {
            return ErrorViewType;
        }
        // A 3D view does not select slices, so it must state exactly one slice and start at 0.
        if (info.arraySize != 1) {
            return ErrorViewArraySize;
        }
        return info.baseArraySlice != 0 ? ErrorViewBaseArraySlice : Success;
    default: return Success;
    }
}

} // namespace Platform
