#pragma once
// A scaled copy between two images: regions whose signed extents stretch,
// mirror (a negative extent) and, with a rotation, turn the source onto the
// destination, filtered by a sampler, with an optional colour key or alpha
// mode.
#include "core/SubresId.h"

#include <cstdint>

namespace Platform {

class Image;

struct SignedOffset3d {
    int32_t x;
    int32_t y;
    int32_t z;
};

struct SignedExtent3d {
    int32_t width;
    int32_t height;
    int32_t depth;
};

struct ScaledCopyRegion {
    SubresId srcSubres;
    SignedOffset3d srcOffset;
    SignedExtent3d srcExtent;
    SubresId dstSubres;
    SignedOffset3d dstOffset;
    SignedExtent3d dstExtent;
    uint32_t numSlices;
};

namespace ScaledCopyFlag {
inline constexpr uint32_t SrcColorKey = 1u << 0;
inline constexpr uint32_t DstColorKey = 1u << 1;
inline constexpr uint32_t AlphaMode = 1u << 2;
} // namespace ScaledCopyFlag

// Rotations 0-3 turn the source by that many quarter turns.
inline constexpr uint32_t ScaledCopyRotationCount = 4;

template <typename ImageT> struct ScaledCopyRecord {
    const ImageT* srcImage;
    uint32_t srcLayout;
    const ImageT* dstImage;
    uint32_t dstLayout;
    uint32_t regionCount;
    const ScaledCopyRegion* regions;
    uint32_t filter;
    uint32_t rotation;
    // Four raw values of the keyed image's format; read when a key flag is
    // set.
    const uint32_t* colorKey;
    uint32_t flags;
};

using ScaledCopyInfo = ScaledCopyRecord<Image>;

} // namespace Platform
