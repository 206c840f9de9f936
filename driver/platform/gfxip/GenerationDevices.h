#pragma once
// How a GPU's generation is served: the graphics IP device of its graphics
// level (Ardo1 for levels 1-4, Ardo4 for level 5) with its descriptor
// writers, and the DMA device of its DMA level (1-4).
#include "core/GfxDevice.h"

#include <cstdint>

namespace GfxIp {

// Registers both generations' devices and the four DMA devices with the
// platform core. The driver's start-up calls it once, before any device is
// created; calling it again changes nothing.
void RegisterGenerationDevices();

// The core's factory of a generation's devices, for a hardware layer that
// registers it again with its settings loader.
const ::Platform::GfxIpFactory& GenerationFactory(::Platform::GfxIpFamily family);

// The chips a device without hardware can stand for, by chip number 0-14.
struct DeviceIdRecord {
    uint32_t familyId;
    uint32_t revisionId;
    uint32_t pciRevision;
    uint32_t chipClass; // 10 for families 110-135, 13 for 141 and 142
    uint32_t deviceId;
    const char* name;
};

inline constexpr uint32_t DeviceIdRecordCount = 15;
// Null for a chip number outside the table.
const DeviceIdRecord* GetDeviceIdRecord(uint32_t chip);

} // namespace GfxIp
