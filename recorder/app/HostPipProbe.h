#pragma once
// The host's picture-in-picture probes: each check makes a temporary
// Direct3D 11 device with the driver's extension on the display and
// destroys it again.
#include "core/SystemServices.h"

namespace Core {

PipProbe HostPipProbe();

} // namespace Core
