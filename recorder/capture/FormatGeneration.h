#pragma once
// The process-wide format generation: the render source raises it on every
// pixel-format or mode change, and work on a surface made before the change
// is dropped downstream.
#include <cstdint>

namespace Pipelines::FormatGeneration {

uint32_t Current();
// Answers the new value.
uint32_t Increment();
void Reset();

} // namespace Pipelines::FormatGeneration
