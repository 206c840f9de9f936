#pragma once
// Where frame rates can be measured: the connected displays of the maker's
// GPUs, each on the video source the driver numbered it with.
#include <vector>

#include "DisplayInfo.h"
#include "PerfMonUtility.h"

namespace Core {

std::vector<PerfMonUtility::DisplaySource> FrameMetricsSourcesOf(const std::vector<DisplayInfo>& displays);

} // namespace Core
