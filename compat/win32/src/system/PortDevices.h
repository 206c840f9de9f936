#pragma once
// The serial ports of machine.json as devices of the "Ports" setup class:
// USB serial devices and the board's own ports, each with the port name and
// symbolic name in its hardware key, as programs look their port up.
#include <vector>

#include "system/DeviceInfoSet.h"

namespace win32::system {

std::vector<DeviceRecord> PortDevices();

} // namespace win32::system
