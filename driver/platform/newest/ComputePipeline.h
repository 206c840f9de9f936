#pragma once
// The newest generation's compute pipeline: the compute registers of its
// code object as one prebuilt image, the limits register finished at bind,
// the thread-group size and the compute user-data layout.
#include "core/ComputePipeline.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/GfxIpDevice.h"

#include <cstdint>

namespace GfxIp {
class RingSizeRecord;
}

namespace Ardo4 {

class CmdStream;
struct Settings;

// Which SH register receives which user-data entry of a compute shader.
struct ComputeUserDataLayout {
    uint16_t regs[16];
    uint16_t spillTableReg;
    uint64_t hash;
    uint16_t entry76;
    uint16_t reg10000006;
    uint16_t spillThreshold;
    uint16_t userDataLimit;

    // Registers 0x2E40-0x2E4F of the register map and the metadata entries.
    static void Build(::Platform::CodeObjectReader* reader, ComputeUserDataLayout* layout);
};

// The device facts and settings a compute pipeline is built with.
struct ComputePipelineSetup {
    uint32_t hwLevel;
    uint32_t cuPerShaderArray;
    uint32_t shaderArraysPerEngine;
    bool extraRegister; // the chip has 0x2E2A
    bool trapHandler;
    uint32_t ldsLimitSetting; // "#2815557665"
    uint32_t waveGroupOverride; // "#3026220909": 1 sets bit 22 of 0x2E15, 2 clears it
    GfxIp::RingSizeRecord* ringSizes; // null: offers go nowhere

    static ComputePipelineSetup Of(GfxIp::Device* device);
};

// What a bind finishes: waves per compute unit (0 no limit), the
// thread-group limit and the LDS bytes per thread group.
struct ComputeDynamicInfo {
    uint32_t maxWaves;
    uint32_t threadGroupLimit;
    uint32_t ldsBytes;
};

class ComputePipeline final : public ::Platform::ComputePipeline, public GfxIp::InternalPipeline {
public:
    static constexpr uint32_t ShImageCapacity = 19;
    // Where values sit in the image: thread-group size, program address,
    // resource registers, internal table.
    static constexpr uint32_t ProgramLowIndex = 7;
    static constexpr uint32_t Rsrc2Index = 12;

    ComputePipeline(::Platform::Device* device, const ComputePipelineSetup& setup, uint32_t flags);

    ::Platform::Result GetShaderStats(uint32_t apiStage, ::Platform::ShaderStats* stats) override;
    uint32_t* WriteCommands(CmdStream& stream, const ComputeDynamicInfo& dynamicInfo, uint32_t* space) const;
    void ThreadsPerGroup(uint32_t* x, uint32_t* y, uint32_t* z) const override {
        *x = threadGroupSize_[0];
        *y = threadGroupSize_[1];
        *z = threadGroupSize_[2];
    }

    const uint32_t* ShImage() const { return shImage_; }
    uint32_t ShImageDwords() const { return shImageDwords_; }
    uint32_t LimitsValue() const { return limitsPacket_[2]; }
    const uint32_t* ThreadGroupSize() const { return threadGroupSize_; }
    uint64_t CodeSize() const { return codeSize_; }
    uint64_t CodeAddress() const {
        return uint64_t{shImage_[ProgramLowIndex + 1]} << 40 | uint64_t{shImage_[ProgramLowIndex]} << 8;
    }
    uint32_t Rsrc2() const { return shImage_[Rsrc2Index]; }
    const ComputeUserDataLayout& UserData() const { return userData_; }

protected:
    // -89 for a code object without a register the image needs or whose code
    // lies where the program address cannot reach.
    ::Platform::Result InitHardwareState(const ::Platform::ComputePipelineCreateInfo& createInfo,
                                         ::Platform::CodeObjectReader* reader) override;

private:
    ComputePipelineSetup setup_;
    uint32_t threadGroupSize_[3] = {};
    uint64_t codeSize_ = 0;
    uint32_t shImage_[ShImageCapacity] = {};
    uint32_t shImageDwords_ = 0;
    uint32_t limitsPacket_[3] = {};
    ComputeUserDataLayout userData_ = {};
};

} // namespace Ardo4
