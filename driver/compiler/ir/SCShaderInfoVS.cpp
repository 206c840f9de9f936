#include "SCShaderInfoVS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

namespace sc {

SCShaderInfoVS::SCShaderInfoVS(MachineSession& compiler, uint32_t stage, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, stage, descriptor) {
    // A merged domain shader that does not feed a geometry shader has no
    // record of its own to count into.
    if (MergedStages() && stage == 5 && !EsWord()) return;
    AttachStatistics(HardwareStageRecord(MergedStages()));
}

SCStageDescriptor* SCShaderInfoVS::GetMergedPartnerInput() const {
    if (!ir::Target(*owner).HasMergedStages()) return nullptr;
    if (HwStageWord() == 0) return stageDescriptors[4];
    return HwStageWord() == 2 ? stageDescriptors[2] : nullptr;
}

bool SCShaderInfoVS::IsVertexStageOfOtherType() const {
    if (Stage() == 0) return !EsWord() && HwStageWord() != Stage();
    return Stage() == 5 && !EsWord();
}

bool SCShaderInfoVS::UsesNewestTargetStagePath() const {
    return ir::Target(*owner).IsNewestStagePath() && (Stage() == 0 || Stage() == 2 || Stage() == 5) &&
           (descriptor->newestPathWord != 0 || HwStageWord() == 7);
}

bool SCShaderInfoVS::UsesExplicitParamSlots() const {
    return (descriptor->flags & SCStageDescriptor::ExplicitParamSlots) != 0 &&
           ir::Target(*owner).UsesExplicitParamSlots();
}

uint32_t SCShaderInfoVS::NewestTargetStageParamC() const {
    return ir::Target(*owner).IsNewestStagePath() ? descriptor->newestGate : 0;
}

int SCShaderInfoVS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    FillIoMappings(record);
    return 0;
}

void SCShaderInfoVS::FillIoMappings(ShaderOutput* record) {
    // A local shader's outputs go to the hull stage through memory, not
    // through parameter exports.
    if (IsVertexStageOfType0()) return;
    WriteOutputMappings(record);
}

} // namespace sc
