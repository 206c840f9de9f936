#pragma once
// Engine-property steps shared by both generations, and the DMA engine's
// properties per DMA level.
#include "core/DeviceTypes.h"

#include <cstdint>

namespace GfxIp {

// All nine copy-alignment values (three records of width, height, depth).
void SetCopyAlignments(::Platform::EngineInfo* engine, uint32_t value);
// The exclusive-compute entry takes the compute entry from engineCount on;
// what lies in front of engineCount stays its own.
void CopyComputeToExclusiveCompute(::Platform::EngineInfo* engines);

// The DMA entry (engine type 3) of the seven engine records.
void InitDmaEnginePropertiesLevel1(::Platform::EngineInfo* engines);
void InitDmaEnginePropertiesLevel2(::Platform::EngineInfo* engines); // levels 2 and 3
void InitDmaEnginePropertiesLevel4(::Platform::EngineInfo* engines);
// Picks the function of the DMA level; false for level 0 or unknown levels.
bool InitDmaEngineProperties(uint32_t dmaLevel, ::Platform::EngineInfo* engines);

} // namespace GfxIp
