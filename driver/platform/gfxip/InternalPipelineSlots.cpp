/*
 * Answers from a slot number alone whether a graphics level has a pipeline and which colour
 * targets, swizzles, write masks and flags it is made with. The eight export-format variants
 * repeat in the same order through the copy and clear ranges, so plain arithmetic on the slot
 * finds the variant and the target. The functions keep no state, and the order of kVariants is
 * part of the slot numbering.
 */
#include "gfxip/InternalPipelineSlots.h"

#include "core/Formats.h"
#include "gfxip/InternalPipelines.h"

namespace GfxIp {

namespace {

struct TargetVariant {
    uint32_t format;
    uint8_t swizzle[4];
    uint8_t writeMask;
};

constexpr uint8_t X = ::Platform::SwizzleX;
constexpr uint8_t Y = ::Platform::SwizzleY;
constexpr uint8_t Z = ::Platform::SwizzleZ;
constexpr uint8_t W = ::Platform::SwizzleW;
constexpr uint8_t C0 = ::Platform::SwizzleZero;
constexpr uint8_t C1 = ::Platform::SwizzleOne;

// The export-format variants of the copy and clear families: 32ABGR, 32GR,
// 32R, FP16, SINT16, SNORM16, UINT16, UNORM16.
constexpr TargetVariant kVariants[8] = {
    {81, {X, Y, Z, W}, 0xF}, {75, {X, Y, C0, C1}, 0x3}, {72, {X, C0, C0, C1}, 0x1}, {32, {X, Y, Z, W}, 0xF},
    {70, {X, Y, Z, W}, 0xF}, {66, {X, Y, Z, W}, 0xF},   {69, {X, Y, Z, W}, 0xF},    {65, {X, Y, Z, W}, 0xF},
};

constexpr TargetVariant kRgba8 = {32, {X, Y, Z, W}, 0xF};
constexpr TargetVariant kStencil8 = {18, {X, C0, C0, C1}, 0x1};
constexpr TargetVariant kDepth32 = {74, {X, C0, C0, C1}, 0x1};
// The swizzle exchanges the first two components and the mask enables only the second one, so the
// first is left unwritten, unlike with kStencil8.
constexpr TargetVariant kStencilCopy = {28, {Y, X, C0, C1}, 0x2};

constexpr uint32_t SlotDccDecompress = 9;
constexpr uint32_t SlotCopyFirst = 15;
constexpr uint32_t SlotClearFirst = 23;
// Slots 23 to 86 are 64 slots: eight targets with eight variants each.
constexpr uint32_t SlotClearLast = 86;

void SetTarget(::Platform::GraphicsPipelineCreateInfo* info, uint32_t index, const TargetVariant& v) {
    info->targets[index].format = v.format;
    info->targets[index].writeMask = v.writeMask;
    for (uint32_t c = 0; c < 4; ++c) {
        info->targets[index].swizzle[c] = v.swizzle[c];
    }
}

} // namespace

// True does not promise a code object: index 36 has no enumerator yet passes the final bound
// check, which is why the creation loop also tests the record's data.
bool ChipHasComputePipeline(uint32_t gfxLevel, uint32_t index) {
    if (index >= 27 && index <= 30) {
        return gfxLevel > 2;
    }
    if (index == 81 || index == 82) {
        return gfxLevel >= 1 && gfxLevel <= 4;
    }
    if (index >= 83 && index <= 96) {
        return gfxLevel == 5;
    }
    return index < ComputePipelineCount;
}

bool ChipHasGraphicsPipeline(uint32_t gfxLevel, uint32_t index) {
    return index < GraphicsPipelineCount && (index != SlotDccDecompress || gfxLevel > 2);
}

// Slots that match no branch, such as 10 or 12, keep the zeroed structures: no colour target and
// no flags.
void DescribeInternalGraphicsPipeline(uint32_t slot, ::Platform::GraphicsPipelineCreateInfo* info,
                                      GraphicsInternalCreateInfo* internal) {
    *info = {};
    *internal = {};
    if (slot < 9) {
        // Slots 0 to 8 go in threes; only the third of each, 2, 5 and 8, has a colour target.
        if (slot % 3 == 2) {
            SetTarget(info, 0, kStencil8);
        }
    } else if (slot == SlotDccDecompress) {
        SetTarget(info, 0, kRgba8);
        internal->flags = 4;
    } else if (slot == 13 || slot == 14) {
        SetTarget(info, 0, kRgba8);
        internal->flags = slot == 13 ? 1 : 2;
    } else if (slot >= SlotCopyFirst && slot < SlotClearFirst) {
        SetTarget(info, 0, kVariants[slot - SlotCopyFirst]);
    } else if (slot >= SlotClearFirst && slot <= SlotClearLast) {
        // Slot 42 gives n = 19, hence target 2 and variant 3 (FP16). The largest n is 63, so the
        // target index stays at or below 7.
        const uint32_t n = slot - SlotClearFirst;
        SetTarget(info, n / 8, kVariants[n % 8]);
    } else if (slot == 88) {
        SetTarget(info, 0, kDepth32);
    } else if (slot == 89) {
        SetTarget(info, 0, kRgba8);
        internal->flags = 8;
    } else if (slot == 91) {
        SetTarget(info, 0, kStencilCopy);
    }
}

} // namespace GfxIp
