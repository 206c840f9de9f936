#pragma once
// What an image's compression metadata reads of the image: the layout of
// its base plane, its create record's dimensions and the chip's address
// configuration. The hardware image fills it once its planes are laid out.
#include "newest/SurfaceAddrCalls.h"

#include <cstdint>

namespace Ardo4 {

struct MetaSurface {
    uint32_t addrConfig; // the chip's address-configuration word
    uint32_t gfxLevel;
    uint32_t activeUnits; // render back ends of the chip
    uint32_t imageType; // 0 1-D, 1 2-D, 2 3-D
    uint32_t usage; // the create record's usage bits (bit 4 colour, bit 5 depth-stencil target)
    uint32_t swizzleMode; // of the base subresource's plane
    uint32_t resourceType; // the plane's resource type as the address library counts it
    uint64_t planeSize; // bytes of the base plane
    uint32_t surfaceFlags; // the library's surface flags of the plane
    uint32_t bitsPerElement;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t arraySize;
    uint32_t mipLevels;
    uint32_t samples;
    uint32_t fragments;
    uint32_t tileSwizzleXor; // of the base subresource
    uint32_t fmaskTileSwizzleXor; // the image's choice for its fragment mask
    uint32_t formatFeatures; // the format's capability word for the image's tiling
    bool firstSubresourceDcc; // the first subresource's layout record marks DCC
    bool firstHardwareVariant;
    // The padded extent of each mip level of the base plane.
    struct Padded {
        uint32_t width;
        uint32_t height;
    } padded[SurfaceAddrCalls::MetaMipLimit];
};

// Fields of the address-configuration word.
inline uint32_t AddrPipes(uint32_t config) { return config & 7u; }
inline uint32_t AddrInterleave(uint32_t config) { return (config >> 3) & 7u; }
inline uint32_t AddrFragments(uint32_t config) { return (config >> 6) & 3u; }
inline uint32_t AddrShaderEngines(uint32_t config) { return (config >> 19) & 3u; }
inline uint32_t AddrBackEnds(uint32_t config) { return (config >> 26) & 3u; }

// The metadata flags the address library takes: aligned to the pipes, and
// to the render back ends as well on a chip of several engines or back ends.
inline uint32_t MetaFlagsOf(uint32_t config) { return AddrShaderEngines(config) + AddrBackEnds(config) != 0 ? 3u : 1u; }

// floor(log2(value)); 0 for 0 and 1.
inline uint32_t Log2Of(uint64_t value) {
    uint32_t n = 0;
    while (value > 1) {
        value >>= 1;
        ++n;
    }
    return n;
}

// An offset aligned up (alignments of 0 and 1 leave it).
inline uint64_t AlignOffset(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Bytes of a swizzle mode's block: 0 for modes without one.
uint32_t SwizzleBlockBytes(uint32_t mode);

} // namespace Ardo4
