#pragma once
// Base of the performance experiments: global counters sampled at begin and
// end and per-shader-engine thread traces, laid out in one GPU memory when
// the experiment is finalised. The hardware layer makes the counter and
// trace objects and writes the commands.
#include "core/AllocCallbacks.h"
#include "core/Result.h"
#include "core/SpmTrace.h"
#include "core/Vector.h"

#include <cstdint>

namespace Platform {

class CmdStream;

class Device;
class GpuMemory;
class IGpuMemory;

struct PerfExperimentCreateInfo {
    uint32_t optionFlags; // bit i: option i given
    bool option0;
    bool option1;
    uint32_t option2; // shader-stage mask
};

struct PerfCounterInfo {
    uint32_t reserved;
    uint32_t block;
    uint32_t instance;
    uint32_t eventId;
    uint32_t optionFlags; // bits 0-2: which options are given (block 6 only)
    uint32_t options[3];
};

// A global counter the hardware layer made.
class PerfCounter {
public:
    PerfCounter(uint32_t block, uint32_t instance, uint32_t eventId, uint32_t slot, uint32_t dataSize)
        : block(block), instance(instance), eventId(eventId), slot(slot), dataSize(dataSize) {}
    virtual ~PerfCounter() = default;
    uint32_t block;
    uint32_t instance;
    uint32_t eventId;
    uint32_t slot;
    uint32_t dataSize; // 4 or 8
    uint64_t offset = 0;
};

// A thread trace's options: bit i of flags says option i is given.
struct ThreadTraceOptions {
    uint32_t flags;
    uint64_t bufferSize; // 0
    uint32_t tokenMask; // 1
    uint32_t registerMask; // 2
    uint32_t shaderArray; // 3
    uint32_t computeUnit; // 4
    uint32_t value5; // 5
    uint32_t value6; // 6
    uint32_t simdMask; // 7
    uint32_t value8; // 8
    uint32_t value9; // 9
    uint32_t stageFlags; // 10
    uint32_t value11; // 11
    bool flag12; // 12
};

struct ThreadTraceInfo {
    uint32_t type; // only 0 makes a trace
    uint32_t shaderEngine;
    ThreadTraceOptions options;
};

class ThreadTrace {
public:
    explicit ThreadTrace(uint32_t shaderEngine) : shaderEngine(shaderEngine) {}
    virtual ~ThreadTrace() = default;
    virtual uint32_t ComputeUnit() const = 0;
    virtual uint64_t InfoAlignment() const = 0;
    virtual uint64_t DataAlignment() const = 0;
    uint32_t shaderEngine;
    uint64_t infoOffset = 0;
    uint64_t infoSize = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
};

struct PerfCounterLayoutEntry {
    uint32_t block;
    uint32_t instance;
    uint32_t slot;
    uint32_t eventId;
    uint32_t dataType; // 0 32-bit, 1 64-bit
    uint64_t beginOffset;
    uint64_t endOffset;
};

struct ThreadTraceLayoutEntry {
    uint32_t shaderEngine;
    uint32_t computeUnit;
    uint64_t infoOffset;
    uint64_t infoSize;
    uint64_t dataOffset;
    uint64_t dataSize;
};

struct PerfMemoryRequirements {
    uint64_t size;
    uint64_t alignment;
    uint32_t heapCount;
    uint32_t heaps[2];
};

class PerfExperiment;

// The experiment as the API core and the debug layers see it, placed in
// caller memory by IDevice::CreatePerfExperiment. The client-data word
// belongs to the layer above.
class IPerfExperiment {
public:
    virtual void Destroy() = 0;
    virtual Result GetGpuMemoryRequirements(PerfMemoryRequirements* out) const = 0;
    virtual Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) = 0;
    virtual Result AddCounter(const PerfCounterInfo& info) = 0;
    // count: in, the room of entries; out, the entries written (or, asked
    // with 0, how many there are).
    virtual Result GetGlobalCounterLayout(uint32_t* count, PerfCounterLayoutEntry* entries) const = 0;
    virtual Result AddThreadTrace(const ThreadTraceInfo& info) = 0;
    virtual Result GetThreadTraceLayout(uint32_t* count, ThreadTraceLayoutEntry* entries) const = 0;
    // The streaming trace's ring and one entry per streamed event, with the
    // counts of the other layouts: a count too small, or an experiment not
    // finalised, gives -9 for a non-zero count and the number of entries for
    // 0. Without a streaming trace there are no entries and the ring is
    // empty.
    virtual Result GetSpmTraceLayout(SpmTraceLayout* layout, uint32_t* count, SpmCounterLayoutEntry* entries) const = 0;
    // Makes the streaming trace and groups the requested events onto
    // streaming counters: each event goes to the first sub-unit of its block
    // instance whose counter has a free slot. When an event finds none, the
    // counters made for the trace are released and the trace keeps none. A
    // second streaming trace is refused with -2.
    virtual Result AddSpmTrace(const SpmTraceInfo& info) = 0;
    virtual Result Finalize() = 0;
    // The experiment below every debug layer, which command buffers record.
    virtual PerfExperiment* BasePerfExperiment() = 0;
    virtual ~IPerfExperiment() = default;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

class PerfExperiment : public IPerfExperiment {
public:
    static constexpr uint32_t MaxThreadTraces = 4;

