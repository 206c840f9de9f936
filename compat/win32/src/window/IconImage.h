#pragma once
// The pixels of an icon's image: the colour as 32-bit BGRA rows, top row
// first, and the AND mask as 1-bit rows of whole 16-bit words, as device
// bitmaps keep them.
#include <cstdint>
#include <optional>
#include <string>

#include "window/IconTable.h"

namespace win32::window {

struct IconPixels {
    int32_t width = 0;
    int32_t height = 0;
    std::string colour;
    std::string mask;
};

// Nothing for an image that is not a well-formed icon bitmap of 1, 4, 8, 24
// or 32 bits a pixel (PNG images included: they are not decoded here).
std::optional<IconPixels> DecodeIconImage(const Icon& icon);

} // namespace win32::window
