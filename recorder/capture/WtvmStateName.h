#pragma once
// The display driver's per-desktop capture states by name, for log lines.
#include <cstdint>

namespace Pipelines {

const char* WtvmStateName(int32_t state);

} // namespace Pipelines
