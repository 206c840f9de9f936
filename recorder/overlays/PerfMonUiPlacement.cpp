/*
 * Computes the panel's rectangle without side effects, by corner first and then by the slot's own
 * place if it names one.
 */
#include "overlays/PerfMonUiPlacement.h"

namespace Pipelines {

PerfMonUiPlacement PlacePerfMonUi(const PerfMonUiPlacement& previous, const Core::SharedSlotHeader& slot,
                                  int32_t desktopWidth, int32_t desktopHeight, int32_t position,
                                  const PerfMonUiNeighbour& neighbour) {
    const int32_t w = int32_t(slot.width);
    const int32_t h = int32_t(slot.height);
    const bool rightCorner = position == 1 || position == 3;
    // Only the right-hand corners give way. For a 300 wide panel on a 1920 desktop, a neighbour
    // shown at 1500 gives x = 1500 - 300 - 10 = 1190; without it x is 1610.
    const int32_t right =
        neighbour.present && neighbour.shown && rightCorner && neighbour.x >= 0 ? neighbour.x : desktopWidth;
    PerfMonUiPlacement p = previous;
    switch (position) {
    case 0: p.x = 10, p.y = 10; break;
    case 1: p.x = right - w - 10, p.y = 10; break;
    case 2: p.x = 10, p.y = desktopHeight - h - 10; break;
    case 3: p.x = right - w - 10, p.y = desktopHeight - h - 10; break;
    default: break;
    }
    // Both coordinates must be set; a single -1 keeps the corner.
    if (slot.x != -1 && slot.y != -1) {
        // The slot gives the panel's right edge.
        p.x = slot.x - w;
        p.y = slot.y;
    }
    p.width = w;
    p.height = h;
    return p;
}

} // namespace Pipelines
