#pragma once
// The format codes of surfaces that cross the kernel-driver interface
// (display modes, shared and opened allocations, presentable images): the
// display driver interface's classic surface-format numbers (21 for
// A8R8G8B8, 80 for D16), a second block 350-428 for typed and typeless
// formats without a classic number, and four-character codes.
#include "core/Formats.h"

#include <cstdint>

namespace Formats {

// Format 0 with swizzle (X, 0, 0, 1) and both flags clear for a code the
// table does not hold. Either flag pointer may be null.
Platform::SwizzledFormat FromDisplayFormat(uint32_t code, bool* typeless = nullptr, bool* depth = nullptr);

// 0 when the format and swizzle (all four components) have no code.
uint32_t ToDisplayFormat(const Platform::SwizzledFormat& format, bool depth, bool typeless);

// The format a display scans out for an sRGB one (its unorm twin); other
// formats as they are.
uint32_t LinearDisplayFormat(uint32_t format);

// Codes no mode or format list takes: 24-bit R8G8B8 without alpha padding
// (33), palettised P8 (41) and 64-bit floats (119).
constexpr bool IsUnlistedDisplayFormat(uint32_t code) { return code == 33 || code == 41 || code == 119; }

} // namespace Formats
