#pragma once
// What one shader binding contributes to a pipeline hash: the shader's
// hash, its descriptor slots at every nesting depth and its link-time
// constants with their data.
#include "api/bridge/CompileInputs.h"

namespace Ardo4 {
class MetroHash128;
}

namespace Gr {

void HashShaderBinding(Ardo4::MetroHash128* hasher, const ShaderBinding& binding);

} // namespace Gr
