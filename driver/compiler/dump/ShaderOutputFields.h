// The fields of a compiled shader's output record that the listings read.
// The compiler core owns the full record; its listing entry fills this view.
#pragma once

#include "session/ChipFamily.h"

#include <cstdint>

namespace sc {

struct ShaderOutputFields {
    uint32_t codeStartOffset; // byte offsets within the code buffer
    uint32_t codeEndOffset;
    uint32_t copyShaderCodeEndOffset; // 0 without a copy shader
    const ShaderOutputFields* secondProgram; // merged stage pairs
    uint32_t shaderType; // 0 vertex, 1 pixel, 2 geometry, 3 compute, 4 hull, 5 domain
    uint32_t hwStage;
    uint32_t chipEnum;
    uint32_t userSgprCount; // user-data registers the program starts with
};

} // namespace sc
