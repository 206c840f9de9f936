#pragma once

#include "dump/ShaderOutputFields.h"
#include "session/ShaderOutput.h"

namespace sc {

// The fields of a record that the disassembly listings read. A merged pair's
// second program is described by `second`, which the caller fills first.
inline ShaderOutputFields ListingFieldsOf(const ShaderOutput& out, const ShaderOutputFields* second = nullptr) {
    return ShaderOutputFields{
        out.codeStartOffset, out.codeEndOffset, out.copyShaderCodeEndOffset, second, out.stageKind,
        out.hwStage,         out.chip};
}

} // namespace sc
