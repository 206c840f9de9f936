#pragma once
#include "core/CodeObjectReader.h"
#include "core/Result.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

// What the hardware device decides for a pipeline's stage images.
struct StageDeviceInfo {
    bool extraShaderRegister; // each stage writes one more shader register
    uint32_t pixelCuMask; // 0: all compute units
    uint8_t pixelWaveSetting; // 0 sets bit 24 of the pixel stage's third program register
    uint32_t sampleValueA;
    uint32_t sampleValueB;
    uint32_t sampleValue2;
    uint8_t clearPixelBit21; // clears bit 21 of the read-modify-write of 0xA313
};

// Where the pipeline's code and data landed, and its performance-data
// register record.
struct StageUpload {
    uint64_t codeGpuAddress;
    uint64_t dataGpuAddress;
    uint32_t perfDataRegister; // 0: none
    uint32_t perfDataValue;
    bool useSampleValueB;
};

// Limits the command buffer derives at bind time: wave limit (6 bits) and
// compute-unit mask (16 bits, 0 keeps the pipeline's).
struct DynamicLimits {
    uint32_t waveLimit;
    uint32_t cuMask;
};

// The pixel stage's prebuilt register packets: a shader part written on
// every bind, its compute-unit limit register, and a context part.
class StageImagePs {
public:
    static constexpr uint32_t MaxInterpolants = 32;

    // Fixed headers and offsets.
    void BuildHeaders(const StageDeviceInfo& device);
    // Values from the code object; -89 when a register the stage needs is
    // not in its notes or its entry point is missing.
    Platform::Result Init(Platform::CodeObjectReader* reader, const StageUpload& upload, const StageDeviceInfo& device);
    // Shader part, limits applied to the CU register, and the
    // performance-data register; answers the end of what it wrote.
    uint32_t* WriteCommands(CmdStream* stream, uint32_t* space, const DynamicLimits& limits) const;
    uint32_t* WriteContextCommands(uint32_t* space) const;

    const uint32_t* ShaderPart() const { return shader_; }
    uint32_t ShaderDwords() const { return shaderDwords_; }
    const uint32_t* ContextPart() const { return context_; }
    uint32_t ContextDwords() const { return contextDwords_; }
    // The context part as the pipeline's context hash takes it.
    static constexpr uint32_t ContextHashBytes = 256;
    // The most dwords the context part holds.
    static constexpr uint32_t ContextCapacity = 64;
    uint64_t CodeAddress() const { return codeAddress_; }
    uint64_t CodeSize() const { return codeSize_; }
    uint64_t DisassemblySize() const { return disasmSize_; }

private:
    uint32_t shader_[12] = {};
    uint32_t shaderDwords_ = 0;
    uint32_t cu_[3] = {};
    uint32_t context_[ContextCapacity] = {};
    uint32_t contextDwords_ = 0;
    uint32_t perfRegister_ = 0;
    uint32_t perfValue_ = 0;
    uint64_t codeAddress_ = 0;
    uint64_t codeSize_ = 0;
    uint64_t disasmSize_ = 0;
};

} // namespace Ardo4
