/*
 * Condenses the chip's counter block table into the summary a profiler reads: first the
 * device-wide values, then one entry per block under the same index.
 */
#include "gfxip/PerfCounterSummary.h"

namespace GfxIp {

void FillPerfCounterSummary(uint32_t perfCounterFlags, const ::Platform::PerfBlock* blocks, uint32_t shaderEngineCount,
                            PerfCounterSummary* summary) {
    summary->flags = perfCounterFlags;
    summary->bufferSizeLimit = 0x8000000;
    summary->bufferAlignment = 4096;
    summary->shaderEngineCount = shaderEngineCount;
    for (uint32_t i = 0; i < ::Platform::PerfBlockCount; ++i) {
        const ::Platform::PerfBlock& b = blocks[i];
        PerfBlockSummary& s = summary->blocks[i];
        s.available = b.available;
        if (b.available == 0) {
            // The other fields keep whatever the caller had in them.
            continue;
        }
        s.instanceCount = b.engines * b.arrays * b.instances;
        s.maxEventId = b.maxEventId;
        s.counterCount = b.counterCount;
        s.extraCounters = b.extraCounters;
        // Block 6 hands its counters to the streaming path when it has extras.
        const bool streamingOnly = i == 6 && b.extraCounters != 0;
        // The comparison keeps the unsigned subtraction from wrapping: 8 counters with 2 reserved
        // leave 6, while 2 with 3 reserved give 0.
        s.generalCounters =
            streamingOnly || b.reservedCounters > b.counterCount ? 0 : b.counterCount - b.reservedCounters;
    }
}

} // namespace GfxIp
