#pragma once
// The values a clear writes: the client's colour packed for a format (read
// back into what a clear shader exports by Formats::ConvertRawColor).
#include "core/Formats.h"
#include "gfxip/BlitRecords.h"

#include <cstdint>

namespace GfxIp {

// Type 2 colours are converted to the format's components; others are the
// components already.
void PackedClearColor(const ::Platform::SwizzledFormat& format, const ClearColor& color, uint32_t out[4]);

} // namespace GfxIp
