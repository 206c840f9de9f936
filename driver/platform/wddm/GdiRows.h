#pragma once
// Rows of a linear, CPU-visible readback image drawn into a window's client
// area with SetDIBitsToDevice, as the GDI presenters draw their frames.
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class Image;
} // namespace Platform

namespace Wddm {

// Draws width pixels of each row of rowsImage, from first, at the client
// area's corner: a top-down bitmap as wide as a row holds, so each row
// starts where the image lays it. -1 when the window's context cannot be
// had or the draw fails.
::Platform::Result DrawRowsIntoWindow(uint64_t window, uint32_t width, const ::Platform::Image& rowsImage,
                                      const uint8_t* first);

// Swaps the first and third bytes of each four-byte pixel of the rows laid
// out as rowsImage's, from first: a red-first image's bytes, moved as they
// are, drawn as a blue-first bitmap.
void SwapRedAndBlueRows(const ::Platform::Image& rowsImage, uint8_t* first);

} // namespace Wddm
