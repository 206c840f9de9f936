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

} // namespace sc
