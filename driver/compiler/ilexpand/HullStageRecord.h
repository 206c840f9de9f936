#pragma once

#include <cstdint>

namespace sc {

class SCShaderInfoHS;
struct StageDeclarations;

// What a hull stage's record keeps of its declarations: the control points
// on either side, the threads of a patch (at least one) and the
// tessellation. Both paths record the stage through this.
void RecordHullStage(SCShaderInfoHS* info, const StageDeclarations& declarations, uint32_t threadsPerPatch);

} // namespace sc
