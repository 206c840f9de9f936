#pragma once
// The build of one graphics pipeline on the newest generation: the stages
// the API shaders run in, the stages' compiles (pixel first), the pipeline
// words that depend on several stages, and the code object they are all
// written into. Lives for one compile call.
#include "api/bridge/CompileInputs.h"
#include "api/bridge/GeometrySizing.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

class CompileContext;
class CodeObjectWriter;
class GsStageBuild;
class HsStageBuild;
class PsStageBuild;
class VsStageBuild;

// The pipeline's own register words, named by the registers they feed.
struct GraphicsPipelineWords {
    uint32_t a204 = 0;
    uint32_t a206 = 0;
    uint32_t a2f9 = 0;
    uint32_t a293 = 0;
    uint32_t a2d5 = 0;
    uint32_t a2ad = 0;
    uint32_t a290 = 0;
    uint32_t a2db = 0;
    uint32_t a2d6 = 0;
    uint32_t c258 = 0;
    uint32_t a1b5 = 0;
    uint32_t a1b6 = 0;
    uint32_t a203 = 0;
    uint32_t a210 = 0;
    // The hull stage's resource word 2 with its local data size.
    uint32_t r2d0b = 0;
    // The geometry ring words (GS slot only).
    uint32_t r2c8b = 0;
    uint32_t a29b = 0;
    uint32_t a291 = 0;
    uint32_t a2a5 = 0;
    uint32_t a297 = 0;
    uint32_t psInputs[32] = {};
    int32_t lastPsInput = -1;
};

class GraphicsPipelineBuild {
public:
    // Request flags of a variant compile.
    static constexpr uint32_t RequestVertexOnGsSlot = 1u << 0;
    static constexpr uint32_t RequestTessellation = 1u << 1;
    static constexpr uint32_t RequestHashValues = 1u << 2;
    static constexpr uint32_t RequestPatches = 1u << 4;
    static constexpr uint32_t RequestOnChipGs = 1u << 6;
    static constexpr uint32_t RequestBuiltInPixelShader = 1u << 8;

    // 0 with the code object (free it through the context) or a negative
    // result with both outputs cleared: -8 without a vertex or pixel stage
    // pointer, -18 for a shader in the wrong stage, -26 on another
    // generation or for a variant this build does not compile (a hull
    // stage without a domain stage or the reverse, the merged single
    // stage), the stages' -4 or -20.
    static Platform::Result Compile(CompileContext* context, const GraphicsCompileInput& input, void** codeObject,
                                    size_t* codeSize);
    // The 64-bit pipeline hash; -8 or -18 as above.
    static Platform::Result PipelineHash(const GraphicsCompileInput& input, uint64_t* hash);

    // Bits 0-15 of the 0xC258 word: the primitive group size less one, at
    // least 4 and even on hardware above level 2.
    static uint32_t GroupSizeField(uint32_t groupSize, uint32_t hardwareLevel);

private:
    GraphicsPipelineBuild(CompileContext* context, const GraphicsCompileInput& input)
        : context_(context), input_(input) {}

    Platform::Result CompilePlain(CodeObjectWriter* writer, PsStageBuild* ps, VsStageBuild* vs);
    Platform::Result CompileGs(CodeObjectWriter* writer, PsStageBuild* ps, GsStageBuild* gs);
    Platform::Result CompileTess(CodeObjectWriter* writer, PsStageBuild* ps, HsStageBuild* hs, VsStageBuild* vs);
    Platform::Result CompileTessGs(CodeObjectWriter* writer, PsStageBuild* ps, HsStageBuild* hs, GsStageBuild* gs);
    // Sizes the GS slot's subgroup into its record; whether the on-chip
    // request was met.
    bool SizeSlot(const GsStageBuild& gs, bool onChip, const GeometrySizingFacts& facts, GeometrySubgroup* group);
    void SetRingWords(uint32_t primitiveClass, const GeometrySubgroup& group, const GeometrySlotFacts& slot);
    // The patch sizing, layout record, HS local data and tessellation
    // words of the HS stage.
    void FinishHull(const HsStageBuild& hs);
    void SetPrimitiveWords();
    uint32_t PipelineFlags() const;
    // Copies the two hash values into their record when the request keeps
    // them; whether it does.
    bool KeepHashValues();
    void StartVariant();
    Platform::Result CompilePixelStage(PsStageBuild* ps);
    void SetPixelWords(const PsStageBuild& ps, const uint8_t (*exports)[8], uint32_t exportCount, bool flag);
    void SetGroupSize();
    void SetFixedFunctionBits();
    void SetReuseBit(uint32_t exportMode);
    // `vs` without a GS slot, `gs` with one; `hs` with tessellation.
    Platform::Result WriteRegisters(CodeObjectWriter* writer, const PsStageBuild& ps, const VsStageBuild* vs,
                                    const GsStageBuild* gs, const HsStageBuild* hs) const;

    CompileContext* context_;
    const GraphicsCompileInput& input_;
    uint32_t requestFlags_ = 0;
    // One byte per API shader kind: compute, vertex, hull, domain, geometry, pixel.
    uint8_t stageMasks_[8] = {};
    GraphicsPipelineWords words_;
    // The hash values, the GS-VS streams, the tessellation layout and the
    // geometry subgroup records.
    uint32_t hashRecord_[4] = {};
    uint32_t streamRecord_[8] = {};
    uint32_t tessRecord_[9] = {};
    uint32_t subgroupRecord_[4] = {};
};

} // namespace Gr
