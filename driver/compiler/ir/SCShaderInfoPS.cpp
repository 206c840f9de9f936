/*
 * Turns what was collected about a pixel shader's inputs, exports and depth behaviour into
 * register words and a sorted input list, and presets the colour-export patch tables. The fill
 * runs in a fixed order: base record, pixel words, code hash, input mappings. The resource word
 * tests the record's scratch size, so that has to be in place before the pixel words are packed.
 */
#include "SCShaderInfoPS.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "SCStageDescriptor.h"
#include "SCTargetInfo.h"

namespace sc {

SCShaderInfoPS::SCShaderInfoPS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, 1, descriptor) {
    AttachStatistics(6);
    colorExportPatch.patchSize = 0;
    colorExportPatch.part2Size = 0;
    // Both tables start with offset -1, which no position in the code can equal, and with nops in
    // every word, so a variant word nobody overwrites does nothing when executed.
    for (ColorExportPatchEntry* set : {colorExportPatch.entries, colorExportPatch.compacted})
        for (uint32_t t = 0; t < 8; ++t) {
            set[t].codeOffset = -1;
            for (auto& variant : set[t].variants)
                for (uint32_t& word : variant) word = ir::Target(compiler).VectorNopWord();
        }
}

bool SCShaderInfoPS::CheckTargetQuery(uint32_t a, uint32_t b, uint32_t c) const {
    return ir::Target(*owner).CheckPixelStageQuery(a, b, c) && ir::TestOption(*owner, 184);
}

namespace {

// Depth export format by (depth, stencil, sample mask, coverage alpha):
// depth alone 32_R, stencil alone 32_GR, depth with alpha 32_AR, anything
// with the sample mask 32_ABGR.
constexpr uint8_t kDepthFormats[16] = {0, 3, 9, 9, 2, 9, 9, 9, 1, 3, 9, 9, 2, 9, 9, 9};
// The format the program's colour exports use (four channels as packed
// halves) and the channels it writes.
constexpr uint32_t kColourChannelMask = 15;

} // namespace

uint32_t SCShaderInfoPS::DepthExportFormat() const {
    // Depth is bit 3, either kind of stencil bit 2, the sample mask bit 1 and coverage alpha bit
    // 0. Depth with stencil gives index 12 and format 2; adding alpha gives index 13 and format 9.
    const uint32_t index = (exportsDepth ? 8u : 0u) | (exportsStencilValue || exportsStencilOp ? 4u : 0u) |
                           (exportsSampleMask ? 2u : 0u) | (exportsCoverageAlpha ? 1u : 0u);
    return kDepthFormats[index];
}

int32_t SCShaderInfoPS::MaxInputSlot() const {
    // Starting at -1 lets the caller add one and get a count of 0 when no input is valid.
    int32_t highest = -1;
    for (uint32_t i = 0; i < kMaxInputs; ++i)
        if (inputs[i].valid && static_cast<int32_t>(inputs[i].inputSlot) > highest)
            highest = static_cast<int32_t>(inputs[i].inputSlot);
    return highest;
}

