/*
 * Builds the register words and export table of the vertex-exporting stage from a compiler record.
 * Of and OfCopyProgram bring two differently laid out records into one VertexExportSource, so
 * SetVertexExportWords needs no knowledge of which program it serves. That function ORs the
 * compile's modes and the binding's flags into the program's register fields, then adds the
 * stream-out state and the exports.
 */
#include "api/bridge/VertexExportWords.h"

#include "api/bridge/StageProgram.h"
#include "session/ShaderOutput.h"

#include <algorithm>
#include <cstring>

namespace Gr {

// The values are matched by position, so their order must follow the struct's fields. The exports
// are not copied here; the record must outlive the source.
VertexExportSource VertexExportSource::Of(const sc::ShaderOutput& output) {
    return {output.FloatMode,          output.IeeeMode,
            output.vgprCompCnt,        output.SPI_SHADER_PGM_RSRC2_VS,
            output.PA_CL_VS_OUT_CNTL,  output.SPI_SHADER_POS_FORMAT,
            output.SPI_VS_OUT_CONFIG,  output.VGT_STRMOUT_CONFIG,
            output.outputMappingCount, output.outputMappings};
}

VertexExportSource VertexExportSource::OfCopyProgram(const sc::ShaderOutput& output) {
    const sc::CopyShaderRecord& copy = output.copyShader;
    // The copy program starts from the vertex index alone.
    return {output.FloatMode,
            output.IeeeMode,
            0,
            copy.SPI_SHADER_PGM_RSRC2_VS,
            copy.PA_CL_VS_OUT_CNTL,
            copy.SPI_SHADER_POS_FORMAT,
            copy.SPI_VS_OUT_CONFIG,
            output.VGT_STRMOUT_CONFIG,
            copy.outputMappingCount,
            copy.outputMappings};
}

void SetVertexExportWords(VertexExportWords* words, const StageProgram& program, const ShaderBinding& first,
                          const ShaderBinding* second, const VertexExportSource& output, const StreamOutState& state) {
    const ShaderBinding& flagged = second != nullptr ? *second : first;
    // The compiler's record carries no output flag word nor flags F2 and
    // F4 for this stage: they read as clear.
    constexpr uint32_t outputFlag = 0;
    constexpr bool f2 = false;
    constexpr bool f4 = false;
    uint32_t rsrc1 = program.RegisterFields();
    rsrc1 |= (output.floatMode & 0xFFu) << 12;
    rsrc1 |= output.ieeeMode != 0 ? 1u << 23 : 0u;
    rsrc1 |= outputFlag << 31;
    rsrc1 |= 1u << 21;
    rsrc1 |= (output.vgprCompCnt & 3u) << 24;
    rsrc1 |= DebugFlag(flagged) ? 1u << 22 : 0u;
    words->rsrc1 = rsrc1;
    words->rsrc2 = output.rsrc2 | (TrapFlag(flagged) ? 1u << 6 : 0u);
    words->a207 = output.a207;
    words->a1c3 = output.a1c3;
    words->a1b1 = output.a1b1;
    words->a2e5 = output.a2e5;
    // Without a stream-out configuration the strides and a2e6 are left untouched, so words must
    // arrive cleared.
    if (words->a2e5 != 0) {
        for (uint32_t b = 0; b < 4; ++b) {
            words->strides[b] = state.strides[b] & 0x3FFu;
        }
        for (uint32_t i = 0; i < state.declarationCount && state.declarations != nullptr; ++i) {
            const uint32_t buffer = state.declarations[i].buffer & 3u;
            const uint32_t stream = state.declarations[i].stream & 3u;
            // Four buffer bits per stream: buffer 2 of stream 1 sets bit 6. Declarations sharing a
            // pair set the same bit.
            words->a2e6 |= 1u << (buffer + 4 * stream);
        }
    }
    const bool slotFlagClear = (words->a207 & (1u << 19)) != 0 && !f2;
    // Bit 1 is set unless bit 19 of a207 is: mode is then 0, otherwise 2.
    words->mode = outputFlag | (slotFlagClear ? 0u : 2u) | (f4 ? 4u : 0u);
    // The clamp keeps the copy of 8 bytes per export within the 32 rows of the table.
    words->exportCount = std::min<uint32_t>(output.exportCount, VertexExportWords::MaxExports);
    std::memcpy(words->exports, output.exports, words->exportCount * 8);
}

} // namespace Gr
