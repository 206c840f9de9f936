#pragma once
// The GS hardware stage's register images: the geometry (or, with vertex
// work on the GS stage, the vertex) program with its copy shader on the VS
// stage, the blocks finished at bind, and the stage's context registers.
#include "core/CodeObjectReader.h"
#include "core/Result.h"
#include "newest/StageImagePs.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

struct GsStageSetup {
    uint32_t hwLevel;
    bool extraShaderRegister; // the device flag 0x10000
    bool noCopyShader; // 0xA2D5 bit 13: vertex work on the GS stage
    bool gsOnChip; // the pipeline's flag-word bit 11
    uint16_t gsReg1000000A;
    uint16_t vsReg1000000A;
    bool bit24Setting; // "#4156712597"
    uint32_t copyWaveSetting; // "#500094222"
    uint32_t noCopyWaveSetting; // "#25680884"
    uint32_t cuMaskSetting; // "#1209868797"
};

class StageImageGs {
public:
    static constexpr uint32_t ContextDwords = 42;

    // -89 when a register or entry point the stage needs is missing.
    Platform::Result Init(Platform::CodeObjectReader* reader, uint64_t codeAddress, uint64_t dataAddress,
                          const GsStageSetup& setup);
    // GS limits, then the copy shader's (its wave field is written 0).
    uint32_t* WriteCommands(CmdStream* stream, const DynamicLimits& gs, const DynamicLimits& copy,
                            uint32_t* space) const;

    const uint32_t* ContextPart() const { return context_; }
    uint32_t A2acValue() const { return context_[12]; }
    uint64_t GsCodeAddress() const { return gsCodeAddress_; }
    uint64_t GsCodeSize() const { return gsCodeSize_; }
    uint64_t CopyCodeAddress() const { return copyCodeAddress_; }
    uint64_t CopyCodeSize() const { return copyCodeSize_; }
    uint32_t ShaderDwords() const { return imageDwords_; }

private:
    GsStageSetup setup_ = {};
    uint32_t image_[24] = {};
    uint32_t imageDwords_ = 0;
    uint32_t extra_[3] = {};
    uint32_t extraDwords_ = 0;
    uint32_t dynamic2C87_ = 0;
    uint32_t value2C81_ = 0;
    uint32_t dynamic2C46_ = 0;
    uint32_t value2C80_ = 0;
    uint32_t context_[ContextDwords] = {};
    uint64_t gsCodeAddress_ = 0;
    uint64_t gsCodeSize_ = 0;
    uint64_t copyCodeAddress_ = 0;
    uint64_t copyCodeSize_ = 0;
};

} // namespace Ardo4
