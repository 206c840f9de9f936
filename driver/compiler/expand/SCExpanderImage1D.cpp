// A one-dimensional image read as a two-dimensional one of height 1: the
// address gains a y coordinate after x (the texel centre 0.5 for a
// sample or gather with normalised coordinates, else row 0), the y texel
// offset field is cleared and each gradient gains a zero y component:
//
//   32-bit address  (offsets, bias, compare, dx, dy, x, rest)
//               ->  (offsets & 0xFFFFC0FF, bias, compare, dx, 0, dy, 0, x, y, rest)
//   16-bit address  halves x a b c  ->  x y | a b | c 0
//
// A size query reports no height: its y result is 0 (a one-dimensional
// array's layer count moves from y to z).
#include "SCExpander.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstImage.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kDim1D = 1, kDim2D = 2, kDim1DArray = 8, kDim2DArray = 9;
constexpr uint32_t kSizeQuery = 225;
constexpr uint32_t kSampleGradients = 229, kSampleGradientsClamped = 230, kSampleLevel = 231;
constexpr uint32_t kCombine = 307, kMove = 824, kAnd = 553, kPermute = 855;
constexpr uint8_t kHalfAddress = 0x4;
constexpr uint32_t kClearOffsetY = 0xFFFFC0FFu;
constexpr uint32_t kLowHalf = 0xFFFFu;
constexpr uint32_t kFloatHalf = 0x3F000000u, kHalfHalf = 0x3800u;
// Permute selectors, bytes 0-3 of source 1 and 4-7 of source 0: x low
// and source 0's low half above it; source 0's high half low and source
// 1's low half above it; source 1's high half low and source 0's low half
// above it.
constexpr uint32_t kXThenY = 0x05040100u, kShiftUp = 0x01000706u, kLastHalf = 0x05040302u;

} // namespace

bool SCExpander::ExpandImage1DTo2D(SCInst* inst) {
    auto* image = static_cast<SCInstImage*>(inst);
    MachineSession& c = *compiler;
    const bool array = image->dimension == kDim1DArray;
    image->dimension = array ? kDim2DArray : kDim2D;
    if (inst->opcode == kSizeQuery) {
        const bool rewrite = array ? image->channelEnable[2] != 0 : image->channelEnable[1] != 0;
        SCOperand* dst = inst->GetDst(0);
        const int dwords = (dst->size + 3) / 4;
        if (rewrite && dwords == 1) {
            SCInst* zero = NewInstOfOpcode(c, kMove);
            zero->SetSrcImmed(0, 0);
            Replace(inst, zero);
        } else if (rewrite) {
            SCInst* combine = NewInstOfOpcode(c, kCombine);
            combine->SetDstOperand(0, dst);
            inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)),
                         4 * (dwords - 1));
            SCOperand* sizes = inst->GetDst(0);
            int used = 0;
            uint32_t slot = 0;
            auto next = [&](int count) {
                combine->SetSrcOperandSub(slot++, sizes, 4 * used, 4 * count, c, 0);
                used += count;
            };
            if (image->channelEnable[0]) next(1);
            if (array && image->channelEnable[1]) next(1);
            combine->SetSrcImmed(slot++, 0);
            if (used < dwords - 1) next(dwords - 1 - used);
            SCBlock::InsertAfter(inst->block, inst, combine);
        }
        if (array) image->channelEnable[2] = image->channelEnable[1];
        image->channelEnable[1] = 0;
        return true;
    }

    SCOperand* address = inst->GetSrcOperand(0);
    const int base = inst->SrcSubLoc(0);
    const int dwords = (inst->SrcSlotSize(0) != 0 ? inst->SrcSlotSize(0) : address->size) / 4;
    const bool sampled = inst->GetSamplerSrcIndex() >= 0 && image->unorm == 0;
    const bool half = (image->imageControl & kHalfAddress) != 0;
    const bool gradients = inst->opcode == kSampleGradients || inst->opcode == kSampleGradientsClamped;
    SCInst* combine = NewInstOfOpcode(c, kCombine);
    uint32_t slot = 0;
    int read = 0; // dwords of the old address taken
    int bytes = 0;
    auto fromAddress = [&](SCInst* to, uint32_t n, int k, int count) {
        to->SetSrcOperandSub(n, address, base + 4 * k, 4 * count, c, 0);
    };
    auto immediate = [&](uint32_t value) {
        combine->SetSrcImmed(slot++, value);
        bytes += 4;
    };
    auto copy = [&](int count) {
        fromAddress(combine, slot++, read, count);
        bytes += 4 * count;
        read += count;
    };
    auto take = [&](SCInst* made) {
        InsertBefore(inst, made);
        combine->SetSrcOperandSub(slot++, made->GetDst(0), 0, 4, c, 0);
        bytes += 4;
    };
    auto masked = [&](uint32_t mask) {
        SCInst* m = NewVectorInst(kAnd);
        fromAddress(m, 0, read++, 1);
        m->SetSrcImmed(1, mask);
        take(m);
    };
    // Source 0 the dword at k, or the immediate when k is negative; source
    // 1 likewise.
    auto permute = [&](int k0, uint32_t immediate0, int k1, uint32_t selector) {
        SCInst* p = NewVectorInst(kPermute);
        if (k0 >= 0)
            fromAddress(p, 0, k0, 1);
        else
            p->SetSrcImmed(0, immediate0);
        if (k1 >= 0)
            fromAddress(p, 1, k1, 1);
        else
            p->SetSrcImmed(1, 0);
        p->SetSrcImmed(2, selector);
        take(p);
    };

    if (image->offsetForm) masked(kClearOffsetY);
    if (image->biasForm) copy(1);
    if (image->compareForm) copy(1);
    if (!half) {
        if (gradients)
            for (int g = 0; g < 2; ++g) {
                copy(1);
                immediate(0);
            }
        copy(1);
        immediate(sampled ? kFloatHalf : 0);
    } else {
        if (gradients) {
            masked(kLowHalf);
            masked(kLowHalf);
        }
        const int halves = 1 + (array ? 1 : 0) + (inst->opcode == kSampleLevel ? 1 : 0) + (image->clampLodForm ? 1 : 0);
        permute(-1, sampled ? kHalfHalf : 0, read, kXThenY);
        if (halves > 1) permute(read, 0, halves == 2 ? -1 : read + 1, kShiftUp);
        // Four halves spill into a third dword: the last one moves down
        // from the high half of the second.
        if (halves > 3) permute(-1, 0, read + 1, kLastHalf);
        read += (halves + 1) / 2;
    }
    if (read < dwords) copy(dwords - read);
    combine->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)), bytes);
    InsertBefore(inst, combine);
    inst->SetSrcOperand(0, combine->GetDst(0));
    return true;
}

} // namespace sc
