#pragma once
// What the copies that sample their source share: the copy sampler and the
// mirroring of a box whose destination extent is negative.
#include "gfxip/DescriptorRecords.h"

#include <cstdint>

namespace GfxIp {

// Clamped on every axis; the scaled and colour-space copies also give it
// compare function 7, the packed-pixel copy none.
inline SamplerInfo CopySampler(uint32_t filter, bool withCompare) {
    constexpr uint32_t ClampToEdge = 2;
    constexpr uint32_t CompareAlways = 7;
    SamplerInfo sampler = {};
    sampler.filter = filter;
    sampler.addressU = sampler.addressV = sampler.addressW = ClampToEdge;
    sampler.compareFunc = withCompare ? CompareAlways : 0;
    return sampler;
}

// A negative destination extent mirrors along its axis: the box starts at
// its far edge and the source is read backwards from its own far edge.
inline void MirrorAxis(int32_t* dstOffset, int32_t dstExtent, int32_t* srcOffset, int32_t* srcExtent) {
    if (dstExtent < 0) {
        *dstOffset += dstExtent;
        *srcOffset += *srcExtent;
        *srcExtent = -*srcExtent;
    }
}

inline uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

} // namespace GfxIp
