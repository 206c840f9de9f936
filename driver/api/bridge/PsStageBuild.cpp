/*
 * Compiles the pixel shader and derives its register words, its colour export formats and its
 * input words. Compile fills the stage words through a callback and keeps the compiler's input
 * mappings. ComputeInputWords later matches those mappings against the exports of the stage before
 * it, so it needs a finished compile and that stage's export list.
 */
#include "api/bridge/PsStageBuild.h"

#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"

#include <algorithm>

namespace Gr {

namespace {

// The export format of 32-bit red, what a pixel stage that exports nothing
// still sends.
constexpr uint32_t kExportRed32 = 1;

} // namespace

// Formats are packed without gaps, in target order. With mask 0x0F0F and formats 4 for target 0
// and 9 for target 2, the result is 0x94: target 2 takes the second place.
uint32_t PackColourExportFormats(uint32_t channelMask, const uint32_t exportFormats[8], uint32_t depthFormat) {
    uint32_t packed = 0;
    uint32_t next = 0;
    for (uint32_t target = 0; target < 8; ++target) {
        if (((channelMask >> (4 * target)) & 0xFu) != 0) {
            packed |= (exportFormats[target] & 0xFu) << (4 * next);
            ++next;
        }
    }
    // A depth format counts as an export, so the red format is added only when neither colour nor
    // depth is sent.
    if (depthFormat == 0 && next == 0) {
        packed |= kExportRed32;
    }
    return packed;
}

Platform::Result PsStageBuild::Compile(const ShaderBinding& binding, uint32_t pipelineFlags,
                                       const uint32_t exportFormats[8], bool builtIn) {
    // Needed on a repeated compile, since a2f8 is written in only one branch of the callback.
    words_ = {};
    return program_.Compile(context_, binding, sc::kHwPixel, pipelineFlags, [&](const sc::ShaderOutput& output) {
        TakeCompileResult(binding, output, exportFormats, builtIn);
    });
}

void PsStageBuild::TakeCompileResult(const ShaderBinding& binding, const sc::ShaderOutput& output,
                                     const uint32_t exportFormats[8], bool builtIn) {
    // The compiler's record carries no output flag word nor flag F5 for
    // this stage: they read as clear.
    constexpr uint32_t outputFlag = 0;
    constexpr uint32_t f5 = 0;
    PixelStageWords& w = words_;
    w.rsrc1 = program_.RegisterFields();
    w.rsrc1 |= (output.FloatMode & 0xFFu) << 12;
    w.rsrc1 |= (output.IeeeMode & 1u) << 23;
    w.rsrc1 |= outputFlag << 29;
    w.rsrc1 |= 1u << 21;
    w.rsrc1 |= DebugFlag(binding) ? 1u << 22 : 0u;
    w.rsrc2 = output.SPI_SHADER_PGM_RSRC2_PS | (TrapFlag(binding) ? 1u << 6 : 0u);
    w.a1b8 = (output.posFloatLocation & 3u) << 16;
    w.a1b8 |= (binding.flags & (1u << 3)) == 0 ? 1u << 24 : 0u;
    w.a1c4 = output.SPI_SHADER_Z_FORMAT;
    // A built-in shader clears this mask only; the export formats below still come from the
    // compiler's own mask.
    w.a08f = builtIn ? 0 : output.CB_SHADER_MASK;
    w.a203 = output.DB_SHADER_CONTROL;
    w.a1b6 = output.SPI_PS_IN_CONTROL;
    w.a1b4 = output.SPI_PS_INPUT_ADDR;
    w.a1b3 = output.SPI_PS_INPUT_ADDR;
    if ((binding.flags & (1u << 2)) != 0) {
        w.a2f8 = 1u << 26;
        w.a313 = 1u << 5;
    } else {
        w.a313 = 1u << 21;
    }
    // Moves bits 25-26 of resource word 2 to bits 2-3, so that word has to be complete by now.
    w.a310 = ((w.rsrc2 >> 25) & 3u) << 2;
    w.a1c5 = PackColourExportFormats(output.CB_SHADER_MASK, exportFormats, w.a1c4);
    w.flags = f5 | outputFlag << 1;
    // The cap keeps the copy within the input array; mappings beyond it are dropped.
    w.inputCount = std::min<uint32_t>(output.inputMappingCount, PixelStageWords::MaxInputs);
    for (uint32_t i = 0; i < w.inputCount; ++i) {
        w.inputs[i][0] = output.inputMappings[i][0];
        w.inputs[i][1] = output.inputMappings[i][1];
    }
}

// Returns the highest slot written, or -1 for none. Slots that no input names are left untouched,
// so the caller must supply initialised words.
int32_t PsStageBuild::ComputeInputWords(const ShaderBinding& binding, const uint8_t (*exports)[8], uint32_t exportCount,
                                        uint32_t words[PixelStageWords::MaxInputs]) const {
    constexpr uint32_t kUsageAnyIndex = 9;
    constexpr uint32_t kNotFound = 32;
    int32_t last = -1;
    uint32_t start = 0;
    for (uint32_t i = 0; i < words_.inputCount; ++i) {
        const uint32_t entry = words_.inputs[i][0];
        const uint32_t second = words_.inputs[i][1];
        const uint32_t usage = entry & 0xFFu;
        const uint32_t index = (entry >> 8) & 0xFFu;
        const uint32_t slot = (entry >> 20) & 0xFFu;
        const uint32_t defaultValue = (entry >> 28) & 3u;
        const uint32_t flat = (entry >> 30) & 1u;
        const bool custom = (second & 1u) != 0;
        const bool half = (second & 2u) != 0;
        const bool pair = (second & 4u) != 0;
        // The slot field can hold up to 255, more than the array takes.
        if (slot >= PixelStageWords::MaxInputs) {
            continue;
        }
        // exportCount stands for "not found", which also covers an empty export list.
        uint32_t found = exportCount;
        for (uint32_t e = start; e < exportCount; ++e) {
            if (exports[e][0] == usage && (usage == kUsageAnyIndex || exports[e][1] == index)) {
                found = e;
                break;
            }
        }
        // Moves the search start when its first candidate matches, so inputs in export order are
        // found at once. Matches further on leave the start alone, which keeps the exports before
        // them available.
        if (found == start && found < exportCount) {
            ++start;
        }
        uint32_t word = defaultValue << 8;
        const bool hit = found < exportCount;
        if (hit && custom) {
            // Export location 3 with default 0 gives 0x423: the location, bit 5 and bit 10.
            word |= (exports[found][2] & 0x1Fu) | 1u << 5 | 1u << 10;
        } else {
            // A miss selects location 32, beyond the five-bit locations, and leaves the default
            // value in bits 8-9 to apply: default 1 gives 0x120.
            word |= (hit ? exports[found][2] : kNotFound) & 0x3Fu;
            word |= flat << 10;
        }
        if (hit && half) {
            if (!custom) {
                word |= 1u << 19 | 1u << 24;
            }
            if (pair) {
                word |= 1u << 25;
            }
        }
        if ((binding.indexMask & (1u << (index % 32))) != 0) {
            word |= 1u << 17;
        }
        words[slot] = word;
        last = std::max<int32_t>(last, static_cast<int32_t>(slot));
    }
    // Runs after the first loop, whose plain assignment would erase these bits. It visits the same
    // inputs under the same slot limit, so it touches only words already written. The table must
    // reach the largest index the inputs use.
    if (binding.usageBytes != nullptr) {
        for (uint32_t i = 0; i < words_.inputCount; ++i) {
            const uint32_t slot = (words_.inputs[i][0] >> 20) & 0xFFu;
            const uint32_t index = (words_.inputs[i][0] >> 8) & 0xFFu;
            if (slot < PixelStageWords::MaxInputs) {
                words[slot] |= (binding.usageBytes[index] & 0xFu) << 13;
            }
        }
    }
    return last;
}

} // namespace Gr
