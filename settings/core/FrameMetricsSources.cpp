#include "FrameMetricsSources.h"

namespace Core {

std::vector<PerfMonUtility::DisplaySource> FrameMetricsSourcesOf(const std::vector<DisplayInfo>& displays) {
    std::vector<PerfMonUtility::DisplaySource> sources;
    for (const DisplayInfo& display : displays) {
        // A display the driver has not numbered keeps its -1: it has no source.
        if (display.flags < 0 || !(display.flags & 1)) continue;
        sources.push_back({display.gpuBdf, display.id.logicalDisplayIndex});
    }
    return sources;
}

} // namespace Core
