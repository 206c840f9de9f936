#pragma once
// Create records of the colour-target and depth-stencil views the blit
// manager places for its draws; the hardware layers' view classes read them.
#include "core/Formats.h"

#include <cstdint>

namespace GfxIp {

struct ColorTargetViewCreateInfo {
    ::Platform::SwizzledFormat format;
    const void* image;
    uint32_t flags; // ZRange: the slices are depth slices of a 3D image
    uint32_t aspect;
    uint32_t mipLevel;
    uint32_t baseSlice;
    uint32_t sliceCount;
    static constexpr uint32_t ZRange = 4;
};

// Metadata passes: 1 DCC decompress, 2 fast-clear eliminate, 4 FMASK
// decompress.
struct ColorTargetViewInternalInfo {
    uint32_t flags;
};

struct DepthStencilViewCreateInfo {
    uint32_t flags; // 1 and 2: one aspect read-only; 3 both (a resolve source)
    const void* image;
    uint32_t mipLevel;
    uint32_t baseSlice;
    uint32_t sliceCount;
};

struct DepthStencilViewInternalInfo {
    uint32_t flags; // 16: depth of a resolve source, 32: stencil
    uint32_t pass; // 1 depth expand, 2 depth resummarize
};

} // namespace GfxIp
