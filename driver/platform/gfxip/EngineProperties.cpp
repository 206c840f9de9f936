/*
 * Fills in engine property records: the alignment triples for copies, and the DMA entry's values
 * for each DMA level. InitDmaEngineProperties picks the function for the level, and that function
 * edits the DMA entry in place, leaving the fields it does not name as they were.
 * CopyComputeToExclusiveCompute derives one entry from another, so the compute entry has to be
 * filled in first.
 */
#include "gfxip/EngineProperties.h"

#include <cstddef>
#include <cstring>

namespace GfxIp {

using ::Platform::EngineInfo;

namespace {

void SetTriple(uint32_t* t, uint32_t a, uint32_t b, uint32_t c) {
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

EngineInfo& Dma(EngineInfo* engines) { return engines[::Platform::EngineTypeDma]; }

} // namespace

void SetCopyAlignments(EngineInfo* engine, uint32_t value) {
    SetTriple(engine->copyAlignmentA, value, value, value);
    SetTriple(engine->copyAlignmentB, value, value, value);
    SetTriple(engine->copyAlignmentC, value, value, value);
}

void CopyComputeToExclusiveCompute(EngineInfo* engines) {
    // Fields declared before engineCount keep the exclusive-compute entry's own values; the byte
    // copy covers the rest of the record, padding included.
    constexpr size_t from = offsetof(EngineInfo, engineCount);
    const auto* src = reinterpret_cast<const uint8_t*>(&engines[::Platform::EngineTypeCompute]);
    auto* dst = reinterpret_cast<uint8_t*>(&engines[::Platform::EngineTypeExclusiveCompute]);
    std::memcpy(dst + from, src + from, sizeof(EngineInfo) - from);
}

void InitDmaEnginePropertiesLevel1(EngineInfo* engines) {
    EngineInfo& d = Dma(engines);
    // OR-ed in, so flags set earlier survive.
    d.capabilityFlags |= 0x20;
    SetTriple(d.copyAlignmentA, 8, 8, 1);
    SetTriple(d.copyAlignmentB, 4, 1, 1);
    SetTriple(d.copyAlignmentC, 4, 1, 1);
    d.reservationRequest[0] = d.reservationRequest[1] = 0;
    d.queueSupportMask = 4;
}

void InitDmaEnginePropertiesLevel2(EngineInfo* engines) {
    EngineInfo& d = Dma(engines);
    d.capabilityFlags |= 0x24;
    SetTriple(d.copyAlignmentA, 8, 8, 8);
    SetTriple(d.copyAlignmentB, 4, 1, 1);
    SetTriple(d.copyAlignmentC, 1, 1, 1);
    // Level 1 leaves this field alone, while level 4 sets 8.
    d.sizeGranularity = 32;
    d.reservationRequest[0] = d.reservationRequest[1] = 0;
    d.queueSupportMask = 4;
}

void InitDmaEnginePropertiesLevel4(EngineInfo* engines) {
    EngineInfo& d = Dma(engines);
    d.capabilityFlags |= 0x24;
    SetTriple(d.copyAlignmentA, 16, 16, 8);
    SetTriple(d.copyAlignmentB, 1, 1, 1);
    SetTriple(d.copyAlignmentC, 1, 1, 1);
    d.sizeGranularity = 8;
    d.reservationRequest[0] = d.reservationRequest[1] = 0;
    d.queueSupportMask = 4;
}

bool InitDmaEngineProperties(uint32_t dmaLevel, EngineInfo* engines) {
    switch (dmaLevel) {
    case 1: InitDmaEnginePropertiesLevel1(engines); return true;
    case 2:
    case 3: InitDmaEnginePropertiesLevel2(engines); return true;
    case 4: InitDmaEnginePropertiesLevel4(engines); return true;
    // An unknown level returns before any record is touched.
    default: return false;
    }
}

} // namespace GfxIp
