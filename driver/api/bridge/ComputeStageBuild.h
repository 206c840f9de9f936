#pragma once
// The compute stage of a pipeline build: compiles its shader through a
// pooled compiler and keeps what the code object needs of the result, the
// code, the internal table with its one descriptor, the resource words,
// the thread-group size and the stage checksum.
#include "api/bridge/CompileInputs.h"
#include "api/bridge/StageProgram.h"
#include "api/bridge/UserDataMapping.h"
#include "core/Result.h"

#include <cstdint>
#include <vector>

namespace Gr {

class CompileContext;
class CodeObjectWriter;

class ComputeStageBuild {
public:
    explicit ComputeStageBuild(CompileContext* context) : context_(context) {}

    // Compiles the binding's shader with the pipeline's flags and maps the
    // binding's user-data entries to where the program reads them: 0, -4,
    // -20.
    Platform::Result Compile(const ShaderBinding& binding, uint32_t pipelineFlags);
    // The code in .text, the table in .data with its relocation, and the
    // two symbols of the stage.
    Platform::Result PlaceStageCode(CodeObjectWriter* writer) const;
    // The compute registers and the stage's metadata.
    Platform::Result WriteRegisters(CodeObjectWriter* writer) const;

    uint32_t Rsrc1() const { return rsrc1_; }
    uint32_t Rsrc2() const { return rsrc2_; }
    const uint32_t* ThreadGroupSize() const { return threads_; }
    uint32_t Checksum() const { return program_.checksum; }
    uint64_t CodeSize() const { return program_.code.size(); }
    uint32_t CodeStart() const { return program_.codeStart; }
    const UserDataMapping& Mapping() const { return mapping_; }

private:
    void TakeCompileResult(const ShaderBinding& binding, const sc::ShaderOutput& output);

    CompileContext* context_;
    StageProgram program_;
    UserDataMapping mapping_;
    uint32_t rsrc1_ = 0;
    uint32_t rsrc2_ = 0;
    uint32_t threads_[3] = {};
};

} // namespace Gr
