#pragma once
// Where the settings application's performance panel goes, shared by the
// composed overlays and the picture-in-picture view: a corner of the desktop
// by the configured position, kept to the left of a neighbour shown on the
// right (the in-game settings panel, or the picture-in-picture copy), unless
// the panel's slot names its own place.
#include <cstdint>

#include "core/DVRSharedMemory.h"

namespace Pipelines {

struct PerfMonUiPlacement {
    static constexpr int32_t kUnset = -1000000;
    int32_t x = kUnset;
    int32_t y = kUnset;
    int32_t width = kUnset;
    int32_t height = kUnset;
    bool operator==(const PerfMonUiPlacement&) const = default;
};

// What the rule reads of a neighbour: its left edge and whether it shows.
struct PerfMonUiNeighbour {
    bool present = false;
    bool shown = false;
    int32_t x = -1;
};

// position: PerformanceMonitorWindowPosition (0 top left, 1 top right, 2
// bottom left, 3 bottom right; any other keeps the previous place).
PerfMonUiPlacement PlacePerfMonUi(const PerfMonUiPlacement& previous, const Core::SharedSlotHeader& slot,
                                  int32_t desktopWidth, int32_t desktopHeight, int32_t position,
                                  const PerfMonUiNeighbour& neighbour);

} // namespace Pipelines
