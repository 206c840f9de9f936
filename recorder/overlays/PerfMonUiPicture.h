#pragma once
// What the composed and the in-video performance overlays do when the panel
// changes: take its picture from the settings application's slot, place it by
// the shared rule and upload it to the element.
#include <mutex>

#include "overlays/AlphaBlendElement.h"
#include "overlays/PerfMonUiPlacement.h"
#include "overlays/SharedSlotPicture.h"

namespace Pipelines {

class InGameUiOverlay;

// The panel's picture from frame slot 2; false (and a log line) while the
// slot holds none that fits it.
bool TakePerfMonUiPicture(SharedSlotPicture* picture);
// The settings application's in-game interface as the panel's neighbour
// (none when null).
PerfMonUiNeighbour NeighbourOf(InGameUiOverlay* inGameUi);

// The placement (guarded by lock) is recomputed from the previous one;
// nothing changes while the slot holds no picture that fits it.
void ShowPerfMonUiPicture(AlphaBlendElement* element, int32_t desktopWidth, int32_t desktopHeight,
                          const PerfMonUiNeighbour& neighbour, std::mutex* lock, PerfMonUiPlacement* placement);

} // namespace Pipelines
