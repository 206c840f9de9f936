/*
 * Validates and reserves counters and traces, then writes the command sequences that run them.
 * Adding a counter claims a slot, and creating it records in blockFlags_ and sqControlValue_ which
 * shared controls the later sequences must touch. IssueBegin sets up thread traces, then the
 * streaming trace, then the global counters, whose first sample it takes before counting starts.
 * IssueEnd takes the second sample and undoes the controls. In between, PauseCounters and
 * ResumeCounters act only while begun_ is set. Commands are written into space from
 * ReserveCommands and become part of the stream when CommitCommands gets the end pointer.
 */
#include "newest/PerfExperiment.h"

#include "core/DeviceTypes.h"
#include "newest/CmdStream.h"
#include "newest/PerfRegisterWrites.h"
#include "newest/SpmTrace.h"

namespace Ardo4 {

namespace {

using ::Platform::Result;

constexpr uint32_t BlockSq = 6;
constexpr uint32_t BlockRlc = 19;
constexpr uint32_t BlockDma = 20;
constexpr uint32_t BlockRmi = 31;
// The blocks with a control register of their own, in the order of the
// device's table, and their flag bits 1-5.
constexpr uint32_t ControlledBlocks[5] = {29, 26, 27, 28, 30};

constexpr uint32_t EventHeader = 0xC0004600u;
constexpr uint32_t UconfigHeader = 0xC0017900u;
constexpr uint32_t ShRegComputeHeader = 0xC0017602u;
constexpr uint32_t ShRegBase = 0x2C00;
constexpr uint32_t EventStartCounters = 0x17;
constexpr uint32_t EventStopCounters = 0x18;
constexpr uint32_t EventSampleCounters = 0x1B;
constexpr uint32_t EventStartTrace = 0x33;
constexpr uint32_t EventStopTrace = 0x34;
constexpr uint32_t EventTraceStartGraphics = 0x410;
constexpr uint32_t EventComputeIdle = 0x407;

constexpr uint32_t RegCounting = 0x2E0B; // compute engine's counting enable
constexpr uint32_t RegSqEnable = 0xDCBF;
constexpr uint32_t RegRmiControl = 0xDD06;
constexpr uint32_t RegSpmSample = 0xD808;
constexpr uint32_t SpmControlLevel5 = 0x0062C688u;
constexpr uint32_t SpmControlBegin = 0x03000000u;

constexpr uint32_t ControlReset = 0;
constexpr uint32_t ControlStart = 1;
constexpr uint32_t ControlPause = 2;
// Holds the pause value 2 together with bit 10, so a sample request also leaves the control in its
// paused setting.
constexpr uint32_t ControlSample = 0x402;

constexpr uint32_t KindRegister = 0;
constexpr uint32_t KindLowRegister = 4;
constexpr uint32_t KindImmediate = 5;

bool InLowRange(uint32_t reg) { return reg >= 0x2000 && reg <= 0x9FFF; }

uint32_t* Event(uint32_t event, uint32_t* p) {
    p[0] = EventHeader;
    p[1] = event;
    return p + 2;
}

// The packet carries the register as an offset from 0xC000, so reg must not be below that;
// ByAddress makes this choice for registers that may lie lower. Register 0xD808 is sent as 0x1808.
uint32_t* Uconfig(uint32_t reg, uint32_t value, uint32_t* p) {
    p[0] = UconfigHeader;
    p[1] = reg - 0xC000;
    p[2] = value;
    return p + 3;
}

uint32_t* CopyImmediate(uint32_t kind, uint32_t reg, uint32_t value, uint32_t* p) {
    // The builder returns the packet's length in dwords, which moves the write pointer past it.
    return p + PacketBuilder::BuildDataCopy(kind, reg, KindImmediate, value, 0, 0, p);
}

// Registers below the user-configuration space (the DMA engines' selects)
// have no set packet: a copy reaches them by their full address.
uint32_t* ByAddress(uint32_t reg, uint32_t value, uint32_t* p) {
    if (InLowRange(reg)) {
        return CopyImmediate(KindLowRegister, reg, value, p);
    }
    return reg >= 0xC000 ? Uconfig(reg, value, p) : CopyImmediate(KindRegister, reg, value, p);
}

// The flag bit of a block with a control or enable of its own; 0 for the
// others.
uint32_t BlockBit(uint32_t block) {
    switch (block) {
    case 29: return 1u << 1;
    case 26: return 1u << 2;
    case 27: return 1u << 3;
    case 28: return 1u << 4;
    case 30: return 1u << 5;
    case BlockRmi: return 1u << 6;
    case BlockRlc: return PerfExperiment::FlagRlc;
    case BlockSq: return PerfExperiment::FlagSq;
    // Blocks 8 to 12 take bits 9 to 13, just above FlagSq at bit 8. Bit 0 is left to
    // FlagBroadcast, so no block may return it.
    default: return block >= 8 && block <= 12 ? 1u << (block + 1) : 0u;
    }
}

bool TextureBlock(uint32_t block) { return block >= 8 && block <= 12; }

} // namespace

PerfExperiment::PerfExperiment(::Platform::Device* device, const ::Platform::PerfExperimentCreateInfo& info,
                               const PerfExperimentProperties& properties)
    : ::Platform::PerfExperiment(device, info), properties_(properties), packets_(properties.packets),
      spmControlValue_(properties.hwLevel == 5 ? SpmControlLevel5 : 0) {}

uint32_t PerfExperiment::QueueType(const CmdStream& stream) const { return stream.EngineType(); }

Result PerfExperiment::AddCounter(const ::Platform::PerfCounterInfo& info) {
    // A finalized experiment leaves the answer to the base class before a slot is claimed, so the
    // slot masks stay as they were.
    if (IsFinalized()) {
        return ::Platform::PerfExperiment::AddCounter(info);
    }
    if (info.block >= PerfExperimentProperties::BlockCount) {
        return ::Platform::ErrorInvalidValue;
    }
    const PerfExperimentBlock& block = properties_.blocks[info.block];
    // The MaxInstances test protects the second index of counterInUse_, which has a fixed size
    // whatever instance count the device reports.
    if (!block.available || info.instance >= block.instanceCount || info.instance >= MaxInstances ||
        info.eventId >= block.eventCount) {
        return ::Platform::ErrorInvalidValue;
    }
    // The mask has 16 bits and the slot table 16 entries, so a larger reported count is cut to
    // that.
    const uint32_t slots = block.counterCount < MaxSlots ? block.counterCount : MaxSlots;
    uint16_t& inUse = counterInUse_[info.block][info.instance];
    uint32_t slot = 0;
    // Takes the lowest free slot. With slots 0 and 1 in use the mask is 3, the search ends at slot
    // 2 and the mask becomes 7.
    while (slot < slots && (inUse >> slot & 1u) != 0) {
        ++slot;
    }
    if (slot == slots) {
        return ::Platform::ErrorOutOfGpuMemory;
    }
    inUse = static_cast<uint16_t>(inUse | 1u << slot);
    // CreateCounter has no slot parameter, so the chosen slot reaches it through this member. It
    // must be set before the base class is called.
    pendingSlot_ = slot;
    const Result result = ::Platform::PerfExperiment::AddCounter(info);
    if (result != ::Platform::Success) {
        // A counter the experiment does not keep holds no slot.
        inUse = static_cast<uint16_t>(inUse & ~(1u << slot));
    }
    return result;
}

::Platform::PerfCounter* PerfExperiment::CreateCounter(const ::Platform::PerfCounterInfo& info) {
    // Each slot selects and reads through registers of its own.
    const PerfExperimentBlock& block = properties_.blocks[info.block];
    // Works on a copy, so one slot's registers do not replace the block's defaults for other
    // counters. Block and slot are expected to be already checked and set by AddCounter; the index
    // register and the wide blocks' extra select still come from the block.
    PerfBlockInfo registers = block.registers;
    if (pendingSlot_ < MaxSlots && block.slots[pendingSlot_].counterLow != 0) {
        const PerfSlotRegisters& own = block.slots[pendingSlot_];
        registers.selectRegister0 = own.select0;
        registers.selectRegister1 = own.select1;
        registers.counterLow = own.counterLow;
        registers.counterHigh = own.counterHigh;
    }
    auto* counter =
        ::Platform::New<PerfCounter>(*Callbacks(), ::Platform::AllocInternal, info, pendingSlot_, registers);
    if (counter == nullptr) {
        return nullptr;
    }
    // The flags are noted after the allocation succeeded, so a counter that could not be made adds
    // no control writes to the sequences.
    blockFlags_ |= counter->NeedsIndex() ? FlagBroadcast : 0u;
    NoteBlockBits(info.block);
    if (TextureBlock(info.block)) {
        // Clears bits 8 to 12 and sets the low seven bits, whatever the stage mask gave before.
        // Bits outside these two fields are kept.
        sqControlValue_ = (sqControlValue_ & ~0x1F00u) | 0x7F;
    }
    return counter;
}

void PerfExperiment::NoteBlockBits(uint32_t block) {
    blockFlags_ |= BlockBit(block);
    if (block == BlockSq) {
        // The stages add to the value rather than replace it, so a texture block's 0x7F survives a
        // block 6 counter added later.
        sqControlValue_ = (sqControlValue_ | (ShaderStageMask() & 0x7F)) & ~0x1F00u;
    }
}

Result PerfExperiment::AddThreadTrace(const ::Platform::ThreadTraceInfo& info) {
    // The level and limit checks cover type 0 requests before finalizing. Other requests, and an
    // engine index beyond the limits table, go to the base class unchecked here.
    if (info.type == 0 && !IsFinalized()) {
        if (properties_.hwLevel != 5) {
            return ::Platform::ErrorOutOfMemory;
        }
        if (info.shaderEngine < MaxThreadTraces) {
            const Result valid = ThreadTrace::Validate(info, properties_.traceLimits[info.shaderEngine]);
            if (valid != ::Platform::Success) {
                return valid;
            }
        }
    }
    return ::Platform::PerfExperiment::AddThreadTrace(info);
}

::Platform::ThreadTrace* PerfExperiment::CreateThreadTrace(const ::Platform::ThreadTraceInfo& info) {
    // The engine index must be below MaxThreadTraces here, since it selects the limits entry
    // directly.
    return ::Platform::New<ThreadTrace>(*Callbacks(), ::Platform::AllocInternal, info,
                                        properties_.traceLimits[info.shaderEngine]);
}

Result PerfExperiment::AddSpmTrace(const ::Platform::SpmTraceInfo& info) {
    // A null list is accepted with a count of zero, because the loop below then reads nothing.
    if (info.counterCount != 0 && info.counters == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // The whole list is checked before the base class sees it, so one bad request rejects the
    // trace with nothing added. The level check comes after, so a bad request reports
    // ErrorInvalidValue on any level.
    for (uint32_t i = 0; i < info.counterCount; ++i) {
        const ::Platform::SpmCounterRequest& r = info.counters[i];
        if (r.block >= PerfExperimentProperties::BlockCount) {
            return ::Platform::ErrorInvalidValue;
        }
        const PerfExperimentBlock& block = properties_.blocks[r.block];
        if (!block.available || r.eventId >= block.eventCount || r.instance >= block.instanceCount) {
            return ::Platform::ErrorInvalidValue;
        }
    }
    if (properties_.hwLevel != 5) {
        return ::Platform::ErrorOutOfMemory;
    }
    return ::Platform::PerfExperiment::AddSpmTrace(info);
}

::Platform::SpmTrace* PerfExperiment::CreateSpmTrace() {
    if (properties_.hwLevel != 5) {
        return nullptr;
    }
    return ::Platform::New<SpmTrace>(*Callbacks(), ::Platform::AllocInternal, Callbacks(), properties_.indexRegister);
}

::Platform::SpmCounter* PerfExperiment::CreateSpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit) {
    if (properties_.hwLevel != 5 || block >= PerfExperimentProperties::BlockCount) {
        return nullptr;
    }
    // Streaming counters use the block's own registers, not the per-slot ones, and claim no bit in
    // counterInUse_.
    return ::Platform::New<SpmCounter>(*Callbacks(), ::Platform::AllocInternal, block, instance, subUnit,
                                       properties_.blocks[block].registers);
}

void PerfExperiment::NoteSpmBlock(uint32_t block, bool needsIndex) {
    blockFlags_ |= needsIndex ? FlagBroadcast : 0u;
    // Other blocks with a control bit are not noted here, so a streaming counter alone does not
    // cause their control registers to be written.
    if (block == BlockRlc || block == BlockSq || TextureBlock(block)) {
        NoteBlockBits(block);
    }
    if (TextureBlock(block) && properties_.hwLevel != 1) {
        sqControlValue_ = (sqControlValue_ & ~0x1F00u) | 0x7F;
    }
}

uint32_t PerfExperiment::GetBlockSubUnitCount(uint32_t block) const {
    return block < PerfExperimentProperties::BlockCount ? properties_.blocks[block].streamingCounterCount : 0;
}

uint32_t* PerfExperiment::WriteBroadcast(uint32_t* p) const {
    // Counter and trace writes leave the index register at one engine or instance. Without this
    // write, later register writes would keep going to that target instead of all of them.
    return Uconfig(properties_.indexRegister, BroadcastAll, p);
}

uint32_t* PerfExperiment::WriteBlockControls(uint32_t value, uint32_t* p) const {
    for (uint32_t i = 0; i < 5; ++i) {
        // ControlledBlocks and blockControlRegisters share one order, so index i must mean the
        // same block in both. Changing one table means changing the other.
        if ((blockFlags_ & BlockBit(ControlledBlocks[i])) != 0) {
            const uint32_t reg = properties_.blockControlRegisters[i];
            p = CopyImmediate(InLowRange(reg) ? KindLowRegister : KindRegister, reg, value, p);
        }
    }
    return p;
}

// A compute queue has no counter events: its counting enable carries the
// start and stop.
uint32_t* PerfExperiment::WriteCounting(CmdStream& stream, bool start, uint32_t* p) const {
    if (QueueType(stream) == ::Platform::EngineTypeCompute) {
        // Unfiltered: the data copies of the same register pass the shadow by.
        p[0] = ShRegComputeHeader;
        // This packet counts registers from ShRegBase, so 0x2E0B is sent as 0x20B.
        p[1] = RegCounting - ShRegBase;
        p[2] = start ? 1u : 0u;
        return p + 3;
    }
    return Event(start ? EventStartCounters : EventStopCounters, p);
}

void PerfExperiment::WriteIdle(CmdStream& stream, bool flush) const {
    const uint32_t queue = QueueType(stream);
    uint32_t* p = stream.ReserveCommands();
    // On a compute queue the event also carries bit 31.
    p = Event(EventComputeIdle | (queue == ::Platform::EngineTypeCompute ? 1u << 31 : 0u), p);
    if (properties_.hwLevel == 5) {
        const bool plain = queue == 1 || queue == 2;
        CacheActionInfo info = {};
        info.engineType = queue;
        info.extraCacheBits = plain ? 0u : 0x287FC3u;
        // Without flush the cache action is still built, but with no flags. With flush, engine
        // types 1 and 2 ask for 0x0E and no extra cache bits, while others ask for 0x3E and the
        // extra bits set above.
        info.flags = flush ? (plain ? 0x0Eu : 0x3Eu) : 0u;
        info.size = ~uint64_t{0};
        p += packets_.BuildCacheAction(info, p);
    }
    stream.CommitCommands(p);
    stream.MarkContextWritten();
}

void PerfExperiment::ProgramCounters(CmdStream& stream) const {
    // The two counter slots of a DMA instance share one select register, so the value is gathered
    // across the loop. Event 3 in slot 0 writes 0xD; event 5 in slot 1 then writes 0x540D, which
    // repeats the first half because the register is replaced as a whole.
    uint32_t dmaSelect[2] = {};
    for (uint32_t i = 0; i < CounterCount(); ++i) {
        const auto* counter = static_cast<const PerfCounter*>(CounterAt(i));
        uint32_t* p = stream.ReserveCommands();
        if (counter->block == BlockDma) {
            if (counter->instance < 2) {
                uint32_t& value = dmaSelect[counter->instance];
                if (counter->slot == 0) {
                    value |= (counter->eventId & 0xFF) << 2 | 1u;
                } else if (counter->slot == 1) {
                    value |= (counter->eventId & 0xFF) << 12 | 1u << 10;
                }
                p = ByAddress(properties_.dmaSelectRegisters[counter->instance], value, p);
            }
        } else {
            p = counter->WriteSetupCommands(p);
        }
        stream.CommitCommands(p);
    }
    // Programming may have left the index at the last counter's instance, so broadcast is restored
    // once after the loop.
    if ((blockFlags_ & FlagBroadcast) != 0) {
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(WriteBroadcast(p));
    }
}

void PerfExperiment::StartCounters(CmdStream& stream, bool firstStart) const {
    uint32_t* p = stream.ReserveCommands();
    if ((blockFlags_ & FlagRlc) != 0) {
        p = CopyImmediate(KindRegister, properties_.rlcControlRegister, ControlStart, p);
    }
    // The block controls are written on the first start and not on a resume. The RMI control below
    // likewise carries an extra bit 25 on the first start.
    if (firstStart) {
        p = WriteBlockControls(0x01000000u, p);
    }
    if (sqControlValue_ != 0) {
        p = Uconfig(properties_.sqControlRegister, sqControlValue_, p);
    }
    if ((blockFlags_ & BlockBit(BlockRmi)) != 0) {
        p = Uconfig(RegRmiControl, firstStart ? 0x02082255u : 0x00082255u, p);
    }
    p = WriteCounting(stream, true, p);
    // The global control comes last, after the block settings and the counting enable, so counting
    // starts with the setup in place. With no counters it is written as reset.
    p = Uconfig(properties_.globalControlRegister, CounterCount() != 0 ? ControlStart : ControlReset, p);
    stream.CommitCommands(p);
}

void PerfExperiment::StopCounters(CmdStream& stream, bool reset) const {
    // A pause writes 2 while counters exist; a reset, or an experiment without counters, writes 0.
    // The same value goes to the RLC control so the two agree.
    const uint32_t value = CounterCount() != 0 && !reset ? ControlPause : ControlReset;
    uint32_t* p = stream.ReserveCommands();
    p = Uconfig(properties_.globalControlRegister, value, p);
    if ((blockFlags_ & FlagRlc) != 0) {
        p = CopyImmediate(KindRegister, properties_.rlcControlRegister, value, p);
    }
    // A pause keeps the SQ control in its register; a reset clears it, and StartCounters writes it
    // again.
    if (reset && sqControlValue_ != 0) {
        p = Uconfig(properties_.sqControlRegister, 0, p);
    }
    p = WriteBlockControls(reset ? 0x02000000u : 0u, p);
    if ((blockFlags_ & BlockBit(BlockRmi)) != 0) {
        p = Uconfig(RegRmiControl, 0x2A, p);
    }
    // Mirrors StartCounters: the global control is written first and the counting enable last.
    stream.CommitCommands(WriteCounting(stream, false, p));
}

void PerfExperiment::SampleCounters(CmdStream& stream, uint64_t results) const {
    uint32_t* p = stream.ReserveCommands();
    p = Event(EventSampleCounters, p);
    // A compute queue takes no counter events; the copy below keeps its
    // counting on.
    if (QueueType(stream) != ::Platform::EngineTypeCompute) {
        p = Event(EventStopCounters, p);
    }
    p = CopyImmediate(KindLowRegister, RegCounting, 1, p);
    p = Uconfig(properties_.globalControlRegister, ControlSample, p);
    if ((blockFlags_ & FlagRlc) != 0) {
        p = CopyImmediate(KindRegister, properties_.rlcControlRegister, ControlSample, p);
    }
    stream.CommitCommands(p);
    // The copies below read live registers, so the queue is brought to idle between the sample
    // request and the first read.
    WriteIdle(stream, true);
    for (uint32_t i = 0; i < CounterCount(); ++i) {
        p = stream.ReserveCommands();
        // Each counter adds its own offset to results, so the begin and end samples have the same
        // layout at different bases.
        stream.CommitCommands(static_cast<const PerfCounter*>(CounterAt(i))->WriteSampleCommands(results, p));
    }
    if ((blockFlags_ & FlagBroadcast) != 0) {
        p = stream.ReserveCommands();
        stream.CommitCommands(WriteBroadcast(p));
    }
}

void PerfExperiment::IssueBegin(::Platform::CmdStream* base) const {
    CmdStream& stream = *static_cast<CmdStream*>(base);
    const uint64_t results = ResultsAddress();
    const bool flush = (Flags() & 1u) != 0;
    const bool sqEnable = (blockFlags_ & FlagSq) != 0 && properties_.hwLevel == 5;
    // Earlier work is drained first, so it does not run into the experiment. Bit 0 of the flags
    // decides whether caches are flushed too.
    WriteIdle(stream, flush);
    uint32_t* p = stream.ReserveCommands();
    if (sqEnable) {
        p = CopyImmediate(KindRegister, RegSqEnable, 1, p);
    }
    if (properties_.spmControlRegister >= 0) {
        // On level 5 this writes 0x0062C688 | 0x03000000 = 0x0362C688.
        p = ByAddress(static_cast<uint32_t>(properties_.spmControlRegister), spmControlValue_ | SpmControlBegin, p);
    }
    stream.CommitCommands(p);
    if (HasThreadTraces()) {
        // Every trace is set up before the first one is started, and the start event follows once
        // for all of them after broadcast is restored. Engines without a trace are null and
        // skipped.
        for (uint32_t se = 0; se < MaxThreadTraces; ++se) {
            if (const auto* trace = static_cast<const ThreadTrace*>(TraceAt(se))) {
                p = stream.ReserveCommands();
                stream.CommitCommands(trace->WriteSetupCommands(results, p));
            }
        }
        for (uint32_t se = 0; se < MaxThreadTraces; ++se) {
            if (const auto* trace = static_cast<const ThreadTrace*>(TraceAt(se))) {
                p = stream.ReserveCommands();
                stream.CommitCommands(trace->WriteStartCommands(p));
            }
        }
        p = WriteBroadcast(stream.ReserveCommands());
        p = Event(EventStartTrace, p);
        if (QueueType(stream) != ::Platform::EngineTypeCompute) {
            p = Event(EventTraceStartGraphics, p);
        }
        stream.CommitCommands(p);
        WriteIdle(stream, true);
    }
    if (const auto* spm = static_cast<const SpmTrace*>(GetSpmTrace())) {
        spm->WriteSetupCommands(results, stream);
        // The setup may leave the index on one instance; broadcast and an idle wait come before
        // the SQ control and the start commands, which follow in that order.
        stream.CommitCommands(WriteBroadcast(stream.ReserveCommands()));
        WriteIdle(stream, true);
        if (sqControlValue_ != 0) {
            stream.CommitCommands(Uconfig(properties_.sqControlRegister, sqControlValue_, stream.ReserveCommands()));
        }
        spm->WriteStartCommands(stream);
        stream.CommitCommands(Event(EventStartCounters, stream.ReserveCommands()));
    }
    if (CounterCount() != 0) {
        stream.CommitCommands(CopyImmediate(KindLowRegister, RegCounting, 1, stream.ReserveCommands()));
        // The order matters: reset the counters, program their selects, take the begin sample,
        // then start. The reset also clears the SQ control a streaming trace wrote above, and
        // StartCounters puts it back.
        StopCounters(stream, true);
        ProgramCounters(stream);
        SampleCounters(stream, results);
        StartCounters(stream, true);
    }
    // Changed in a const method, hence mutable. It follows the recording of commands, not their
    // execution on the GPU.
    begun_ = true;
}

void PerfExperiment::IssueUpdate(::Platform::CmdStream* base, uint32_t value) const {
    CmdStream& stream = *static_cast<CmdStream*>(base);
    for (uint32_t se = 0; se < MaxThreadTraces; ++se) {
        if (const auto* trace = static_cast<const ThreadTrace*>(TraceAt(se))) {
            stream.CommitCommands(trace->WriteUpdateCommands(value, stream.ReserveCommands()));
        }
    }
    // The update commands of a trace may steer to its engine, so broadcast is restored once at the
    // end, even when there is no trace.
    stream.CommitCommands(WriteBroadcast(stream.ReserveCommands()));
}

void PerfExperiment::IssueEnd(::Platform::CmdStream* base) const {
    CmdStream& stream = *static_cast<CmdStream*>(base);
    const uint64_t results = ResultsAddress();
    WriteIdle(stream, (Flags() & 1u) != 0);
    if (CounterCount() != 0) {
        // The end sample must precede the reset. It goes to EndResultsOffset past the begin
        // sample, leaving both values for each counter.
        SampleCounters(stream, results + EndResultsOffset());
        StopCounters(stream, true);
    }
    if (HasThreadTraces()) {
        // One stop event covers the traces before the loop writes each engine's own stop commands
        // and results.
        stream.CommitCommands(Event(EventStopTrace, stream.ReserveCommands()));
        for (uint32_t se = 0; se < MaxThreadTraces; ++se) {
            if (const auto* trace = static_cast<const ThreadTrace*>(TraceAt(se))) {
                stream.CommitCommands(trace->WriteStopCommands(results, stream.ReserveCommands()));
            }
        }
        stream.CommitCommands(WriteBroadcast(stream.ReserveCommands()));
    }
    if (const auto* spm = static_cast<const SpmTrace*>(GetSpmTrace())) {
        uint32_t* p = stream.ReserveCommands();
        // The sample register is changed on both sides of the sample event, so these writes must
        // stay in this order around it. The stop event follows, and the idle wait comes before the
        // trace's end commands.
        p = Uconfig(RegSpmSample, 0x400, p);
        p = Event(EventSampleCounters, p);
        p = Uconfig(RegSpmSample, 0x22, p);
        stream.CommitCommands(Event(EventStopCounters, p));
        WriteIdle(stream, false);
        if (sqControlValue_ != 0) {
            stream.CommitCommands(Uconfig(properties_.sqControlRegister, 0, stream.ReserveCommands()));
        }
        spm->WriteEndCommands(stream);
    }
    if (properties_.spmControlRegister >= 0) {
        WriteIdle(stream, false);
        // Writes the value without the begin bits, on level 5 back from 0x0362C688 to 0x0062C688.
        // A negative register means there is no such control and nothing is written.
        stream.CommitCommands(ByAddress(static_cast<uint32_t>(properties_.spmControlRegister), spmControlValue_,
                                        stream.ReserveCommands()));
    }
    uint32_t* p = stream.ReserveCommands();
    if ((blockFlags_ & FlagSq) != 0 && properties_.hwLevel == 5) {
        p = CopyImmediate(KindRegister, RegSqEnable, 0, p);
    }
    // Undoes the counting enable set in IssueBegin or SampleCounters, and is written even when the
    // experiment has no counters.
    stream.CommitCommands(CopyImmediate(KindLowRegister, RegCounting, 0, p));
    begun_ = false;
}

void PerfExperiment::PauseCounters(::Platform::CmdStream* stream) const {
    if (begun_ && CounterCount() != 0) {
        // Passing false for reset pauses the counters instead of clearing them, so the selects
        // need no new programming on resume.
        StopCounters(*static_cast<CmdStream*>(stream), false);
    }
}

void PerfExperiment::ResumeCounters(::Platform::CmdStream* stream) const {
    if (begun_ && CounterCount() != 0) {
        StartCounters(*static_cast<CmdStream*>(stream), false);
    }
}

void PerfExperiment::InsertTraceMarker(::Platform::CmdStream* base, uint32_t markerType, uint32_t value) const {
    CmdStream& stream = *static_cast<CmdStream*>(base);
    // Only the lowest bit of markerType counts, so the index stays within the two registers: type
    // 3 picks the second.
    const uint32_t reg = properties_.traceMarkerRegisters[markerType & 1u];
    for (uint32_t se = 0; se < MaxThreadTraces; ++se) {
        if (TraceAt(se) != nullptr) {
            stream.CommitCommands(ByAddress(reg, value, stream.ReserveCommands()));
        }
    }
}

} // namespace Ardo4
