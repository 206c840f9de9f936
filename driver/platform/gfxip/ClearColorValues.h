#pragma once
// The values a clear writes: the client's colour packed for a format, and
// packed components turned back into the floats a clear shader exports.
#include "core/Formats.h"
#include "gfxip/BlitRecords.h"

#include <cstdint>

namespace GfxIp {

// Type 2 colours are converted to the format's components; others are the
// components already.
void PackedClearColor(const ::Platform::SwizzledFormat& format, const ClearColor& color, uint32_t out[4]);

// The components of a colour packed for `widths` (as PackClearColor places
// them) read back in numeric format `numeric`, in place as float bits; sRGB
// components are linearised.
void UnpackColorToFloat(const ::Platform::SwizzledFormat& widths, uint32_t numeric, uint32_t values[4]);

} // namespace GfxIp
