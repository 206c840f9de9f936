#pragma once
#include "core/Result.h"

namespace Platform {

// Translates a kernel-driver status code into a platform result.
Result MapKernelStatus(uint32_t status);

} // namespace Platform
