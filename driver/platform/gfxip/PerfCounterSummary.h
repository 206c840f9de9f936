#pragma once
// What the profiler reads of the chip's performance counters: one entry per
// counter block, derived from the chip record's block table.
#include "core/DeviceTypes.h"

#include <cstdint>

namespace GfxIp {

struct PerfBlockSummary {
    uint8_t available;
    uint32_t instanceCount;
    uint32_t maxEventId;
    uint32_t generalCounters;
    uint32_t counterCount;
    uint32_t extraCounters;
};

struct PerfCounterSummary {
    uint32_t flags;
    uint64_t bufferSizeLimit;
    uint64_t bufferAlignment;
    uint32_t shaderEngineCount;
    PerfBlockSummary blocks[::Platform::PerfBlockCount];
};

// Shared by both generations: an unavailable block gets only its flag.
void FillPerfCounterSummary(uint32_t perfCounterFlags, const ::Platform::PerfBlock* blocks, uint32_t shaderEngineCount,
                            PerfCounterSummary* summary);

} // namespace GfxIp
