#pragma once
#include "gr/GrApi.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

// The names messages print for the parts of an API format, image usages,
// tilings and aspects; a value outside its list prints as "UNKNOWN".
const char* ChannelFormatName(uint32_t channel);
const char* NumericFormatName(uint32_t numeric);
const char* TilingName(GR_ENUM tiling);
const char* AspectName(GR_ENUM aspect);
// The usage bits' names joined by " | " into `out` (cut to its size).
void UsageNames(GR_FLAGS usage, char* out, size_t size);

} // namespace Gr
