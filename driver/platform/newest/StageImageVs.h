#pragma once
// The VS hardware stage's register images (the API vertex shader without
// tessellation or geometry): program and table, the dynamic compute-unit
// register finished at bind, and the stage's three context registers.
#include "core/CodeObjectReader.h"
#include "core/Result.h"
#include "newest/StageImagePs.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

// What the device and the pipeline decide for the stage.
struct VsStageSetup {
    bool extraShaderRegister; // the device writes 0x2C45 too
    bool programBit26; // a device setting: bit 26 of 0x2C4A
    bool limited; // the pipeline has a default limit: bit 1 of the mask is cleared
    uint32_t cuMaskSetting; // the device's vertex compute-unit mask
};

class StageImageVs {
public:
    static constexpr uint32_t ContextDwords = 9;

    // -89 when a register or the entry point the stage needs is missing, or
    // the program lies past the 48 address bits its registers hold.
    Platform::Result Init(Platform::CodeObjectReader* reader, uint64_t codeAddress, uint64_t dataAddress,
                          const VsStageSetup& setup);
    // Waves go into bits 16-21, the mask ANDs bits 0-15.
    uint32_t* WriteCommands(CmdStream* stream, const DynamicLimits& limits, uint32_t* space) const;

    const uint32_t* ContextPart() const { return context_; }
    uint64_t CodeAddress() const { return codeAddress_; }
    uint64_t CodeSize() const { return codeSize_; }
    uint64_t DisassemblySize() const { return disassemblySize_; }

private:
    uint32_t image_[12] = {}; // with the extra register of the device flag
    uint32_t imageDwords_ = 0;
    uint32_t dynamic_ = 0;
    uint32_t context_[ContextDwords] = {};
    uint64_t codeAddress_ = 0;
    uint64_t codeSize_ = 0;
    uint64_t disassemblySize_ = 0;
};

} // namespace Ardo4
