#pragma once
// What a colour target's format means for the colour exports: the two 4-bit
// export-format codes per target and the component-swap mode of the colour
// target. Both hardware generations read them.
#include "core/Formats.h"

#include <cstdint>

namespace Formats {

// Export-format code 0-10 of a channel format; 0 for formats without one
// and for numbers past the table.
uint32_t ExportFormatOf(uint32_t format);
// The second per-target code of an export-format code: 0, 3, 6, 11, 13 or 15.
uint32_t ExportFormatAlphaCode(uint32_t exportFormat);
// The colour target's swap mode 0-3 for a format whose channels feed x, y,
// z and w as the swizzle says; 0 when no arrangement matches.
uint32_t GetComponentSwap(const Platform::SwizzledFormat& format);

} // namespace Formats
