/*
 * Turns code-object registers, create-record state and chip facts into the values a graphics
 * pipeline writes. Apart from the layout builder, which queries the code-object reader, the
 * functions work only on their arguments and keep no state, so they can run in any order. Results
 * still chain between them: the write masks computed with the colour output are the kind of
 * per-target word that the draw-time decision at the end takes as input. Edge cases mostly resolve
 * to a fixed value; only the 0xC258 computation can report an error.
 */
#include "newest/GraphicsPipelineRegs.h"

#include "core/ColorExport.h"
#include "core/MetroHash64.h"

#include <algorithm>
#include <cstring>

namespace Ardo4 {

namespace {

constexpr uint32_t MarkerSpillTable = 0x10000002;
constexpr uint32_t MarkerVertexOffset = 0x10000003;
constexpr uint32_t MarkerInstanceOffset = 0x10000004;
constexpr uint32_t Marker05 = 0x10000005;
constexpr uint32_t MarkerDrawIndex = 0x10000008;
constexpr uint32_t Marker09 = 0x10000009;
constexpr uint32_t Marker0A = 0x1000000A;
constexpr uint32_t MarkerViewId = 0x1000000B;

// An absent entry leaves the output as it was, so a default set beforehand survives. A present
// value is cut to 16 bits.
void ReadMetadata16(Platform::CodeObjectReader* reader, uint32_t id, uint16_t* out) {
    uint32_t v = 0;
    if (reader->MetadataValue(id, &v)) {
        *out = static_cast<uint16_t>(v);
    }
}

} // namespace

void BuildGraphicsUserDataLayout(Platform::CodeObjectReader* reader, const UserDataStages& stages,
                                 GraphicsUserDataLayout* layout) {
    *layout = {};
    // Set before the metadata is read: without entry 32 the threshold stays 0xFFFF, while the
    // other fields default to 0.
    layout->spillThreshold = 0xFFFF;
    const bool used[4] = {stages.hs, stages.gs, stages.vs, true};
    const uint16_t bases[4] = {stages.hsBase, stages.gsBase, 0x2C4C, 0x2C0C};
    uint16_t viewIds[4] = {};
    for (uint32_t s = 0; s < 4; ++s) {
        if (!used[s]) {
            continue;
        }
        GraphicsUserDataLayout::Stage& stage = layout->stage[s];
        for (uint32_t i = 0; i < 32; ++i) {
            const uint16_t reg = static_cast<uint16_t>(bases[s] + i);
            uint32_t v = 0;
            if (!reader->RegisterValue(reg, &v)) {
                continue;
            }
            switch (v) {
            case MarkerSpillTable: stage.spillTableReg = reg; break;
            case MarkerVertexOffset: layout->vertexOffsetReg = reg; break;
            // The field holds the register before the marker, so either marker can locate the
            // pair: an instance offset found at 0x2C4F gives 0x2C4E.
            case MarkerInstanceOffset: layout->vertexOffsetReg = static_cast<uint16_t>(reg - 1); break;
            case Marker05: layout->reg10000005 = reg; break;
            case MarkerDrawIndex: layout->drawIndexReg = reg; break;
            case Marker09: layout->reg10000009 = reg; break;
            case Marker0A:
                if (s == UserDataGs) {
                    layout->gsReg1000000A = reg;
                } else if (s == UserDataVs) {
                    layout->vsReg1000000A = reg;
                }
                break;
            case MarkerViewId: viewIds[s] = reg; break;
            default:
                if (v < 16) {
                    stage.regs[v] = reg;
                }
                break;
            }
        }
        // The hash covers exactly the 16 entry registers and the spill register, 34 bytes. Hashing
        // the struct itself would take in padding and the hash field. Unused stages keep hash 0.
        uint8_t bytes[34];
        std::memcpy(bytes, stage.regs, 32);
        std::memcpy(bytes + 32, &stage.spillTableReg, 2);
        stage.hash = Platform::MetroHash64::Hash64(bytes, sizeof bytes);
    }
    ReadMetadata16(reader, 76, &layout->entry76);
    ReadMetadata16(reader, 75, &layout->entry75);
    ReadMetadata16(reader, 32, &layout->spillThreshold);
    ReadMetadata16(reader, 26, &layout->userDataLimit);
    // Packing keeps the stage order but drops the gaps, so an index here no longer tells which
    // stage a register belongs to.
    uint32_t n = 0;
    for (uint16_t reg : viewIds) {
        if (reg != 0) {
            layout->viewIdRegs[n++] = reg;
        }
    }
}

uint32_t WaveLimit2C47(const WaveLimitInput& in) {
    constexpr uint32_t SgprsPerSimd = 800;
    constexpr uint32_t VgprsPerSimd = 256;
    constexpr uint32_t ChipBound = 64;
    uint32_t e = 0;
    if (in.force) {
        // The forced default is taken without the minus one applied below; only the final clamp
        // touches it.
        e = in.defaultLimit;
    } else {
        const uint32_t vgprs = (in.vsRsrc1 & 0x3Fu) * 4;
        const uint32_t sgprs = ((in.vsRsrc1 >> 6) & 0xFu) * 8;
        if (in.limit != 0 && vgprs != 0 && sgprs != 0) {
            // Waves per SIMD are bound by the scarcer register file. With 0x186 in the low bits,
            // 24 VGPRs allow 10 and 48 SGPRs allow 16, so one compute unit gives 10 * 4 = 40.
            uint64_t waves = uint64_t{std::min(SgprsPerSimd / sgprs, VgprsPerSimd / vgprs)} * 4 * in.cuPerShaderArray;
            if ((in.vsRsrc2 & 1u) != 0 && (in.psRsrc2 & 1u) != 0) {
                waves = std::min<uint64_t>(waves, uint64_t{in.clientWaves} * in.cuPerShaderArray);
            }
            // The result stays under the wave count even when the limit is not the bound: with 40
            // waves, a limit of 32 gives 31, while a limit of 40 or more gives 38. The floor of 1
            // keeps the subtraction from wrapping.
            const uint64_t below = waves > 1 ? waves - 1 : 1;
            e = static_cast<uint32_t>((waves > in.limit ? in.limit : below) - 1);
        }
    }
    // Clamping comes before masking so that large values saturate: 398 becomes 63, where the mask
    // alone would leave 14.
    return std::min(e, ChipBound - 1) & 0x3Fu;
}

ColorOutput ComputeColorOutput(const ColorOutputInput& in) {
    static constexpr uint32_t kLogicOps[16] = {0xCC, 0x00, 0x88, 0x44, 0x22, 0xAA, 0x66, 0xEE,
                                               0x11, 0x99, 0x55, 0xDD, 0x33, 0xBB, 0x77, 0xFF};
    ColorOutput out = {};
    out.a08f = in.targetMask;
    for (uint32_t k = 0; k < 8; ++k) {
        out.a08e |= (in.writeMasks[k] & 0xFu) << (4 * k);
    }
    const uint32_t options = in.internalOptions;
    // The lowest set bit among 0-2 picks the mode, and both masks are replaced so that only target
    // 0 remains. Bit 3 alone adds target 0 and keeps the others.
    if ((options & 7u) != 0) {
        out.a202 = ((options & 1u) != 0 ? 0x20u : (options & 2u) != 0 ? 0x50u : 0x60u) | 0xCCu << 16;
        out.a08e = 0xF;
        out.a08f = 0xF;
    } else if ((options & 8u) != 0) {
        out.a202 = 0x30u | 0xCCu << 16;
        out.a08e |= 0xF;
        out.a08f |= 0xF;
    } else if ((out.a08f != 0 || in.optA2A6Bit0) && out.a08e != 0) {
        out.a202 = 0x10u | kLogicOps[in.logicOp & 15u] << 16;
    }
    // Dual-source blending needs both of the first two colour exports.
    if (in.dualSourceBlend && ((out.a08f & 0xFu) == 0 || (out.a08f & 0xF0u) == 0)) {
        out.a202 &= ~0x70u;
    }
    // Either the formats are computed here or, if the image carries the packet, bit 0 of 0xA202 is
    // set and the formats stay 0. Mode 3 in bits 4-6, which option bit 3 selects, rules out
    // computing.
    const bool compute = in.exportFormatsSetting && !in.dualSourceBlend && ((out.a202 >> 4) & 7u) != 3;
    if (compute) {
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t f = Formats::ExportFormatOf(in.formats[k]);
            out.exportFormat[0] |= f << (4 * k);
            out.exportFormat[1] |= Formats::ExportFormatAlphaCode(f) << (4 * k);
            const uint32_t mask = in.writeMasks[k];
            // Bit 0 marks a target with none of mask bits 0-2, bit 1 one without mask bit 3: mask
            // 0x8 gives 1, mask 0 gives 3.
            const uint32_t skip = ((mask & 7u) == 0 ? 1u : 0u) + ((mask & 8u) == 0 ? 2u : 0u);
            out.exportFormat[2] |= skip << (4 * k);
        }
    } else if (in.exportPacket) {
        out.a202 |= 1u;
    }
    // Must come last: 0xA202 is chosen from the write masks before they are cleared.
    if (!in.internalPipeline && in.coreSetting440136999 == 5) {
        out.a08e = 0;
    }
    return out;
}

