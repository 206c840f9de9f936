#pragma once
// The stretch copy of Direct3D 9 surfaces, on their bytes as the CPU packs
// them: nearest-pixel sampling into four-byte ARGB, YUV sources turned to
// RGB as studio-range BT.601.
#include <cstdint>

#include "gfx/d3d9.h"

namespace gfx::d3d9 {

struct PackedImage {
    const uint8_t* bits;
    uint32_t pitch;
    D3DFORMAT format;
    uint32_t width;
    uint32_t height;
};

// Whether StretchToArgb reads `format`.
bool StretchReads(D3DFORMAT format);

// Fills `to` (rect [toRect) of a four-byte ARGB image of `toPitch`) from the
// rect `fromRect` of `from`; both rects are already checked to lie inside.
// A YUV source gives opaque pixels; an RGB one keeps its bytes.
void StretchToArgb(const PackedImage& from, const RECT& fromRect, uint8_t* to, uint32_t toPitch, const RECT& toRect);

} // namespace gfx::d3d9
