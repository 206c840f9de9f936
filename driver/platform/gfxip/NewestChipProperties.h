#pragma once
// How the newest generation (families 141 and 142, graphics level 5)
// describes its GPU in the platform device's chip and engine records.
#include "core/DeviceTypes.h"
#include "gfxip/PerfCounterSummary.h"

#include <cstdint>

namespace Ardo4 {

// Fixed values of the generation, then the family and revision band's
// counts; the identity fields must already be set.
void InitChipProperties(::Platform::ChipProperties* chip);
// Totals derived from the reported counts and masks, and the counter blocks.
void FinalizeChipProperties(::Platform::ChipProperties* chip);
void FillPerfCounterSummary(const ::Platform::ChipProperties& chip, GfxIp::PerfCounterSummary* summary);
// engines: the seven per-engine-type records.
void InitEngineProperties(::Platform::EngineInfo* engines);
// 32, 64, 128, 256, 512 -> 0..4.
uint32_t SizeToIndex(uint32_t size);

} // namespace Ardo4
