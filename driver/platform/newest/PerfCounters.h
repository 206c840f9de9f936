#pragma once
// The newest generation's global and streaming performance counters: their
// select values and the register writes that program and sample them.
#include "core/PerfExperiment.h"
#include "core/SpmTrace.h"

#include <cstdint>

namespace Ardo4 {

// What the device's performance tables say about one block and sub-unit.
struct PerfBlockInfo {
    uint32_t instancesPerArray;
    uint32_t arraysPerEngine;
    // The register that steers the following writes to an engine, array
    // and instance.
    uint32_t indexRegister;
    uint32_t selectRegister0;
    uint32_t selectRegister1;
    uint32_t counterLow;
    uint32_t counterHigh;
    uint32_t extraSelectRegister; // blocks 26-30
    uint32_t spmBlockId;
};

// engine << 16 | array << 8 | instance within its array.
uint32_t PerfIndexValue(uint32_t instance, const PerfBlockInfo& block);
// All arrays and instances of one engine.
inline uint32_t EngineBroadcast(uint32_t engine) { return (engine | 0x6000u) << 16; }
inline constexpr uint32_t BroadcastAll = 0xE0000000u;

class PerfCounter final : public ::Platform::PerfCounter {
public:
    PerfCounter(const ::Platform::PerfCounterInfo& info, uint32_t slot, const PerfBlockInfo& block);

    uint32_t* WriteIndexSelect(uint32_t* p) const;
    uint32_t* WriteSetupCommands(uint32_t* p) const;
    // Copies the counter registers to results + the counter's offset.
    uint32_t* WriteSampleCommands(uint64_t results, uint32_t* p) const;

    bool NeedsIndex() const { return needsIndex_; }
    uint32_t FirstSelect() const { return select0_; }
    uint32_t SourceKind() const { return sourceKind_; }

private:
    PerfBlockInfo table_;
    bool needsIndex_;
    uint32_t select0_;
    uint32_t extra_;
    uint32_t sourceKind_;
};

class SpmCounter final : public ::Platform::SpmCounter {
public:
    static constexpr int32_t Empty = -1;
    // The segment of the global blocks; the others sample in their engine's.
    static constexpr uint32_t GlobalSegment = 4;

    SpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit, const PerfBlockInfo& table);
    // Block 6 takes one event, the others four; -5 when full.
    ::Platform::Result AddEvent(uint32_t eventId) override;
    bool NeedsIndex() const override { return block >= 2 && block <= 15; }
    uint32_t* WriteSetupCommands(uint32_t* p) const;
    // The multiplexer's select for the counter's k-th event.
    uint16_t GetMuxSelect(uint32_t k) const;
    uint32_t Segment() const { return segment_; }
    int32_t Event(uint32_t slot) const { return events_[slot]; }

private:
    PerfBlockInfo table_;
    int32_t events_[4] = {Empty, Empty, Empty, Empty};
    uint32_t segment_;
};

} // namespace Ardo4
