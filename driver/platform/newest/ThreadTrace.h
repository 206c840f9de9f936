#pragma once
// The newest generation's thread trace of one shader engine: its options
// checked and turned into register values, and the register writes that
// set it up, start it, change its token mask and stop it.
#include "core/PerfExperiment.h"
#include "core/Result.h"

#include <cstdint>

namespace Ardo4 {

// What the device's performance tables say about the trace's engine.
struct ThreadTraceLimits {
    uint32_t shaderArraysPerEngine;
    uint32_t computeUnitCount;
    uint32_t activeCuMask; // of the trace's shader engine
    uint32_t reservedCuMask;
    uint32_t indexRegister;
};

class ThreadTrace final : public ::Platform::ThreadTrace {
public:
    static constexpr uint64_t DefaultBufferSize = 0x100000;
    static constexpr uint64_t MaxBufferSize = 0x8000000;
    static constexpr uint32_t DefaultMode = 0x2049249;
    static constexpr uint32_t InfoBytes = 12;

    // -9 for the first option, in the order of their bits, that the engine
    // cannot take.
    static ::Platform::Result Validate(const ::Platform::ThreadTraceInfo& info, const ThreadTraceLimits& limits);
    // The info must have validated.
    ThreadTrace(const ::Platform::ThreadTraceInfo& info, const ThreadTraceLimits& limits);

    uint32_t ComputeUnit() const override { return mask_ & 0x1F; }
    uint64_t InfoAlignment() const override { return 4; }
    uint64_t DataAlignment() const override { return 4096; }

    // Each writes its packets at p and answers the new end; results is the
    // experiment's bound memory address.
    uint32_t* WriteSetupCommands(uint64_t results, uint32_t* p) const;
    uint32_t* WriteStartCommands(uint32_t* p) const;
    uint32_t* WriteUpdateCommands(uint32_t tokenMask, uint32_t* p) const;
    uint32_t* WriteStopCommands(uint64_t results, uint32_t* p) const;

    uint32_t BufferSizeValue() const { return bufferSizeValue_; }
    uint32_t ModeValue() const { return mode_; }
    uint32_t MaskValue() const { return mask_; }
    uint16_t TokenMask() const { return tokenMask_; }
    uint16_t RegisterMask() const { return registerMask_; }

private:
    uint32_t* WriteIndex(uint32_t* p) const;

    ThreadTraceLimits limits_;
    uint32_t bufferSizeValue_;
    uint32_t mode_ = DefaultMode;
    uint32_t mask_;
    uint16_t tokenMask_ = 0xFFFF;
    uint16_t registerMask_ = 0x00FF;
    uint16_t value5_ = 0xFFFF;
    uint16_t value6_ = 0xFFFF;
};

} // namespace Ardo4
