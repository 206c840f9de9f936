#pragma once
// The newest generation's performance-counter blocks and control registers,
// as the device's performance experiments read them: per block its counts,
// events, streaming values and each counter slot's select and counter
// registers, from the chip's shader-engine, array, back-end, compute-unit
// and L2-channel counts.
#include "newest/PerfExperiment.h"

namespace Platform {
class Device;
struct NewestChipProperties;
} // namespace Platform

namespace Ardo4 {

// Control registers the block table does not give; the device reports
// these.
inline constexpr uint32_t PerfGlobalControlRegister = 0xD9F0;
inline constexpr uint32_t PerfIndexRegister = 0xC200;
inline constexpr uint32_t PerfRlcControlRegister = 0xDCC0;
inline constexpr uint32_t PerfSqControlRegister = 0xD9E0;
inline constexpr int32_t PerfSpmControlRegister = 0xD810;

// Fills blocks 0-31; blocks 16, 21 and 25 stay unavailable.
void DescribePerfCounterBlocks(const ::Platform::NewestChipProperties& chip, PerfExperimentProperties* properties);

// The device's performance properties on graphics level 5.
PerfExperimentProperties PerfPropertiesOf(::Platform::Device* device);

} // namespace Ardo4
