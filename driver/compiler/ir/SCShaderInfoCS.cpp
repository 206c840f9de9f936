/*
 * Holds a compute stage's work-group shape and writes it, with the packed program word, into the
 * result record after the base class has filled the common part.
 */
#include "SCShaderInfoCS.h"

#include "IRContext.h"
#include "MachineSession.h"
#include "SCTargetInfo.h"

namespace sc {

SCShaderInfoCS::SCShaderInfoCS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, compiler.CurrentStage(), descriptor) {
    AttachStatistics(9);
}

uint32_t SCShaderInfoCS::GroupThreadCount() const {
    // A zero Y or Z counts as 1, so 8, 0, 0 gives 8, but a zero X makes the product 0.
    return numThreadX * (numThreadY ? numThreadY : 1) * (numThreadZ ? numThreadZ : 1);
}

int SCShaderInfoCS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    MachineSession& c = *owner;
    const uint32_t granule = 1u << ir::Target(c).LdsGranuleShift();
    SCTargetInfo::ComputeProgramWord word;
    word.groupIdX = tgidXEnable != 0;
    word.groupIdY = tgidYEnable != 0;
    word.groupIdZ = tgidZEnable != 0;
    word.threadIdComponents = tidigCompCnt;
    word.scratch = record->ScratchSize != 0;
    word.userDataCount = userSgprCount;
    // Rounds up to whole granules: if a granule were 512 bytes, 513 bytes would take 2 and 0 bytes
    // none.
    word.granules = (ldsBytes + granule - 1) / granule;
    // More local data than the field can say is an error, never a smaller
    // allocation.
    if (word.granules > 0x1FFu) ir::RaiseError(c, CompileSession::kErrorGeneric);
    record->COMPUTE_PGM_RSRC2 = SCTargetInfo::PackProgramWordCompute(word);
    record->NumGDSBytes = gdsBytes;
    record->NumThreadX = numThreadX;
    record->NumThreadY = numThreadY;
    record->NumThreadZ = numThreadZ;
    return 0;
}

} // namespace sc