Platform::Result ComputeC258Values(const C258Input& in, uint32_t out[2]) {
    const bool gsStage = in.hasGs || (in.a2d5 & (1u << 13)) != 0;
    const bool manyEngines = in.shaderEngines > 2;
    uint32_t a = in.codeValue;
    if (in.hasTess) {
        const uint32_t n = in.a2d6 & 0xFFu;
        // A count of 0 never reaches 4: the loop below would not end.
        if (n == 0) {
            return Platform::ErrorBadCodeObject;
        }
        // Finds the smallest multiple of the count that is at least 4, and even with more than two
        // engines. A count of 5 stores 4 on two engines, but 10 - 1 = 9 on four.
        uint32_t e = n;
        while (e < 4 || (manyEngines && (e & 1u) != 0)) {
            e += n;
        }
        a = (a & ~0xFFFFu) | ((e - 1) & 0xFFFFu);
    } else if (in.hasGs) {
        const uint32_t g = (in.a2d6 >> 8) & 0x3Fu;
        if (g != 0) {
            // The 6-bit count is at most 63, so the quotient is at least 4 and the minus one
            // cannot wrap. A count of 3 gives 85, stored as 84, or 83 once rounded to even.
            uint32_t d = 256 / g;
            if (manyEngines) {
                d &= ~1u;
            }
            a = (a & ~0xFFFFu) | ((d - 1) & 0xFFFFu);
        }
    }
    if (gsStage) {
        a |= 1u << 18;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t v = a;
        if (gsStage && 256 / ((v & 0xFFFFu) + 1) >= 32 - 3) {
            v |= 1u << 18;
        }
        if ((in.a2db & (3u << 17)) != 0) {
            v |= gsStage ? 1u << 18 : 1u << 16;
        }
        // The only step that depends on the index. The candidates differ at most in bits 18-20,
        // and are equal with two or fewer engines or when the code value has bit 17.
        if ((v & (1u << 17)) != 0 || !manyEngines || i == 1) {
            v |= 1u << 20;
        } else {
            v = (v & ~(1u << 20)) | 3u << 18;
        }
        if (in.streamOut) {
            v |= 1u << 16;
        }
        if ((in.a2d5 & (3u << 19)) == 0) {
            if (in.setting3279973116 == 1) {
                v |= 1u << 21;
            } else if (in.setting3279973116 == 2) {
                v |= 1u << 22;
            }
        }
        if (in.hwLevel == 5 && in.hasTess && (in.a2a6 & 4u) != 0) {
            v |= 3u << 18;
        }
        out[i] = v;
    }
    return Platform::Success;
}

