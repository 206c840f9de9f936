// The fixed-function state operations of the universal command buffer: each
// writes its registers through the stream's register writers (which drop
// what the engine already holds) and keeps the state for the draw-time
// validators and the constant-engine tables.
#include "core/Pm4Packet.h"
#include "newest/BorderColorPalette.h"
#include "newest/ColorBlendState.h"
#include "newest/DepthStencilState.h"
#include "newest/MsaaState.h"
#include "newest/Packets.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Ardo4 {

using Platform::Type3Header;

namespace {

// Primitive types of the platform's topologies, in their order.
constexpr uint32_t kPrimitiveCode[14] = {1, 2, 3, 4, 6, 17, 19, 20, 10, 11, 12, 13, 9, 5};
// Sizes the staging array in CmdSetUserClipPlanes (four words per plane, 24 in all) and bounds the
// accepted range.
constexpr uint32_t kUserClipPlaneCount = 6;
// Configuration register writes name an index in the offset's top bits.
constexpr uint32_t kUconfigIndexShift = 28;

// A size in pixels as the hardware's 12.3 fixed point, saturated: negative
// and too large sizes both read as the largest.
uint32_t FixedSize(float pixels) {
    // The detour through int64_t keeps a negative product defined: -1.0 becomes -8, whose 32-bit
    // form 0xFFFFFFF8 lies above the limit and gives 0xFFFF. A size of 1.5 pixels gives 12.
    const auto eighths = static_cast<uint32_t>(static_cast<int64_t>(pixels * 8.0f));
    return eighths < 0xFFFF ? eighths : 0xFFFF;
}

// Lod compensation codes: six fraction bits, unsigned in [0, 3.984375] or
// signed in [-2, 1.984375]; NaN is 0.
uint32_t UnsignedLodCode(float f) {
    // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
    // is caught first.
    if (std::isnan(f)) {
        return 0;
    }
    // The upper bound times 64 is exactly 255, so the code fits a byte; 1.5 gives 96.
    return std::min(static_cast<uint32_t>(std::clamp(f, 0.0f, 3.984375f) * 64.0f), 255u);
}
uint32_t SignedLodCode(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    // The range maps onto -128 to 127, with the fraction cut toward zero.
    const auto code = static_cast<int32_t>(std::clamp(f, -2.0f, 1.984375f) * 64.0f);
    // Masking to a byte drops the sign extension: -0.5 is -32 and becomes 0xE0. Without it a
    // negative code would overwrite the neighbouring lanes when the caller ORs it in.
    return static_cast<uint32_t>(std::clamp(code, -128, 127)) & 0xFFu;
}

// Packs the function into bits 0-2, the value into 4-11, the mask into 12-19 and the enable into
// bit 24. Function 3, value 0x80, mask 0xFF, enabled gives 0x010FF803.
uint32_t HiSCompareValue(const Platform::HiSCompareParams& p) {
    return (p.compareFunc & 7u) | (p.value & 0xFFu) << 4 | (p.mask & 0xFFu) << 12 | (p.enable ? 1u : 0u) << 24;
}

} // namespace

// Returns the end of what was written, which the bind calls hand straight to CommitCommands.
uint32_t* UniversalCmdBuffer::WriteStateImage(const uint32_t* image, uint32_t dwords, uint32_t* space) {
    return deCmdStream_.WriteCommands(dwords, image, space);
}

// Binding null writes no registers, so they keep the previous object's values; only the pointer
// and the dirty bit tell validation that nothing is bound. The pointer is not owned, so the object
// must outlive its use here.
void UniversalCmdBuffer::CmdBindMsaaState(const MsaaState* state) {
    if (state != nullptr) {
        uint32_t* p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(WriteStateImage(state->Image(), state->ImageDwords(), p));
    }
    msaaState_ = state;
    stateDirty_ |= 0x4;
}

// Same scheme as the MSAA bind, with dirty bit 0x1; a null state leaves the blend registers as
// they were.
void UniversalCmdBuffer::CmdBindColorBlendState(const ColorBlendState* state) {
    if (state != nullptr) {
        uint32_t* p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(WriteStateImage(state->Image(), state->ImageDwords(), p));
    }
    colorBlendState_ = state;
    stateDirty_ |= 0x1;
}

// Same scheme again, with dirty bit 0x2. CmdBindStateObject reaches these three binds with the
// hardware object already looked up.
void UniversalCmdBuffer::CmdBindDepthStencilState(const DepthStencilState* state) {
    if (state != nullptr) {
        uint32_t* p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(WriteStateImage(state->Image(), state->ImageDwords(), p));
    }
    depthStencilState_ = state;
    stateDirty_ |= 0x2;
}

