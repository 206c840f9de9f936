#pragma once
// What the composed and the in-video performance overlays do with each new
// panel picture: place it by the shared rule and upload it to the element.
#include <mutex>

#include "overlays/AlphaBlendElement.h"
#include "overlays/PerfMonUiPlacement.h"
#include "overlays/SharedSlotPicture.h"

namespace Pipelines {

// The placement (guarded by lock) is recomputed from the previous one.
void ShowPerfMonUiPicture(AlphaBlendElement* element, const SharedSlotPicture& picture, int32_t desktopWidth,
                          int32_t desktopHeight, const PerfMonUiNeighbour& neighbour, std::mutex* lock,
                          PerfMonUiPlacement* placement);

} // namespace Pipelines
