#pragma once
// What an image is made from and what its layout step leaves behind: the
// create infos, aspects, subresource records and the layout summary.
#include "core/Formats.h"
#include "core/GpuMemory.h"
#include "core/Result.h"
#include "core/SubresId.h"

#include <cstdint>

namespace Platform {

class Image;

inline constexpr Result ErrorInvalidUsageFlags = -40;
inline constexpr Result ErrorInvalidMsaaMipLevels = -44;
inline constexpr Result ErrorInvalidMsaaFormat = -45;
inline constexpr Result ErrorInvalidMsaaType = -46;
inline constexpr Result ErrorInvalidSampleCount = -47;
inline constexpr Result ErrorInvalidCompressedImageType = -48;
inline constexpr Result ErrorInvalidImageArraySize = -51;
inline constexpr Result ErrorInvalid3dImageArraySize = -52;
inline constexpr Result ErrorInvalidImageWidth = -53;
inline constexpr Result ErrorInvalidImageHeight = -54;
inline constexpr Result ErrorInvalidImageDepth = -55;
inline constexpr Result ErrorInvalidMipCount = -56;
inline constexpr Result ErrorFormatIncompatibleWithImageUsage = -57;
inline constexpr Result ErrorNoPrivateScreenImageSlot = -73;
inline constexpr Result ErrorMismatchedRowPitch = -76;
inline constexpr Result ErrorMismatchedDepthPitch = -77;
inline constexpr Result ErrorInvalidYuvImageType = -84;

enum ImageType : uint32_t {
    ImageType1d = 0,
    ImageType2d = 1,
    ImageType3d = 2,
};

enum ImageUsage : uint32_t {
    ImageUsageShaderRead = 1u << 0,
    ImageUsageShaderWrite = 1u << 1,
    ImageUsageColorTarget = 1u << 4,
    ImageUsageDepthStencil = 1u << 5,
};

enum ImageAspect : uint32_t {
    AspectColor = 0,
    AspectDepth = 1,
    AspectStencil = 2,
    AspectY = 4,
    AspectCbCr = 5,
    AspectCb = 6,
    AspectCr = 7,
    AspectYCbCr = 8,
};

// Per-format feature bits of the device's table, one word per tiling.
enum FormatFeature : uint32_t {
    FormatFeatureShaderRead = 0x4,
    FormatFeatureShaderWrite = 0x8,
    FormatFeatureColorTarget = 0x100,
    FormatFeatureDepthTarget = 0x400,
    FormatFeatureStencilTarget = 0x800,
    FormatFeatureMsaa = 0x1000,
    FormatFeatureInternal = 0x2000,
    FormatFeatureAnyImage = 0x2D0D,
};

// Format-table property bits.
enum FormatProperty : uint32_t {
    FormatBlockCompressed = 1u << 1,
    FormatPlanarYuv = 1u << 3,
    FormatPackedYuv = 1u << 4,
};

struct ImageCreateInfo {
    // Bit 2: the image lives only in local memory; bit 3: internal creation
    // is not asked for.
    uint32_t flags;
    uint32_t usage;
    uint32_t imageType;
    SwizzledFormat swizzledFormat;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t mipLevels;
    uint32_t arraySize;
    uint32_t samples;
    uint32_t fragments;
    // 0 linear, 1 optimal, 2 the layer's standard swizzle.
    uint32_t tiling;
    // Explicit layouts of linear images, in bytes; both 0 or both given.
    uint32_t rowPitch;
    uint32_t depthPitch;
    // Tile-mode generations: the tile type asked for (1 display, 2 thin,
    // 3 rotated, 4 depth; 0 none) and a tiling row asked for (0 none). The
    // library's own answer stands where it cannot take them.
    uint32_t tileTypeChoice;
    uint32_t requestedTileIndex;
    // The image may be presented from a swap chain; flip-capable ones also
    // full screen.
    bool presentable;
    bool flipCapable;
};

struct InternalImageCreateInfo {
    // Bit 3: the image needs the internal format feature.
    uint32_t flags;
    // The image whose device lays this one out (shared images), or null.
    const Image* layoutSource;
    // Full-screen presentable images: the operating-system layer's screen
    // they flip on, and the kernel driver's value and flag bits 0-1 for the
    // mode (null and 0 otherwise).
    const void* displayObject;
    uint64_t modeValue;
    uint32_t modeFlags;
};

// What the image knows of a subresource before layout, and what the layout
// manager writes into it.
struct SubresourceRecord {
    uint32_t mipLevel;
    uint32_t aspect;
    uint32_t arraySlice;
    SwizzledFormat format;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t bitsPerElement;
    uint32_t blockSize;
    // Filled by the layout step.
    uint64_t offset;
    uint64_t size;
    uint64_t rowPitch;
    uint64_t depthPitch;
    uint64_t alignment;
    uint32_t pitchElements;
    uint32_t heightElements;
    uint32_t pitchTexels;
    uint32_t heightTexels;
};

// What GetSubresourceLayout reports.
struct SubresourceLayout {
    uint64_t offset;
    uint64_t size;
    uint64_t rowPitch;
    uint64_t depthPitch;
    uint64_t alignment;
    uint32_t pitchElements;
    uint32_t heightElements;
    uint32_t pitchTexels;
    uint32_t heightTexels;
    uint32_t tileValue;
};

inline constexpr uint8_t LayoutByteUnset = 0xFF;

struct ImageLayoutSummary {
    uint64_t size;
    uint64_t alignment;
    uint32_t valueA;
    uint32_t valueB;
    // The first subresource's swizzle (or bank) value.
    uint32_t firstTileValue;
    // Where a later subresource's value first differs: the mip level, or for
    // multi-plane images the plane kind; LayoutByteUnset while none differs.
    uint8_t tileChangeMip;
    uint8_t tileChangePlane;
};

} // namespace Platform
