#include "MachineGpuIdLists.h"

#include "GpuIdLists.h"
#include "InfoCenter.h"
#include "ServiceLocator.h"

namespace Utilities {

void BuildGpuIdLists(QString* deviceIds, QString* vendorIds) {
    Runtime::InfoCenter* info = Core::ServiceLocator::Get<Runtime::InfoCenter>();
    FormatGpuIdLists(info ? info->GetHardwareInfo() : std::vector<Runtime::GpuHardwareRecord>(), deviceIds, vendorIds);
}

} // namespace Utilities