void SCShaderInfoPS::FillPixelWords(ShaderOutput* record) {
    MachineSession& c = *owner;
    const SCTargetInfo& target = ir::Target(c);
    uint32_t interpolants = static_cast<uint32_t>(MaxInputSlot() + 1);
    // With explicit parameter slots, several interpolants are reported as one; a count of 0 stays
    // 0.
    if ((descriptor->flags & SCStageDescriptor::ExplicitParamSlots) && interpolants > 1 &&
        target.UsesExplicitParamSlots())
        interpolants = 1;
    record->SPI_PS_IN_CONTROL = SCTargetInfo::PackProgramWordB(paramGen, false, inControlExtra, interpolants);

    SCTargetInfo::PixelInputWord in;
    in.modes = interpolationModes;
    in.positionComponents = positionComponents;
    in.lineStipple = lineStipple;
    in.frontFace = frontFace;
    in.ancillary = ancillaryData;
    in.coverage = sampleCoverage;
    record->SPI_PS_INPUT_ADDR = SCTargetInfo::PackPixelInputControl(in);
    // Position per sample and interpolation at samples run the shader once
    // per sample.
    record->runAtSampleRate = sampleMode == 2 || (interpolationModes & 0x9u) != 0 ? 1u : 0u;

    SCTargetInfo::PixelOutputWord out;
    out.stencilTest = exportsStencilValue;
    out.stencilOp = exportsStencilOp;
    // A late depth export is left out of the control word, yet DepthExportFormat still counts it,
    // so the format word keeps room for depth.
    out.depth = exportsDepth && !depthExportLate;
    out.mask = exportsSampleMask;
    out.extra = depthControlExtra;
    out.flagA = depthFlagA;
    out.outputFlag = outputFlag != 0;
    out.depthModeOne = depthMode == 1;
    out.depthModeTwo = depthMode == 2;
    out.primitiveOrdered = primitiveOrdered;
    record->DB_SHADER_CONTROL = target.PackPixelOutputWord(out, ir::TestOption(c, 56));
    record->SPI_SHADER_Z_FORMAT = SCTargetInfo::LowNibble(DepthExportFormat());

    // Each render target a kept colour export writes takes the channels of
    // the program's export format.
    uint32_t masks[8] = {};
    uint32_t left = colorExportCount;
    for (uint32_t e = 0; e < colorExportCount && e < 8; ++e) {
        if (left == 0) break;
        // The mask keeps the index inside the eight targets; two exports to one target simply set
        // the same channels twice.
        masks[renderTargetMap[e] & 7u] = kColourChannelMask;
        --left;
    }
    record->CB_SHADER_MASK = SCTargetInfo::PackProgramWordD(masks);

    const SCCFG* cfg = ir::CurrentCFG(c);
    const uint32_t granule = 1u << target.LdsGranuleShift();
    // Rounds up to whole granules: with a granule of 512 bytes, 600 bytes take 2 and 0 bytes take
    // none.
    const uint32_t granules = (ldsBytes + granule - 1) / granule;
    // More local data than the word's field can say is an error, never a
    // smaller allocation.
    if (granules > 0xFFu) ir::RaiseError(c, CompileSession::kErrorGeneric);
    record->SPI_SHADER_PGM_RSRC2_PS =
        target.PackProgramWordPs(record->ScratchSize != 0, cfg != nullptr && cfg->flagWord.test(0) ? 1u : 0u,
                                 userSgprCount, granules, extraInputs);
}

int SCShaderInfoPS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    FillPixelWords(record);
    // The pixel stage hashes last, after its own words are in place.
    ComputeCodeHash(record);
    FillIoMappings(record);
    return 0;
}

void SCShaderInfoPS::FillIoMappings(ShaderOutput* record) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxInputs; ++i) {
        const SCShaderIoRecord& r = inputs[i];
        if (!r.valid) continue;
        const bool flat = r.flat || r.usage == 2 || r.usage == 3;
        // Usage 5 with index 1, all four channels, slot 2, default 0 and no flat shading packs to
        // 0x2F0105.
        uint32_t w0 = (r.usage & 0xff) | ((r.usageIndex & 0xff) << 8) | ((r.channelFlags & 0xf) << 16) |
                      ((r.inputSlot & 0xff) << 20) | ((r.defaultValue & 3) << 28) | (flat ? 1u << 30 : 0);
        uint32_t w1 = (r.custom ? 1u : 0) | (r.half16 ? 2u : 0) | (r.halfPair ? 4u : 0) | ((r.paramSlot & 0xff) << 11);
        // For a half pair, the index above bit 16 of usageIndex goes to bits 3-10, just below the
        // parameter slot.
        if (r.halfPair) w1 |= ((r.usageIndex >> 16) & 0xff) << 3;
        record->inputMappings[count][0] = w0;
        record->inputMappings[count][1] = w1;
        ++count;
    }
    // A bubble sort on usage, then usage index. Writing the bounds as i + 1 < count keeps the
    // unsigned arithmetic from wrapping when the list is empty.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        for (uint32_t j = 0; j + 1 < count - i; ++j) {
            uint32_t* a = record->inputMappings[j];
            uint32_t* b = record->inputMappings[j + 1];
            const uint32_t ua = a[0] & 0xff, ub = b[0] & 0xff;
            // The strict comparison leaves records with equal keys in input order; both words move
            // together, since the second carries no key.
            if (ua > ub || (ua == ub && ((a[0] >> 8) & 0xff) > ((b[0] >> 8) & 0xff))) {
                for (int k = 0; k < 2; ++k) {
                    const uint32_t t = a[k];
                    a[k] = b[k];
                    b[k] = t;
                }
            }
        }
    }
    record->inputMappingCount = count;
}

} // namespace sc
