#pragma once
#include <cstdint>

namespace Gr {

// The environment variable that runs the driver on null GPUs instead of the
// hardware: a null GPU selector, 0-15 for one entry of the null GPU list or
// 17 for every newest-generation entry.
inline constexpr const char* NullGpuVariable = "QVX_NULL_GPU";

struct NullGpuChoice {
    bool set;
    bool valid;
    uint32_t selector;
};

// Reads the variable's text (null when unset). Only plain decimal numbers
// in range count; anything else is invalid and must stop initialisation.
NullGpuChoice ParseNullGpuChoice(const char* text);
NullGpuChoice ReadNullGpuChoice();

} // namespace Gr
