#pragma once
// The vertex stage of a graphics pipeline on the newest generation: the last
// vertex-processing shader when no geometry slot is used.
#include "api/bridge/StageProgram.h"
#include "api/bridge/VertexExportWords.h"
#include "core/Result.h"

namespace Gr {

class CompileContext;

class VsStageBuild {
public:
    explicit VsStageBuild(CompileContext* context) : context_(context) {}

    // 0, -4 or -20.
    Platform::Result Compile(const ShaderBinding& binding, uint32_t pipelineFlags, const StreamOutState& state);

    const StageProgram& Program() const { return program_; }
    const VertexExportWords& Words() const { return words_; }

private:
    CompileContext* context_;
    StageProgram program_;
    VertexExportWords words_;
};

} // namespace Gr
