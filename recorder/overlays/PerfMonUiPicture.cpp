#include "overlays/PerfMonUiPicture.h"

#include "core/Configurations.h"
#include "core/ServiceLocator.h"

namespace Pipelines {

void ShowPerfMonUiPicture(AlphaBlendElement* element, int32_t desktopWidth, int32_t desktopHeight,
                          const PerfMonUiNeighbour& neighbour, std::mutex* lock, PerfMonUiPlacement* placement) {
    SharedSlotPicture picture;
    if (!TakeSharedSlotPicture(&Core::SharedBlockLayout::performanceUi,
                               "DVR_EVENT_VY_PERF_UI_CHANGED but shared memory is empty", "Performance UI", &picture))
        return;
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    PerfMonUiPlacement p;
    {
        std::lock_guard<std::mutex> guard(*lock);
        *placement = PlacePerfMonUi(*placement, picture.header, desktopWidth, desktopHeight,
                                    settings->GetPerformanceMonitorWindowPosition(), neighbour);
        p = *placement;
    }
    element->SetPlacement(p.width, p.height, p.x, p.y, float(settings->GetPerformanceMonitorOpacity()) / 255.0f);
    element->UploadImage(picture.pixels, picture.header.width, picture.header.height, picture.header.pitch);
}

} // namespace Pipelines
