#pragma once
// The newest generation's performance experiment: it reserves the counter
// slots of each block instance, makes this generation's counters and traces,
// and writes the sequences that start, sample, pause, resume and stop them.
#include "core/PerfExperiment.h"
#include "newest/PacketBuilder.h"
#include "newest/PerfCounters.h"
#include "newest/ThreadTrace.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

// What the device's performance tables say about one block.
// One counter slot's own registers; a slot whose counter-low register is 0
// takes the block's.
struct PerfSlotRegisters {
    uint32_t select0;
    uint32_t select1;
    uint32_t counterLow;
    uint32_t counterHigh;
};

struct PerfExperimentBlock {
    bool available;
    // Engines x arrays x instances of the block.
    uint32_t instanceCount;
    uint32_t counterCount;
    uint32_t eventCount;
    uint32_t streamingCounterCount;
    PerfBlockInfo registers;
    PerfSlotRegisters slots[16];
};

// The device's performance properties the experiment reads.
struct PerfExperimentProperties {
    static constexpr uint32_t BlockCount = 32;
    uint32_t hwLevel;
    uint32_t globalControlRegister;
    uint32_t indexRegister;
    uint32_t rlcControlRegister;
    uint32_t sqControlRegister;
    // Negative: the device has no streaming-monitor control.
    int32_t spmControlRegister;
    // Of EA, ATC, ATCL2, MCVML2 and RPB, in that order.
    uint32_t blockControlRegisters[5];
    // The DMA block's select register of each of its two instances.
    uint32_t dmaSelectRegisters[2];
    // The two marker registers of the thread traces.
    uint32_t traceMarkerRegisters[2];
    ThreadTraceLimits traceLimits[::Platform::PerfExperiment::MaxThreadTraces];
    PacketBuilderSetup packets;
    PerfExperimentBlock blocks[BlockCount];
};

class PerfExperiment final : public ::Platform::PerfExperiment {
public:
    static constexpr uint32_t MaxInstances = 64;
    static constexpr uint32_t MaxSlots = 16;
    // blockFlags bits.
    static constexpr uint32_t FlagBroadcast = 1u << 0;
    static constexpr uint32_t FlagRlc = 1u << 7;
    static constexpr uint32_t FlagSq = 1u << 8;

    PerfExperiment(::Platform::Device* device, const ::Platform::PerfExperimentCreateInfo& info,
                   const PerfExperimentProperties& properties);

    // -9 for a block, instance or event the device does not have, -5 when
    // the block instance has no free counter slot; a counter that cannot be
    // made gives its slot back.
    ::Platform::Result AddCounter(const ::Platform::PerfCounterInfo& info) override;
    // Thread and streaming traces exist on graphics IP level 5 only (-4).
    ::Platform::Result AddThreadTrace(const ::Platform::ThreadTraceInfo& info) override;
    ::Platform::Result AddSpmTrace(const ::Platform::SpmTraceInfo& info) override;

    void IssueBegin(::Platform::CmdStream* stream) const override;
    void IssueUpdate(::Platform::CmdStream* stream, uint32_t value) const override;
    void IssueEnd(::Platform::CmdStream* stream) const override;

    ::Platform::PerfCounter* CreateCounter(const ::Platform::PerfCounterInfo& info) override;
    ::Platform::ThreadTrace* CreateThreadTrace(const ::Platform::ThreadTraceInfo& info) override;
    ::Platform::SpmTrace* CreateSpmTrace() override;
    ::Platform::SpmCounter* CreateSpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit) override;
    void NoteSpmBlock(uint32_t block, bool needsIndex) override;
    uint32_t GetBlockSubUnitCount(uint32_t block) const override;

    // The command buffer's pause and resume around internal work that saves
    // and restores its state; nothing unless begun with counters.
    void PauseCounters(::Platform::CmdStream* stream) const override;
    void ResumeCounters(::Platform::CmdStream* stream) const override;
    // markerType 0 or 1 picks the traces' marker register.
    void InsertTraceMarker(::Platform::CmdStream* stream, uint32_t markerType, uint32_t value) const;

    uint32_t BlockFlags() const { return blockFlags_; }
    uint32_t SqControlValue() const { return sqControlValue_; }
    uint32_t SpmControlValue() const { return spmControlValue_; }
    bool SlotTaken(uint32_t block, uint32_t instance, uint32_t slot) const {
        return (counterInUse_[block][instance] >> slot & 1u) != 0;
    }

private:
    void NoteBlockBits(uint32_t block);
    void WriteIdle(CmdStream& stream, bool flush) const;
    void ProgramCounters(CmdStream& stream) const;
    void StartCounters(CmdStream& stream, bool firstStart) const;
    void StopCounters(CmdStream& stream, bool reset) const;
    void SampleCounters(CmdStream& stream, uint64_t results) const;
    uint32_t* WriteBroadcast(uint32_t* p) const;
    uint32_t* WriteBlockControls(uint32_t value, uint32_t* p) const;
    uint32_t* WriteCounting(CmdStream& stream, bool start, uint32_t* p) const;
    uint32_t QueueType(const CmdStream& stream) const;

    PerfExperimentProperties properties_;
    PacketBuilder packets_;
    uint32_t blockFlags_ = 0;
    // One bit a counter slot of each block instance.
    uint16_t counterInUse_[PerfExperimentProperties::BlockCount][MaxInstances] = {};
    uint32_t sqControlValue_ = 0;
    uint32_t spmControlValue_ = 0;
    uint32_t pendingSlot_ = 0;
    mutable bool begun_ = false;
};

} // namespace Ardo4