void UniversalCmdBuffer::CmdSetInputAssemblyState(const Platform::InputAssemblyStateParams& params) {
    inputAssembly_ = params;
    // A topology past the table has no primitive type: none is drawn.
    primitiveCode_ = params.topology < std::size(kPrimitiveCode) ? kPrimitiveCode[params.topology] : 0;
    stateDirty_ |= 0x40;
    // Bit 8 makes UploadViewportStateTable rewrite the table's header, without its transforms or
    // scissors.
    ceTablesDirty_ |= 8;
    uint32_t* p = deCmdStream_.ReserveCommands();
    // This packet is built by hand because its offset carries an index, so it goes out on each
    // call and is not filtered against the engine's current value.
    p[0] = Type3Header(OpSetUconfigReg, 2);
    p[1] = 1u << kUconfigIndexShift | (RegPrimitiveType - Platform::UConfigRegBase);
    p[2] = primitiveCode_ & 0x3F;
    // Continues at p + 3, right behind the three dwords of the hand-built packet, so that one
    // commit covers both.
    p = deCmdStream_.WriteSetOneContextReg(RegRestartIndex, params.primitiveRestartIndex, p + 3);
    deCmdStream_.CommitCommands(p);
}

// Takes eight byte values, four to a register, with one updateMask bit per byte. A mask of 0x05
// gives lanes {0x00FF00FF, 0}: only bytes 0 and 2 of the first register change.
void UniversalCmdBuffer::CmdSetStencilRefMasks(const Platform::StencilRefMaskParams& params) {
    uint32_t words[2] = {};
    uint32_t lanes[2] = {};
    for (uint32_t i = 0; i < 8; ++i) {
        // Gathers each value, selected or not; the partial path below masks the unselected ones
        // out again.
        words[i / 4] |= uint32_t{params.values[i]} << (8 * (i % 4));
        if ((params.updateMask & (1u << i)) != 0) {
            lanes[i / 4] |= 0xFFu << (8 * (i % 4));
            // Only selected bytes reach the kept copy, so it follows what the registers hold after
            // a partial update.
            stencilRefMasks_[i] = params.values[i];
        }
    }
    uint32_t* p = deCmdStream_.ReserveCommands();
    // With all eight bytes given the whole register values are known and plain writes suffice.
    // Otherwise a read-modify-write must leave the unselected bytes alone.
    if (params.updateMask == 0xFF) {
        p = deCmdStream_.WriteSetOneContextReg(RegStencilRefMaskFront, words[0], p);
        p = deCmdStream_.WriteSetOneContextReg(RegStencilRefMaskFront + 1, words[1], p);
    } else {
        p = deCmdStream_.WriteContextRegRmw(RegStencilRefMaskFront, lanes[0], words[0] & lanes[0], p);
        p = deCmdStream_.WriteContextRegRmw(RegStencilRefMaskFront + 1, lanes[1], words[1] & lanes[1], p);
    }
    deCmdStream_.CommitCommands(p);
    stateDirty2_ |= 0x40;
}

void UniversalCmdBuffer::CmdSetTriangleRasterState(const Platform::TriangleRasterStateParams& params) {
    ceTables_.Sync().ceSyncFlags &= ~(1u << 8);
    triangleRaster_ = params;
    // The wireframe safe mode draws every fill mode as wireframe.
    if ((cachedSettings_ & CachedFillModeMask) == 2) {
        // The override goes into the kept copy and not just the register, so whoever reads
        // triangleRaster_ later sees the mode that is really drawn.
        triangleRaster_.fillMode = 1;
    }
    // Bit 4 makes UploadViewportStateTable rewrite the input assembly constants and the header.
    ceTablesDirty_ |= 4;
    stateDirty_ |= 0x80;
    const Platform::TriangleRasterStateParams& r = triangleRaster_;
    // The fill mode fills two fields, at bits 5 and 8, and bit 3 is set for each mode but 2. The
    // bias enable is doubled too, at bits 11 and 12. Cull mode 2, front face 1, fill mode 1 and
    // the rest zero give 0x20012E.
    rasterRegister_ = (r.cullMode & 3u) | (r.frontFace & 1u) << 2 | (r.fillMode != 2 ? 1u : 0u) << 3 |
                      (r.fillMode & 7u) << 5 | (r.fillMode & 7u) << 8 | (r.depthBiasEnable & 1u) << 11 |
                      (r.depthBiasEnable & 1u) << 12 | (r.provokingVertex & 1u) << 19 | 1u << 21;
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetOneContextReg(RegSuControl, rasterRegister_, p));
}

