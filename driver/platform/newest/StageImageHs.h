#pragma once
// The HS hardware stage's register images (it runs the API vertex and hull
// shaders with tessellation): program, table, the dynamic register finished
// at bind and the stage's two context registers.
#include "core/CodeObjectReader.h"
#include "core/Result.h"
#include "newest/StageImagePs.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

class StageImageHs {
public:
    static constexpr uint32_t ContextDwords = 4;

    // -89 when a register or entry point the stage needs is missing.
    Platform::Result Init(Platform::CodeObjectReader* reader, uint64_t codeAddress, uint64_t dataAddress,
                          bool extraShaderRegister);
    // Waves go into bits 0-5, the mask ANDs bits 16-31.
    uint32_t* WriteCommands(CmdStream* stream, const DynamicLimits& limits, uint32_t* space) const;

    const uint32_t* ContextPart() const { return context_; }
    uint64_t CodeAddress() const { return codeAddress_; }
    uint64_t CodeSize() const { return codeSize_; }

private:
    uint32_t image_[14] = {}; // with the extra register of the device flag
    uint32_t imageDwords_ = 0;
    uint32_t dynamic_ = 0;
    uint32_t context_[ContextDwords] = {};
    uint64_t codeAddress_ = 0;
    uint64_t codeSize_ = 0;
};

} // namespace Ardo4
