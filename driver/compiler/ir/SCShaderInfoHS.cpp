#include "SCShaderInfoHS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

namespace sc {

SCShaderInfoHS::SCShaderInfoHS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, 4, descriptor) {
    AttachStatistics(MergedStages() ? 13 : 10);
}

SCStageDescriptor* SCShaderInfoHS::GetMergedPartnerInput() const {
    return ir::Target(*owner).HasMergedStages() ? stageDescriptors[0] : nullptr;
}

int SCShaderInfoHS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    record->numInputCP = numInputCP;
    return 0;
}

} // namespace sc
