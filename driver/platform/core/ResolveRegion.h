#pragma once
// The regions of a resolve of a multisampled image into a single-sampled
// one, shared by the command buffers that take them and the blit paths that
// run them.
#include "core/Formats.h"
#include "core/ImageCopyRegion.h"

#include <cstdint>

namespace Platform {

enum ResolveMode : uint32_t {
    ResolveAverage = 0,
    ResolveMinimum = 1,
    ResolveMaximum = 2,
};

struct ResolveRegion {
    uint32_t srcAspect;
    uint32_t srcSlice;
    Offset3d srcOffset;
    uint32_t dstAspect;
    uint32_t dstMipLevel;
    uint32_t dstSlice;
    Offset3d dstOffset;
    Extent3d extent;
    uint32_t numSlices;
    SwizzledFormat formatOverride; // format 0: none
};

} // namespace Platform
