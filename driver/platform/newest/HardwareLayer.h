#pragma once
// What the newest generation's hardware layer plugs into the layers below
// when the driver starts.

namespace Ardo4 {

// Registers the generation's devices again with this layer's settings
// loader, after GfxIp::RegisterGenerationDevices; calling it again changes
// nothing.
void RegisterHardwareLayer();

} // namespace Ardo4