void UniversalCmdBuffer::CmdSetPointLineRasterState(const Platform::PointLineRasterStateParams& params) {
    // The first word holds the point size in both halves, the second the minimum low and the
    // maximum high, the third the line width. A point size of 1.0 is 8 eighths and gives
    // 0x00080008.
    const uint32_t values[3] = {FixedSize(params.pointSize) | FixedSize(params.pointSize) << 16,
                                FixedSize(params.pointSizeMin) | FixedSize(params.pointSizeMax) << 16,
                                FixedSize(params.lineWidth)};
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetContextRegs(RegPointSize, RegPointSize + 2, values, p));
    // The kept order is size, width, minimum, maximum, which differs from the register order
    // above.
    pointLineRaster_[0] = params.pointSize;
    pointLineRaster_[1] = params.lineWidth;
    pointLineRaster_[2] = params.pointSizeMin;
    pointLineRaster_[3] = params.pointSizeMax;
    stateDirty2_ |= 0x20;
}

void UniversalCmdBuffer::CmdSetDepthBiasState(const Platform::DepthBiasParams& params) {
    // The register takes the slope factor times sixteen, as float bits: 1.5 is written as 24.0.
    const uint32_t slope = std::bit_cast<uint32_t>(params.slopeScaledDepthBias * 16.0f);
    const uint32_t bias = std::bit_cast<uint32_t>(params.depthBias);
    // The slope and bias pair is written twice, so both register pairs always agree.
    const uint32_t values[5] = {std::bit_cast<uint32_t>(params.depthBiasClamp), slope, bias, slope, bias};
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetContextRegs(RegDepthBiasClamp, RegDepthBiasClamp + 4, values, p));
    // Keeps the caller's values, with the slope not yet multiplied.
    depthBias_ = params;
    stateDirty2_ |= 0x8;
}

void UniversalCmdBuffer::CmdSetBlendConst(const float (&constants)[4]) {
    const uint32_t values[4] = {std::bit_cast<uint32_t>(constants[0]), std::bit_cast<uint32_t>(constants[1]),
                                std::bit_cast<uint32_t>(constants[2]), std::bit_cast<uint32_t>(constants[3])};
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetContextRegs(RegBlendRed, RegBlendRed + 3, values, p));
    // The constants are copied, so the caller's array need not live past the call.
    std::copy(std::begin(constants), std::end(constants), blendConst_);
    stateDirty2_ |= 0x4;
}

void UniversalCmdBuffer::CmdSetDepthBounds(float minDepth, float maxDepth) {
    // Both bounds go out as raw float bits, neither sorted nor clamped, so the caller must pass
    // them in order.
    const uint32_t values[2] = {std::bit_cast<uint32_t>(minDepth), std::bit_cast<uint32_t>(maxDepth)};
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetContextRegs(RegDepthBoundsMin, RegDepthBoundsMin + 1, values, p));
    depthBounds_[0] = minDepth;
    depthBounds_[1] = maxDepth;
    stateDirty2_ |= 0x10;
}

void UniversalCmdBuffer::CmdSetGlobalScissor(const Platform::GlobalScissorParams& params) {
    // The far corner is summed in 64 bits: a rectangle reaching past 2^32
    // is clamped to the largest, never wrapped to a small one.
    const auto high = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0x4000)); };
    // The near corner stops one below the far corner's limit, which is exclusive. It also keeps
    // the top edge within bits 16-29, clear of bit 31.
    const auto low = [](uint32_t v) { return std::min<uint32_t>(v, 0x3FFF); };
    const uint32_t topLeft = 0x80000000u | low(params.left) | low(params.top) << 16;
    // A 1920 by 1080 rectangle at the origin gives 0x04380780.
    const uint32_t bottomRight = high(uint64_t{params.left} + params.width) | high(uint64_t{params.top} + params.height)
                                                                                  << 16;
    uint32_t* p = deCmdStream_.ReserveCommands();
    p = deCmdStream_.WriteSetOneContextReg(RegGlobalScissorTopLeft, topLeft, p);
    p = deCmdStream_.WriteSetOneContextReg(RegGlobalScissorTopLeft + 1, bottomRight, p);
    deCmdStream_.CommitCommands(p);
    // Keeps the rectangle as given, before clamping.
    globalScissor_ = params;
    stateDirty2_ |= 0x80;
}

void UniversalCmdBuffer::CmdSetUserClipPlanes(uint32_t firstPlane, uint32_t planeCount, const float (*planes)[4]) {
    // Six planes have registers; a range past them would write the
    // registers that follow, so it is refused whole.
    if (planeCount == 0 || firstPlane >= kUserClipPlaneCount || planeCount > kUserClipPlaneCount - firstPlane ||
        planes == nullptr) {
        // Testing firstPlane first keeps the subtraction from wrapping, and subtracting avoids a
        // sum that could overflow. First plane 4 with three planes is refused, since only two
        // remain.
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    uint32_t values[4 * kUserClipPlaneCount];
    for (uint32_t i = 0; i < planeCount; ++i) {
        for (uint32_t c = 0; c < 4; ++c) {
            values[4 * i + c] = std::bit_cast<uint32_t>(planes[i][c]);
        }
    }
    // Each plane takes four registers, and the range end is inclusive: first plane 2 with two
    // planes covers offsets 8 to 15, the eight values filled above.
    const uint32_t first = RegUserClipPlane0 + 4 * firstPlane;
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetContextRegs(first, first + 4 * planeCount - 1, values, p));
}

