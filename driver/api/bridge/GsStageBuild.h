#pragma once
// The geometry slot of a graphics pipeline on the newest generation: the
// vertex or domain shader and the geometry shader as one merged program,
// whose copy program runs as the hardware VS and exports the vertices the
// geometry shader wrote to the ring.
#include "api/bridge/GeometrySizing.h"
#include "api/bridge/StageProgram.h"
#include "api/bridge/VertexExportWords.h"
#include "core/Result.h"

#include <cstdint>

namespace Gr {

class CompileContext;

struct GeometryStageWords {
    uint32_t rsrc1 = 0; // 0x2C8A
    uint32_t rsrc2Base = 0; // 0x2C8B, finished by the pipeline
    uint32_t a2c81 = 0;
    uint32_t mode = 0; // 0xA290, through the pipeline
    uint32_t a2e4 = 0;
    uint32_t a2ce = 0;
    uint32_t ring = 0; // 0xA29B, through the pipeline
    uint32_t itemSizes[4] = {}; // 0xA2D7-0xA2DA
    uint32_t offsets[3] = {}; // 0xA298-0xA29A
    uint32_t a2ac = 0;
    uint32_t a2ab = 0;
    // Bit 0 output flag, bit 1 merged single-stage path, bit 2 its first
    // switch, bit 3 a further output flag.
    uint32_t flags = 0;
};

class GsStageBuild {
public:
    explicit GsStageBuild(CompileContext* context) : context_(context) {}

    // `onChip`: the geometry ring is asked to stay in local data. 0, -4 or
    // -20; a compile again starts from clear words.
    Platform::Result Compile(const ShaderBinding& first, const ShaderBinding& geometry, uint32_t pipelineFlags,
                             bool onChip, const StreamOutState& state);

    const StageProgram& Program() const { return program_; }
    const StageProgram& CopyProgram() const { return copy_; }
    const GeometryStageWords& Words() const { return words_; }
    const VertexExportWords& ExportWords() const { return exports_; }
    // What the pipeline's geometry sizing reads of this stage.
    GeometrySlotFacts Facts() const;

private:
    void TakeCompileResult(const ShaderBinding& first, const ShaderBinding& geometry, const sc::ShaderOutput& output,
                           bool onChip, const StreamOutState& state);

    CompileContext* context_;
    StageProgram program_;
    StageProgram copy_;
    GeometryStageWords words_;
    VertexExportWords exports_;
    uint32_t maxVertices_ = 0;
};

} // namespace Gr
