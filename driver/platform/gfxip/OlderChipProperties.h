#pragma once
// How the older generations (families 110, 120, 125, 130 and 135, graphics
// levels 1-4) describe their GPU in the platform device's chip and engine
// records. Some capabilities depend on the universal engine's firmware
// version; a device without hardware passes all bits set.
#include "core/DeviceTypes.h"
#include "gfxip/PerfCounterSummary.h"

#include <cstdint>

namespace Ardo1 {

void InitChipProperties(uint32_t firmwareVersion, ::Platform::ChipProperties* chip);
void FinalizeChipProperties(::Platform::ChipProperties* chip);
void FillPerfCounterSummary(const ::Platform::ChipProperties& chip, GfxIp::PerfCounterSummary* summary);
void InitEngineProperties(uint32_t gfxLevel, uint32_t familyId, uint32_t revisionId, ::Platform::EngineInfo* engines);

} // namespace Ardo1