// Unlike most setters here, this one and its twin keep no copy and set no dirty bit; the register
// write is the whole effect.
void UniversalCmdBuffer::CmdSetHiSCompareState0(const Platform::HiSCompareParams& params) {
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetOneContextReg(RegHiSCompare0, HiSCompareValue(params), p));
}

void UniversalCmdBuffer::CmdSetHiSCompareState1(const Platform::HiSCompareParams& params) {
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetOneContextReg(RegHiSCompare0 + 1, HiSCompareValue(params), p));
}

void UniversalCmdBuffer::CmdSetAnisotropicLodCompensation(const float (&compensation)[4]) {
    // Only the level-5 samplers have the register.
    if (hwLevel_ != 5) {
        return;
    }
    // The outer two lanes are unsigned and the inner two signed. {1.0, -0.5, 0.0, 3.984375} gives
    // 0xFF00E040.
    const uint32_t value = UnsignedLodCode(compensation[0]) | SignedLodCode(compensation[1]) << 8 |
                           SignedLodCode(compensation[2]) << 16 | UnsignedLodCode(compensation[3]) << 24;
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetOneUconfigReg(RegLodCompensation, value, p));
}

void UniversalCmdBuffer::CmdSetMsaaQuadSamplePattern(uint32_t sampleCount,
                                                     const ::Platform::MsaaQuadSamplePattern& pattern) {
    // A pixel has sixteen sample slots; a larger count reads no further.
    const uint32_t samples = std::min(sampleCount, 16u);
    quadSamplePattern_ = pattern;
    // Keeps the count as passed, not the one limited to sixteen.
    samplePatternSamples_ = sampleCount;
    stateDirty_ |= 0x8;
    uint32_t distance = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        // Only the first pixel's samples are measured; the largest offset on either axis becomes
        // the distance.
        for (const int32_t offset : pattern.positions[0][i]) {
            // Widening to 64 bits first gives even the most negative 32-bit offset a defined
            // magnitude.
            distance = std::max(distance, static_cast<uint32_t>(std::abs(int64_t{offset})));
        }
    }
    uint32_t order[2] = {};
    MsaaState::ComputeSampleOrder(pattern.positions[0], samples, order);
    // Starts at zero, so any slot the packing leaves alone is written as zero. All sixteen
    // registers are written below, so nothing of an earlier pattern survives.
    uint32_t positions[16] = {};
    MsaaState::PackSamplePositions(pattern.positions, samples, positions);
    uint32_t* p = deCmdStream_.ReserveCommands();
    // Replaces just the four-bit distance field at bits 13-16 and leaves the rest of the register
    // alone: offsets of -6 and 3 give a distance of 6, written as 0xC000.
    p = deCmdStream_.WriteContextRegRmw(RegAaConfig, 0x1E000, (distance << 13) & 0x1E000, p);
    p = deCmdStream_.WriteSetContextRegs(RegSampleOrder, RegSampleOrder + 1, order, p);
    p = deCmdStream_.WriteSetContextRegs(RegSamplePositions, RegSamplePositions + 15, positions, p);
    deCmdStream_.CommitCommands(p);
}

void UniversalCmdBuffer::CmdBindBorderColorPalette(uint32_t bindPoint, const ::Platform::BorderColorPalette* palette) {
    // Only the lowest bit counts: even bind points are compute, odd ones graphics.
    const uint32_t point = bindPoint & 1;
    // With this setting a compute palette is neither written nor recorded, so the earlier entry
    // stays.
    if (point == 0 && (cachedSettings_ & CachedNoComputePalette) != 0) {
        return;
    }
    if (palette != nullptr) {
        const auto* ours = static_cast<const BorderColorPalette*>(palette);
        uint32_t* p = deCmdStream_.ReserveCommands();
        p = point == 0 ? deCmdStream_.WriteCommands(BorderColorPalette::ComputeDwords, ours->ComputeImage(), p)
                       : deCmdStream_.WriteCommands(BorderColorPalette::GraphicsDwords, ours->GraphicsImage(), p);
        deCmdStream_.CommitCommands(p);
    }
    // A null palette still replaces the entry and marks it dirty, though no packet is written for
    // it.
    palettes_[point] = palette;
    paletteDirty_[point] |= 0x2;
}

} // namespace Ardo4
