#pragma once
// The build of one compute pipeline: its hash, its one compute stage, and
// the code object the registers, metadata and stage code are written into.
// Lives for one compile call.
#include "api/bridge/CompileInputs.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

class CompileContext;

class ComputePipelineBuild {
public:
    // 0 with the code object (free it through the context) or a negative
    // result with both outputs cleared: -8 without a shader, -18 for a
    // shader of another stage, -26 on a generation whose compute build is
    // not this one, the stage's -4 or -20.
    static Platform::Result Compile(CompileContext* context, const ComputeCompileInput& input, void** codeObject,
                                    size_t* codeSize);
    // The 64-bit pipeline hash; -8 or -18 as above.
    static Platform::Result PipelineHash(const ComputeCompileInput& input, uint64_t* hash);

private:
    static Platform::Result CompileStage(CompileContext* context, const ComputeCompileInput& input, uint64_t hash,
                                         void** codeObject, size_t* codeSize);
};

} // namespace Gr
