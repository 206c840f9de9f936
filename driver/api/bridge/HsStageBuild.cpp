#include "api/bridge/HsStageBuild.h"

#include "session/ShaderOutput.h"

#include <algorithm>
#include <bit>

namespace Gr {

namespace {

constexpr float kLargestFactor = 64.0f;

// Binding flag 6 of the hull shader turns its triangles' winding.
constexpr uint32_t kReverseWinding = 1u << 6;

} // namespace

uint32_t LargestTessFactorWord(float declared, uint32_t stateWord) {
    const float state = std::bit_cast<float>(stateWord);
    float factor = kLargestFactor;
    if (declared > 0.0f && state > 0.0f) {
        factor = std::min(declared, state);
    } else if (state > 0.0f) {
        factor = std::min(state, kLargestFactor);
    }
    return std::bit_cast<uint32_t>(factor);
}

Platform::Result HsStageBuild::Compile(const ShaderBinding& vertex, const ShaderBinding& hull, uint32_t pipelineFlags,
                                       const uint32_t fixedFunction[16]) {
    words_ = {};
    return program_.CompileMergedHull(context_, vertex, hull, pipelineFlags, [&](const sc::ShaderOutput& output) {
        TakeCompileResult(hull, output, fixedFunction);
    });
}

void HsStageBuild::TakeCompileResult(const ShaderBinding& hull, const sc::ShaderOutput& output,
                                     const uint32_t fixedFunction[16]) {
    // The compiler's record carries no output flag word: it reads as clear.
    uint32_t rsrc1 = program_.RegisterFields();
    rsrc1 |= (output.vgprCompCnt & 3u) << 28;
    rsrc1 |= (output.FloatMode & 0xFFu) << 12;
    rsrc1 |= (output.IeeeMode != 0 ? 1u : 0u) << 23;
    rsrc1 |= 1u << 21;
    rsrc1 |= DebugFlag(hull) ? 1u << 22 : 0u;
    words_.rsrc1 = rsrc1;
    words_.rsrc2Base = output.SPI_SHADER_PGM_RSRC2_HS | (TrapFlag(hull) ? 1u << 6 : 0u);

    uint32_t topology = output.tessOutputPrimitive & 7u;
    if ((hull.flags & kReverseWinding) != 0 && (topology == 2 || topology == 3)) {
        topology ^= 1u;
    }
    words_.tessWord = (output.tessDomain & 3u) | (output.tessPartitioning & 7u) << 2 | topology << 5 |
                      (fixedFunction[7] & 1u) << 14 | (fixedFunction[9] & 3u) << 17;
    words_.a287 = 0x3F800000u;
    words_.a286 = LargestTessFactorWord(output.maxTessFactor, fixedFunction[5]);

    // The record's hull words by name: the local stage's vertex stride, the
    // input and output control points, the bytes one output control point
    // takes, the patch constants (16-byte registers). The compiler keeps
    // every output control point off chip, so none is held in local data,
    // and a patch's off-chip share is its control points and its constants.
    HullLayout& layout = words_.layout;
    layout.localStride = output.lsStride;
    layout.inputPoints = output.numInputCP;
    layout.pointOutputSize = output.cpStride;
    layout.outputPoints = output.numOutputCP;
    layout.patchOutputSize = output.numPatchConst * 16;
    layout.localPoints = 0;
    layout.offChipPatchBytes = output.numOutputCP * output.cpStride + layout.patchOutputSize;
    layout.factorWord = output.tessFactorStride;
    words_.flag = 0;
}

} // namespace Gr
