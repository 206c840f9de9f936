#pragma once
// One region of a typed-buffer copy: each side's format, offset and pitches
// in bytes, and the extent in elements of the source format.
#include "core/Formats.h"

#include <cstdint>

namespace Platform {

struct TypedBufferCopyRegion {
    SwizzledFormat srcFormat;
    uint64_t srcOffset;
    uint64_t srcRowPitch;
    uint64_t srcDepthPitch;
    SwizzledFormat dstFormat;
    uint64_t dstOffset;
    uint64_t dstRowPitch;
    uint64_t dstDepthPitch;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

} // namespace Platform
