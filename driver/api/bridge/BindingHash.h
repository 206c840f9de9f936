#pragma once
// What one shader binding contributes to a pipeline hash: the shader's
// hash, its descriptor slots at every nesting depth and its link-time
// constants with their data.
#include "api/bridge/CompileInputs.h"

#include <cstdint>

namespace Platform {
class MetroHash128;
}

namespace Gr {

void HashShaderBinding(Platform::MetroHash128* hasher, const ShaderBinding& binding);
// The 64-bit pipeline hash of the 128-bit digest: its halves folded.
uint64_t FinishPipelineHash(Platform::MetroHash128* hasher);

} // namespace Gr
