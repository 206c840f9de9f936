/*
 * Compiles a vertex or domain shader merged with a geometry shader and turns the compiler's record
 * into register words. Compile clears the earlier results and passes a callback that fills the
 * stage words, then the copy program, then the export words, which take the copy program as input.
 * Facts hands the finished values to the pipeline's geometry sizing, so it means something only
 * after a compile.
 */
#include "api/bridge/GsStageBuild.h"

#include "session/ShaderOutput.h"

namespace Gr {

namespace {

// Ring modes of the 0xA290 word: the ring in local data, or in memory.
constexpr uint32_t kModeOnChip = 3u << 21;
// Both modes contain bit 21, so exactly one of them may go into the word.
constexpr uint32_t kModeOffChip = 3u << 20;

// Bits 4-5 of the 0xA290 word from the most vertices one primitive emits.
uint32_t OutputCountField(uint32_t maxVertices) {
    return maxVertices <= 128 ? 3 : maxVertices <= 256 ? 2 : maxVertices <= 512 ? 1 : 0;
}

} // namespace

Platform::Result GsStageBuild::Compile(const ShaderBinding& first, const ShaderBinding& geometry,
                                       uint32_t pipelineFlags, bool onChip, const StreamOutState& state) {
    // The copy program must be cleared here because its code is assigned only when the record
    // holds some; old bytes would otherwise survive a second compile.
    words_ = {};
    exports_ = {};
    copy_ = {};
    return program_.CompileMerged(context_, first, geometry, pipelineFlags, [&](const sc::ShaderOutput& output) {
        TakeCompileResult(first, geometry, output, onChip, state);
    });
}

void GsStageBuild::TakeCompileResult(const ShaderBinding& first, const ShaderBinding& geometry,
                                     const sc::ShaderOutput& output, bool onChip, const StreamOutState& state) {
    // The compiler's record carries no output flag word nor flags F1 and
    // F3: they read as clear.
    constexpr bool f1 = false;
    uint32_t rsrc1 = program_.RegisterFields();
    rsrc1 |= (output.vgprCompCnt & 3u) << 29;
    rsrc1 |= (output.FloatMode & 0xFFu) << 12;
    rsrc1 |= (output.IeeeMode & 1u) << 23;
    rsrc1 |= 1u << 21;
    rsrc1 |= DebugFlag(geometry) ? 1u << 22 : 0u;
    words_.rsrc1 = rsrc1;
    words_.rsrc2Base = output.SPI_SHADER_PGM_RSRC2_GS | (TrapFlag(geometry) ? 1u << 6 : 0u);
    words_.a2e4 = output.VGT_GS_INSTANCE_CNT;
    // A value of 1 in bits 2-8 clears the whole word, low bits included: 0x5 becomes 0.
    if (!f1 && (words_.a2e4 & 0x1FCu) == 4) {
        words_.a2e4 = 0;
    }
    const uint32_t m = output.maxOutputVertexCount;
    maxVertices_ = m;
    words_.a2ce = m & 0x7FFu;
    words_.ring = output.VGT_GS_OUT_PRIM_TYPE;
    uint32_t total = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        words_.itemSizes[k] = output.streamVertexSize[k] & 0x7FFFu;
        total += output.streamVertexSize[k];
    }
    // Each offset is the running sum of the streams before it, in 15 bits. Stream sizes 4, 8, 0, 0
    // with m = 10 give 40, 120, 120.
    uint32_t offset = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        offset = (offset + output.streamVertexSize[k] * m) & 0x7FFFu;
        words_.offsets[k] = offset;
    }
    words_.mode = 3u | OutputCountField(m) << 4 | (onChip ? kModeOnChip : kModeOffChip);
    // Off chip the item covers all four streams at the full vertex count, 12 * 10 = 120 in the
    // example above.
    words_.a2ac = (onChip ? output.gsVsRingItemSize : total * m) & 0x7FFFu;
    words_.a2ab = output.esGsRingItemSize & 0x7FFFu;

    const sc::CopyShaderRecord& copy = output.copyShader;
    if (copy.programCode != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(copy.programCode);
        copy_.code.assign(bytes, bytes + copy.codeLenInByte);
    }
    copy_.numVgprs = copy.NumVgprs;
    copy_.numSgprs = copy.NumSgprs;
    copy_.scratchBytes = copy.ScratchSize * 4;
    copy_.checksum = program_.checksum;
    SetVertexExportWords(&exports_, copy_, first, &geometry, VertexExportSource::OfCopyProgram(output), state);
}

GeometrySlotFacts GsStageBuild::Facts() const {
    GeometrySlotFacts facts = {};
    facts.flags = words_.flags;
    facts.a2e4 = words_.a2e4;
    facts.exportVertexSize = words_.a2ab;
    facts.ldsBytes = program_.ldsBytes;
    facts.outputSize = words_.a2ac;
    facts.maxVertices = maxVertices_;
    for (uint32_t k = 0; k < 4; ++k) {
        facts.streamItemSizes[k] = words_.itemSizes[k];
    }
    facts.ringWord = words_.ring;
    facts.resourceWord2 = words_.rsrc2Base;
    return facts;
}

} // namespace Gr
