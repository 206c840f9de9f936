#include "SCShaderInfoCS.h"

#include "MachineSession.h"

namespace sc {

SCShaderInfoCS::SCShaderInfoCS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, compiler.CurrentStage(), descriptor) {
    AttachStatistics(9);
}

uint32_t SCShaderInfoCS::GroupThreadCount() const {
    return numThreadX * (numThreadY ? numThreadY : 1) * (numThreadZ ? numThreadZ : 1);
}

int SCShaderInfoCS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    record->NumGDSBytes = gdsBytes;
    record->NumThreadX = numThreadX;
    record->NumThreadY = numThreadY;
    record->NumThreadZ = numThreadZ;
    return 0;
}

} // namespace sc
