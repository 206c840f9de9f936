#pragma once
// Tiled subresources read as rows on the CPU: a copy of a subresource's
// bytes as the GPU stores them is turned into rows of elements, each found
// where the surface address library places it. The GDI present paths draw
// tiled images this way.
#include "core/ImageTypes.h"
#include "core/Result.h"
#include "core/SurfaceAddr.h"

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

// A subresource as its rows are read, without its image: for reads made
// after the image may be gone (a present worker draws later, on its own
// thread). A tiled one is read through its element equation.
struct RowsSource {
    SubresourceRecord record;
    bool linear;
    SurfaceAddr::ElementEquation equation;
};

// Describes the subresource: -9 outside the image, -2 for a tiled one the
// layout has no equation for (or cannot address).
Result DescribeRowsSource(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                          RowsSource* source);
// Reads the described subresource's copied bytes into rows, with the same
// checks as ReadTiledRows.
Result ReadRows(const RowsSource& source, const TiledRowsCopy& copy);

} // namespace Platform
