#pragma once
// The GPU id fields of web-request addresses for the GPUs of this machine.
#include <QString>

namespace Utilities {

// From the system-information runtime's hardware table; the fields stay
// empty while no such runtime is provided.
void BuildGpuIdLists(QString* deviceIds, QString* vendorIds);

} // namespace Utilities
