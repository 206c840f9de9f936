/*
 * Carries one change of the panel to its element: the slot's picture is checked, placed from the
 * previous placement and the neighbour, then uploaded. No state is kept here; the caller owns the
 * element, the placement and the lock that guards it.
 */
#include "overlays/PerfMonUiPicture.h"

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "overlays/InGameUiOverlay.h"

namespace Pipelines {

bool TakePerfMonUiPicture(SharedSlotPicture* picture) {
    return TakeSharedSlotPicture(&Core::SharedBlockLayout::performanceUi,
                                 "DVR_EVENT_VY_PERF_UI_CHANGED but shared memory is empty", "Performance UI", picture);
}

PerfMonUiNeighbour NeighbourOf(InGameUiOverlay* inGameUi) {
    PerfMonUiNeighbour neighbour;
    if (inGameUi) {
        // Without an interface present stays false, and a right-hand panel is placed against the
        // desktop's edge.
        neighbour.present = true;
        neighbour.shown = inGameUi->IsActive();
        neighbour.x = inGameUi->GetUiRect().x;
    }
    return neighbour;
}

void ShowPerfMonUiPicture(AlphaBlendElement* element, int32_t desktopWidth, int32_t desktopHeight,
                          const PerfMonUiNeighbour& neighbour, std::mutex* lock, PerfMonUiPlacement* placement) {
    // Lives until the function returns, so the shared block its pixels point into stays held
    // through the upload.
    SharedSlotPicture picture;
    if (!TakePerfMonUiPicture(&picture)) return;
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    PerfMonUiPlacement p;
    {
        std::lock_guard<std::mutex> guard(*lock);
        *placement = PlacePerfMonUi(*placement, picture.header, desktopWidth, desktopHeight,
                                    settings->GetPerformanceMonitorWindowPosition(), neighbour);
        // The element is updated from this copy, so the lock is not held during the upload.
        p = *placement;
    }
    element->SetPlacement(p.width, p.height, p.x, p.y, float(settings->GetPerformanceMonitorOpacity()) / 255.0f);
    element->UploadImage(picture.pixels, picture.header.width, picture.header.height, picture.header.pitch);
}

} // namespace Pipelines