uint32_t ViewInstancingA210(uint32_t a210, uint32_t viewCount, const uint32_t (&viewWords)[17],
                            bool stageHasViewIndex) {
    if (viewCount <= 1 || stageHasViewIndex) {
        return a210;
    }
    // Both fields are replaced even when zero, but bit 0 is only ever added. From 0xA210 = 0, a
    // low of 1 and a high of 2 give 0x4101.
    const uint32_t low = viewWords[7] & 3u;
    const uint32_t high = (viewWords[13] >> 16) & 0xFu;
    a210 = (a210 & ~(3u << 8 | 0xFu << 13)) | low << 8 | high << 13;
    if (low != 0 || high != 0) {
        a210 |= 1u;
    }
    return a210;
}

bool ComputeA293Bit27(const A293Bit27Input& in) {
    // Flag bits of the depth-stencil state.
    constexpr uint32_t DepthWrites = 1u << 2;
    constexpr uint32_t StencilWrites = 1u << 3;
    constexpr uint32_t DepthOrdered = 1u << 4;
    constexpr uint32_t StencilOrdered = 1u << 5;
    constexpr uint32_t EarlyReject = 1u << 6;
    if (in.mode == 3) {
        return true;
    }
    if (in.mode != 1 && in.mode != 2) {
        return false;
    }
    if (in.entry29 || !in.depthStencilBound) {
        return false;
    }
    // An aspect counts as written only if a view is bound, that aspect is not read-only and the
    // state writes it.
    const bool writes = in.depthViewBound && ((!in.viewReadOnlyDepth && (in.depthStencilFlags & DepthWrites) != 0) ||
                                              (!in.viewReadOnlyStencil && (in.depthStencilFlags & StencilWrites) != 0));
    if (in.mode == 1 && in.nestedOrOcclusion) {
        if (writes) {
            // In this case any depth or stencil write refuses. Otherwise writes pass only with
            // both ordered flags set, even if just one aspect is written.
            return false;
        }
    } else if (writes && (in.depthStencilFlags & (DepthOrdered | StencilOrdered)) != (DepthOrdered | StencilOrdered)) {
        return false;
    }
    if (!in.depthViewBound) {
        return false;
    }
    // False throughout mode 1, which therefore succeeds only with a blend state bound and no
    // colour target written.
    const bool y = in.mode == 2 && (in.depthStencilFlags & EarlyReject) != 0;
    if (!in.colorBlendBound) {
        return y;
    }
    for (uint32_t k = 0; k < 8; ++k) {
        if (((in.a08e >> (4 * k)) & 0xFu) == 0) {
            continue;
        }
        // Each written target must pass by one of two routes: its bit clear in the first mask with
        // early reject, or, in mode 2 without depth or stencil writes, its bit set in the second.
        if ((in.blendMaskA & (1u << k)) == 0 && y) {
            continue;
        }
        if (!(in.mode == 2 && (in.blendMaskB & (1u << k)) != 0 && !writes)) {
            return false;
        }
    }
    return true;
}

} // namespace Ardo4
