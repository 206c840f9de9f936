#pragma once
// Which image layouts keep an image's data compressed, and the fast-clear
// and decompress decisions taken from them. A layout is a 32-bit word:
// usages in bits 0-23, engines in bits 24-31; it lies in a mask when all its
// usage and engine bits are in the mask.
#include "core/BarrierInfo.h"
#include "core/Formats.h"

#include <cstdint>

namespace Ardo4 {

// A pair of masks: {layouts that keep the data compressed, layouts that
// allow fast-cleared data}.
struct LayoutMaskPair {
    uint32_t compressed;
    uint32_t fastCleared;
};

struct ImageLayoutMasks {
    LayoutMaskPair depth; // colour images use this pair
    LayoutMaskPair stencil;
};

// What the masks are made from.
struct LayoutMaskInputs {
    bool colorMetadata; // colour compression metadata or a fragment mask
    bool depthMetadata;
    bool htileCoversStencil;
    bool metadataFlag; // the base subresource's metadata flag bit 0
    uint32_t samples;
    uint32_t gfxLevel;
    bool formatFastClears; // the format's fast-clear table entry is non-zero
    uint32_t createFlags;
    bool compressionAllowed;
    bool shaderReadableMsaa;
    bool createFlagByte4Bit7;
    bool singleAspectDepthFormat; // a depth-only or stencil-only target format
};

ImageLayoutMasks InitLayoutMasks(const LayoutMaskInputs& in);

inline bool InMask(uint32_t layout, uint32_t mask) { return (layout & ~mask) == 0; }
inline bool HasEngine(uint32_t layout) { return layout >= 0x01000000; }
// The universal engine alone.
inline bool UniversalOnly(uint32_t layout) { return (layout >> 24) == 1; }

// What the fast-clear decisions read of the image and its subresource.
struct FastClearImage {
    bool dcc;
    uint32_t arraySize;
    bool metadataFlag; // the subresource's metadata flag bit 0
    uint32_t metadataMethod; // the subresource's: 2 or 3 on compressible depth
};

bool IsFastColorClearSupported(const ImageLayoutMasks& masks, const FastClearImage& image, bool computeCmdBuffer,
                               uint32_t clearSetting, uint32_t layout, const ::Platform::SwizzledFormat& format,
                               const uint32_t color[4], const ::Platform::SubresRange& range);
bool IsFastDepthStencilClearSupported(const ImageLayoutMasks& masks, const FastClearImage& image, uint32_t depthLayout,
                                      uint32_t stencilLayout, float depth, bool stencilFlag,
                                      const ::Platform::SubresRange& range);
// Whether the subresource must be decompressed for the layout.
bool RequiresDecompress(const ImageLayoutMasks& masks, bool depthMetadata, bool colorMetadata, uint32_t aspect,
                        uint32_t layout);

} // namespace Ardo4
