#pragma once
// The display adapters of machine.json as devices of the display setup class
// on the PCI bus.
#include <vector>

#include "system/DeviceInfoSet.h"

namespace win32::system {

std::vector<DeviceRecord> DisplayAdapterDevices();

} // namespace win32::system
