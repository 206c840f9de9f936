#include "SCShaderInfoGS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

namespace sc {

SCShaderInfoGS::SCShaderInfoGS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfoVS(compiler, 2, descriptor) {
    AttachStatistics(MergedStages() ? 14 : 8);
}

SCStageDescriptor* SCShaderInfoGS::GetMergedPartnerInput() const {
    if (!ir::Target(*owner).HasMergedStages() || HwStageWord() != 2) return nullptr;
    return stageDescriptors[0] ? stageDescriptors[0] : stageDescriptors[5];
}

void SCShaderInfoGS::FillIoMappings(ShaderOutput* record) { WriteOutputMappings(record); }

void SCShaderInfoGS::NoteRingOutput(uint32_t reg, uint32_t kind, uint64_t mask) {
    if (reg >= 32) return;
    for (uint32_t c = 0; c < 4; ++c)
        if (((mask >> (8 * c)) & 0xFFu) == 'w') ringChannels[reg] |= static_cast<uint8_t>(1u << c);
    ringKinds[reg] = static_cast<uint8_t>(kind);
}

int SCShaderInfoGS::FillStageOutput(ShaderOutput* record) { return SCShaderInfoVS::FillStageOutput(record); }

} // namespace sc
