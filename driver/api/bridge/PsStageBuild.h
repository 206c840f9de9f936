#pragma once
// The pixel stage of a graphics pipeline on the newest generation: its
// register words, the colour export formats packed for the hardware and
// the input table that links its inputs to the vertex-export stage.
#include "api/bridge/StageProgram.h"
#include "core/Result.h"

#include <cstdint>

namespace Gr {

class CompileContext;

struct PixelStageWords {
    static constexpr uint32_t MaxInputs = 32;

    uint32_t rsrc1 = 0; // 0x2C0A
    uint32_t rsrc2 = 0; // 0x2C0B
    uint32_t a1b8 = 0;
    uint32_t a1b6 = 0; // finished by the pipeline
    uint32_t a1b4 = 0;
    uint32_t a1b3 = 0;
    uint32_t a1c5 = 0;
    uint32_t a1c4 = 0;
    uint32_t a2f8 = 0;
    uint32_t a313 = 0;
    uint32_t a310 = 0;
    uint32_t a08f = 0;
    uint32_t a203 = 0; // finished by the pipeline
    uint32_t inputs[MaxInputs][2] = {};
    uint32_t inputCount = 0;
    // Bit 0 a further output flag, bit 1 output flag word bit 0.
    uint32_t flags = 0;
};

class PsStageBuild {
public:
    explicit PsStageBuild(CompileContext* context) : context_(context) {}

    // `exportFormats`: one export format code per colour target, target 0
    // first. `builtIn`: the shader is the context's stand-in pixel shader.
    // 0, -4 or -20.
    Platform::Result Compile(const ShaderBinding& binding, uint32_t pipelineFlags, const uint32_t exportFormats[8],
                             bool builtIn);

    // The input words of the pixel stage's inputs linked to the exports
    // (entries of eight bytes: usage, usage index, parameter slot): the
    // index of the last word written, -1 when none.
    int32_t ComputeInputWords(const ShaderBinding& binding, const uint8_t (*exports)[8], uint32_t exportCount,
                              uint32_t words[PixelStageWords::MaxInputs]) const;

    const StageProgram& Program() const { return program_; }
    const PixelStageWords& Words() const { return words_; }

private:
    void TakeCompileResult(const ShaderBinding& binding, const sc::ShaderOutput& output,
                           const uint32_t exportFormats[8], bool builtIn);

    CompileContext* context_;
    StageProgram program_;
    PixelStageWords words_;
};

// The colour export formats packed into the 0xA1C5 word: each target whose
// channel mask nibble is non-zero takes the next free nibble; with no depth
// export and nothing packed the first nibble is 32-bit red.
uint32_t PackColourExportFormats(uint32_t channelMask, const uint32_t exportFormats[8], uint32_t depthFormat);

} // namespace Gr
