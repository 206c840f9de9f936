/*
 * Compiles the binding as a hardware vertex stage and derives its export words from the compiler's
 * output.
 */
#include "api/bridge/VsStageBuild.h"

#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"

namespace Gr {

Platform::Result VsStageBuild::Compile(const ShaderBinding& binding, uint32_t pipelineFlags,
                                       const StreamOutState& state) {
    // Needed for repeated compiles, since SetVertexExportWords only ORs into a2e6.
    words_ = {};
    return program_.Compile(context_, binding, sc::kHwVertex, pipelineFlags, [&](const sc::ShaderOutput& output) {
        SetVertexExportWords(&words_, program_, binding, nullptr, VertexExportSource::Of(output), state);
    });
}

} // namespace Gr
