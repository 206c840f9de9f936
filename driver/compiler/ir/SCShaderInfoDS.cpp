/*
 * Gives a domain stage running as ES on merged targets its geometry partner's descriptor.
 */
#include "SCShaderInfoDS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

namespace sc {

SCStageDescriptor* SCShaderInfoDS::GetMergedPartnerInput() const {
    return ir::Target(*owner).HasMergedStages() && HwStageWord() == 2 ? stageDescriptors[2] : nullptr;
}

} // namespace sc
