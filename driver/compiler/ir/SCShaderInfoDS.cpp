#include "SCShaderInfoDS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

SCStageDescriptor* SCShaderInfoDS::GetMergedPartnerInput() const
{
    return ir::Target(*owner).HasMergedStages() && HwStageWord() == 2 ? stageDescriptors[2] : nullptr;
}
