#pragma once
// The GPU id fields ("DIDs", "VIDs") of web-request addresses.
#include <QString>

#include <vector>

#include "GpuHardwareRecord.h"

namespace Utilities {

// Four "|"-separated fields each (device-revision, vendor) from the first
// four records, percent-encoded; "xx" stands for an empty revision.
void FormatGpuIdLists(const std::vector<Runtime::GpuHardwareRecord>& gpus, QString* deviceIds, QString* vendorIds);

} // namespace Utilities