    PerfExperiment(Device* device, const PerfExperimentCreateInfo& info);

    void Destroy() override { this->~PerfExperiment(); }
    ~PerfExperiment() override;
    Result GetGpuMemoryRequirements(PerfMemoryRequirements* out) const override;
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override;
    Result AddCounter(const PerfCounterInfo& info) override;
    Result GetGlobalCounterLayout(uint32_t* count, PerfCounterLayoutEntry* entries) const override;
    Result AddThreadTrace(const ThreadTraceInfo& info) override;
    Result GetThreadTraceLayout(uint32_t* count, ThreadTraceLayoutEntry* entries) const override;
    Result GetSpmTraceLayout(SpmTraceLayout* layout, uint32_t* count, SpmCounterLayoutEntry* entries) const override;
    Result AddSpmTrace(const SpmTraceInfo& info) override;
    Result Finalize() override;
    PerfExperiment* BasePerfExperiment() override { return this; }

    // The hardware layer's command writers: begin sampling, an update with
    // a value, end sampling, each into the given stream.
    virtual void IssueBegin(CmdStream* stream) const = 0;
    virtual void IssueUpdate(CmdStream* stream, uint32_t value) const = 0;
    virtual void IssueEnd(CmdStream* stream) const = 0;
    // Around internal work that saves and restores a command buffer's state
    // the hardware layer may hold its counters; by default nothing.
    virtual void PauseCounters(CmdStream* stream) const { (void)stream; }
    virtual void ResumeCounters(CmdStream* stream) const { (void)stream; }

    // The hardware layer's objects, allocated through the device's
    // callbacks (null when they cannot be had).
    virtual PerfCounter* CreateCounter(const PerfCounterInfo& info) = 0;
    virtual ThreadTrace* CreateThreadTrace(const ThreadTraceInfo& info) = 0;
    virtual SpmTrace* CreateSpmTrace() = 0;
    virtual SpmCounter* CreateSpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit) = 0;
    // Told of each streaming counter made, with whether it needs an index.
    virtual void NoteSpmBlock(uint32_t block, bool needsIndex) = 0;
    virtual uint32_t GetBlockSubUnitCount(uint32_t block) const = 0;

    bool IsFinalized() const { return (flags_ & FlagFinalized) != 0; }
    uint64_t TotalSize() const { return totalSize_; }
    uint64_t EndResultsOffset() const { return endOffset_; }
    uint32_t ShaderStageMask() const { return stageMask_; }
    uint32_t Flags() const { return flags_; }
    const SpmTrace* GetSpmTrace() const { return spmTrace_; }

    static constexpr uint32_t FlagFinalized = 1u << 2;

protected:
    uint32_t CounterCount() const { return counters_.Size(); }
    PerfCounter* CounterAt(uint32_t i) const { return counters_[i]; }
    ThreadTrace* TraceAt(uint32_t shaderEngine) const { return traces_[shaderEngine]; }
    bool HasThreadTraces() const { return TraceCount() != 0; }
    // The GPU address of the bound results (0 while none is bound).
    uint64_t ResultsAddress() const;
    Device* GetDevice() const { return device_; }
    const AllocCallbacks* Callbacks() const { return callbacks_; }

private:
    bool AnswersCountOnly(uint32_t n, uint32_t* count, Result* result) const;
    uint32_t TraceCount() const;
    Result GroupSpmCounters(const SpmTraceInfo& info, Vector<SpmCounter*, 8>* made);

    PerfExperimentCreateInfo info_;
    Device* device_;
    const AllocCallbacks* callbacks_;
    GpuMemory* memory_ = nullptr;
    uint64_t memoryOffset_ = 0;
    uint64_t beginOffset_ = 0;
    uint64_t endOffset_ = 0;
    uint64_t totalSize_ = 0;
    Vector<PerfCounter*, 16> counters_;
    ThreadTrace* traces_[MaxThreadTraces] = {};
    SpmTrace* spmTrace_ = nullptr;
    uint32_t flags_ = 0;
    uint32_t stageMask_ = 127;
};

} // namespace Platform
