#pragma once
// The records of image clears, shared by the command buffers that take
// them and the blit paths that run them.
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

} // namespace Platform
