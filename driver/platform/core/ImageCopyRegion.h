#pragma once
// The regions of copies that involve an image, shared by every engine's
// command buffer and the blit layer: offsets and extents in texels, with
// numSlices array slices of a 2D image or depth slices of a 3D one.
#include "core/SubresId.h"

#include <cstdint>

namespace Platform {

struct Offset3d {
    uint32_t x;
    uint32_t y;
    uint32_t z;
};

struct Extent3d {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

struct ImageCopyRegion {
    SubresId srcSubres;
    Offset3d srcOffset;
    SubresId dstSubres;
    Offset3d dstOffset;
    Extent3d extent;
    uint32_t numSlices;
};

struct MemoryImageCopyRegion {
    SubresId imageSubres;
    Offset3d imageOffset;
    Extent3d imageExtent;
    uint32_t numSlices;
    uint64_t gpuMemoryOffset;
    uint64_t gpuMemoryRowPitch;
    uint64_t gpuMemoryDepthPitch;
};

} // namespace Platform
