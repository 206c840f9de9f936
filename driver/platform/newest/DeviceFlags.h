#pragma once
// The device flag word of a newest-generation chip: the chip's capability
// word as its initialisation and the kernel driver leave it. Settings
// fix-ups and pipeline images read single bits of it.
#include "core/DeviceTypes.h"

#include <cstdint>

namespace Ardo4 {

constexpr uint32_t DeviceFlagDoubleRingLimit = 1u << 0;
constexpr uint32_t DeviceFlagExportFormats = 1u << 4; // 0xA1D5-0xA1D7 exist
constexpr uint32_t DeviceFlagCoreFeature = 1u << 14;
// Each shader stage writes one more register: 0x2C45 (VS), 0x2D00 (HS),
// 0x2C80 (GS), 0x2C06 (PS).
constexpr uint32_t DeviceFlagExtraShaderRegisters = 1u << 16;

inline uint32_t DeviceFlagsOf(const ::Platform::ChipProperties& chip) { return chip.newest.capabilityFlags; }

} // namespace Ardo4
