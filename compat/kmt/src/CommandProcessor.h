#pragma once
// The simulated GPU's command processor: it runs the memory packets of a
// submitted IB (data transfers, fills, data writes, end-of-pipe releases of
// data or the GPU clock, data copies from the clock or of immediate data,
// memory atomics, the sample writes of queries and the sums of occlusion
// slots), counts the draws and dispatches it passes (GpuCounters), follows
// calls and chains into other buffers, and passes every other packet by. Work runs at once, so every
// release lands as it is reached. Games and the driver's tests see the
// results as memory that changed, as on a GPU.
#include "GpuCounters.h"

#include <cstdint>
#include <functional>

namespace kmt {

// Host memory of bytes bytes at a GPU address, or null when they do not all
// lie in one allocation.
using GpuReach = std::function<uint8_t*(uint64_t address, uint64_t bytes)>;

class CommandProcessor {
public:
    // A loop of chains never ends the submission: past this many buffers the
    // processor stops, as a hang detector would.
    static constexpr uint32_t BufferLimit = 4096;
    static constexpr uint32_t CallDepthLimit = 8;
    // Records one indirect multi-draw reads at most, whatever its count.
    static constexpr uint32_t IndirectRecordLimit = 4096;

    // Counts go to counters, the context's, which outlive the processor;
    // without them the processor keeps counts of its own run.
    explicit CommandProcessor(GpuReach reach, GpuCounters* counters = nullptr)
        : reach_(std::move(reach)), counters_(counters != nullptr ? counters : &own_) {}
    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    // Runs the IB of bytes bytes at address.
    void Run(uint64_t address, uint64_t bytes);
    // Memory packets carried out, and those whose memory was not all mapped
    // (skipped: the simulated GPU does not fault).
    uint32_t Executed() const { return executed_; }
    uint32_t Skipped() const { return skipped_; }
    // The GPU clock: nanoseconds of the host's steady clock, never the same
    // twice and never going back.
    static uint64_t GpuClock();

private:
    void RunBuffer(uint64_t address, uint32_t dwords, uint32_t depth);
    void Transfer(const uint32_t* packet);
    void WriteData(const uint32_t* packet, uint32_t length);
    void Release(const uint32_t* packet);
    void CopyData(const uint32_t* packet);
    void Atomic(const uint32_t* packet);
    void Event(const uint32_t* packet, uint32_t length);
    // Adds the occlusion counts of a query slot to a 64-bit destination.
    void AddOcclusionCounts(const uint32_t* packet);
    void SetRegisters(const uint32_t* packet, uint32_t length, uint32_t space);
    void Draw(const uint32_t* packet, uint32_t opcode, uint32_t length);
    void Dispatch(const uint32_t* packet, uint32_t opcode);
    // Writes bytes (4 or 8) of value at a GPU address.
    void Store(uint64_t address, uint64_t value, uint32_t bytes);

    GpuReach reach_;
    GpuCounters own_;
    GpuCounters* counters_;
    uint32_t buffers_ = 0;
    uint32_t executed_ = 0;
    uint32_t skipped_ = 0;
};

} // namespace kmt
