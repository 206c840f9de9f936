#pragma once
// The platform result values the compile bridge answers beyond the common
// ones of the platform library; the device converts them to API codes.
#include "core/Result.h"

namespace Gr {

inline constexpr Platform::Result BridgeNoData = -2;
inline constexpr Platform::Result BridgeEmptyCode = -9;
inline constexpr Platform::Result BridgeBufferTooSmall = -11;
inline constexpr Platform::Result BridgeFlagsDoNotFit = -12;
inline constexpr Platform::Result BridgeWrongShaderKind = -18;
inline constexpr Platform::Result BridgeCompileFailed = -20;
inline constexpr Platform::Result BridgeStoredStageMismatch = -21;
inline constexpr Platform::Result BridgeUnsupportedGeneration = -26;
inline constexpr Platform::Result BridgeThreadGroupTooBig = -39;

// Allocation kinds of the bridge's memory.
inline constexpr uint32_t BridgeAllocCodeObject = 0x80000000;
inline constexpr uint32_t BridgeAllocOwned = 0x80000001;
inline constexpr uint32_t BridgeAllocCompile = 0x80000002;
inline constexpr uint32_t BridgeAllocCompiler = 0x80000003;

} // namespace Gr
