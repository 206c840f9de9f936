#pragma once

#include "dump/RegisterDumpFields.h"
#include "session/ShaderOutput.h"

namespace sc {

// The register dump's view of a record. The record keeps no input usage
// lists, so those are printed as unknown rather than as empty. A geometry
// record's copy shader is described by `copyShader`, which the caller fills
// first with CopyShaderRegisterFieldsOf.
RegisterDumpFields RegisterFieldsOf(const ShaderOutput& out, const RegisterDumpFields* copyShader = nullptr);
// The copy shader kept in a geometry record, as a hardware vertex stage.
RegisterDumpFields CopyShaderRegisterFieldsOf(const ShaderOutput& geometry);

} // namespace sc
