#pragma once
// Tiled subresources read as rows on the CPU: a copy of a subresource's
// bytes as the GPU stores them is turned into rows of elements, each found
// where the surface address library places it. The GDI present paths draw
// tiled images this way.
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Image;
class SurfaceLayoutManager;

// Where a tiled subresource's bytes were copied to and where its rows go.
struct TiledRowsCopy {
    const uint8_t* tiled; // the subresource's bytes, from its first
    uint64_t tiledBytes;
    uint8_t* rows; // the first row
    uint64_t rowPitch;
    // Four-byte elements have their first and third bytes swapped on the
    // way (a red-first image drawn as a blue-first bitmap).
    bool swapRedAndBlue;
};

// Writes every element of the subresource into the rows. -9 when a row is
// too short for the subresource's width or an element lies beyond the
// copied bytes; the layout's refusal otherwise (-2: it cannot address the
// image). Nothing is promised of the rows after a failure.
Result ReadTiledRows(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                     const TiledRowsCopy& copy);

} // namespace Platform
