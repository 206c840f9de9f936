/*
 * Copies a hull stage's control point counts and tessellation settings from its declarations into
 * the shader info, and does nothing when there is no info.
 */
#include "HullStageRecord.h"

#include "frontend/StageDeclarations.h"
#include "ir/SCShaderInfoHS.h"

#include <algorithm>

namespace sc {

void RecordHullStage(SCShaderInfoHS* info, const StageDeclarations& declarations, uint32_t threadsPerPatch) {
    if (!info) return;
    info->numInputCP = declarations.inputControlPoints;
    info->numOutputCP = declarations.outputControlPoints;
    // A count of 0 is recorded as 1.
    info->numThreadsPerPatch = std::max<uint32_t>(threadsPerPatch, 1);
    info->tessDomain = declarations.tessDomain;
    info->tessPartitioning = declarations.tessPartitioning;
    info->tessOutputPrimitive = declarations.tessOutputPrimitive;
    info->maxTessFactor = declarations.maxTessFactor;
}

} // namespace sc
