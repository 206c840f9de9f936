/*
 * Takes a shader's stage from bits 16-23 of its second token: 0x00040000 gives 4, hull.
 */
#include "CompilerInterface.h"

namespace sc {

uint32_t ShaderInput::GetStage(const ShaderInput* input) {
    if (!input || !input->tokens || input->tokenCount < 2) return kStageNone;
    uint32_t type = (input->tokens[1] >> 16) & 0xFF;
    return type <= kStageDomain ? type : kStageNone;
}

} // namespace sc
