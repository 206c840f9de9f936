#pragma once
// The GPU id fields ("DIDs", "VIDs") of web-request addresses.
#include <QString>

#include <vector>

#include "InfoCenter.h"

namespace Utilities {

// From the system-information runtime's hardware table.
void BuildGpuIdLists(QString* deviceIds, QString* vendorIds);
// Four "|"-separated fields each (device-revision, vendor) from the first
// four records, percent-encoded; "xx" stands for an empty revision.
void FormatGpuIdLists(const std::vector<Runtime::GpuHardwareRecord>& gpus, QString* deviceIds, QString* vendorIds);

}  // namespace Utilities
