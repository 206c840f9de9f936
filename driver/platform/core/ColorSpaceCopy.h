#pragma once
// The records of copies that convert between RGB and YUV images: rectangles
// whose signed extents mirror, the RGB side's subresource, the YUV side's
// slice, and the caller's conversion matrix (three rows of four).
#include "core/SubresId.h"

#include <cstdint>

namespace Platform {

struct SignedOffset2d {
    int32_t x;
    int32_t y;
};

struct SignedExtent2d {
    int32_t width;
    int32_t height;
};

struct ColorSpaceConversionRegion {
    SignedOffset2d srcOffset;
    SignedExtent2d srcExtent;
    SignedOffset2d dstOffset;
    SignedExtent2d dstExtent;
    SubresId rgbSubres;
    uint32_t yuvSlice;
    uint32_t sliceCount;
};

struct ColorSpaceConversionTable {
    float rows[3][4];
};

// Packed-pixel types of CmdCopyImageToPackedPixelImage.
inline constexpr uint32_t PackedPixelTypeCount = 10;

} // namespace Platform
