#pragma once
// The records of image clears, shared by the command buffers that take
// them and the blit paths that run them.
#include "core/Formats.h"
#include "core/ImageCopyRegion.h"

#include <cstdint>

namespace Platform {

struct ClearColor {
    static constexpr uint32_t TypeFloat = 2;
    uint32_t type; // 2: four floats converted to the format; else raw components
    uint32_t values[4];
};

struct ClearBox {
    Offset3d offset;
    Extent3d extent;
};
static_assert(sizeof(ClearBox) == 24);

struct ClearRect {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

// A run of a buffer's elements, in elements of the clear's format.
struct BufferRange {
    uint32_t offset;
    uint32_t extent;
};

// A colour target the client has bound, to be cleared.
struct BoundColorTarget {
    uint32_t slot;
    SwizzledFormat format;
    uint32_t samples;
    uint32_t fragments;
    ClearColor color;
};

// A rectangle of slices of the bound targets.
struct BoundClearRegion {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t firstSlice;
    uint32_t sliceCount;
};

} // namespace Platform
