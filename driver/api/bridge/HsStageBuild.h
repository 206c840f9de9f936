#pragma once
// The merged HS stage of a tessellated pipeline on the newest generation:
// the vertex shader and the hull shader as one program, its resource and
// tessellation words, the factor clamp and the hull layout words the
// pipeline's patch sizing reads.
#include "api/bridge/StageProgram.h"
#include "api/bridge/TessSizing.h"
#include "core/Result.h"

#include <cstdint>

namespace Gr {

class CompileContext;

struct HullStageWords {
    uint32_t rsrc1 = 0; // 0x2D0A
    uint32_t rsrc2Base = 0; // 0x2D0B, finished by the pipeline
    uint32_t a287 = 0; // the smallest factor, a float
    uint32_t a286 = 0; // the largest factor, a float
    uint32_t tessWord = 0; // 0xA2DB, through the pipeline
    HullLayout layout = {};
    // The output flag.
    uint32_t flag = 0;
};

class HsStageBuild {
public:
    explicit HsStageBuild(CompileContext* context) : context_(context) {}

    // 0, -4 or -20.
    Platform::Result Compile(const ShaderBinding& vertex, const ShaderBinding& hull, uint32_t pipelineFlags,
                             const uint32_t fixedFunction[16]);

    const StageProgram& Program() const { return program_; }
    const HullStageWords& Words() const { return words_; }

private:
    void TakeCompileResult(const ShaderBinding& hull, const sc::ShaderOutput& output, const uint32_t fixedFunction[16]);

    CompileContext* context_;
    StageProgram program_;
    HullStageWords words_;
};

// The 0xA286 word: the smaller of the hull's declared largest factor and
// the state's (fixed-function word 5) when both are above 0, else the
// state's capped at 64, else 64.
uint32_t LargestTessFactorWord(float declared, uint32_t stateWord);

} // namespace Gr
