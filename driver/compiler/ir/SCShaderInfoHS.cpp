/*
 * Fills the hull stage's part of the output record: the program resource word, the control point
 * and patch counts, and the tessellation settings. The base class fills the record first, and a
 * failure there ends the fill. Where stages are merged, the vertex half also writes into the
 * resource word, so the old word is read before it is replaced.
 */
#include "SCShaderInfoHS.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

SCShaderInfoHS::SCShaderInfoHS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, 4, descriptor) {
    AttachStatistics(MergedStages() ? 13 : 10);
}

// Index 0 holds the vertex stage's descriptor, the counterpart of the index 4 a local vertex stage
// asks for.
SCStageDescriptor* SCShaderInfoHS::GetMergedPartnerInput() const {
    return ir::Target(*owner).HasMergedStages() ? stageDescriptors[0] : nullptr;
}

int SCShaderInfoHS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    MachineSession& c = *owner;
    const SCTargetInfo& target = ir::Target(c);
    const bool merged = target.HasMergedStages() && merging != 0;
    const ShaderInput* input = c.CurrentInput();
    // Either bit of the mask is enough; a missing input or parameter block counts as clear.
    const bool stageFlags = input != nullptr && input->params != nullptr && (input->params->flags & 0x1008u) != 0;
    const SCCFG* cfg = ir::CurrentCFG(c);
    const bool graphFlag = cfg != nullptr && cfg->flagWord.test(4);
    // The data-share size the merged program's first half put in the word
    // stays.
    const uint32_t kept = target.HasMergedStages() ? record->SPI_SHADER_PGM_RSRC2_HS &
                                                         SCTargetInfo::LdsSizeMask(target.HsLdsSizeShift(), false)
                                                   : 0u;
    // The assignment replaces the whole word, so of its old content only the bits saved in kept
    // survive.
    record->SPI_SHADER_PGM_RSRC2_HS = target.PackProgramWordSimple(record->ScratchSize != 0, userSgprCount,
                                                                   merged || stageFlags, merged || graphFlag) |
                                      kept;
    record->numInputCP = numInputCP;
    record->numOutputCP = numOutputCP;
    record->numPatchConst = numPatchConst;
    record->cpStride = cpStride;
    record->numThreadsPerPatch = numThreadsPerPatch;
    // Bytes of tessellation factors per patch for the domains 0-2.
    static const uint32_t kFactorStrides[3] = {8, 16, 24};
    // Domain 1 gives 16 bytes; a domain of 3 or more gives 0 instead of reading past the table.
    record->tessFactorStride = tessDomain < 3 ? kFactorStrides[tessDomain] : 0;
    record->tessDomain = tessDomain;
    for (int i = 0; i < 3; ++i) record->hsWords[i] = hsWords[i];
    record->hsLast = hsLast;
    record->tessPartitioning = tessPartitioning;
    record->tessOutputPrimitive = tessOutputPrimitive;
    record->maxTessFactor = maxTessFactor;
    return 0;
}

} // namespace sc
