#pragma once
// Which formats each hardware generation can sample, store, render and
// multisample, per tiling. The platform device points its format table at
// the one of its graphics level when it is created, so images are validated
// against what the chip really offers.
#include "core/DeviceTypes.h"

#include <cstdint>

namespace Ardo4 {

// The newest generation's table (graphics level 5), one entry per format.
const ::Platform::FormatSupport* GetFormatFeatureTable();

} // namespace Ardo4

namespace Ardo1 {

// Graphics levels 1-4 each have their own table; other levels null.
const ::Platform::FormatSupport* GetFormatFeatureTable(uint32_t gfxLevel);

} // namespace Ardo1
