// Bit counts and bit reverses of the widths the hardware lacks, from the
// 32-bit count-and-add (567) and the 32-bit reverse (576).
//
//   t0 = op570 v0       =>   h = op567 v0[4:4], #0;  t0 = op567 v0[0:4], h
//   t0 = op575 v0       =>   r = op576 v0;           t0 = op745 #16, r
//   t0 = op577 v0       =>   l = op576 v0[0:4]; h = op576 v0[4:4]; t0 = op307 h, l
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kCountAdd = 567, kCount16 = 568, kCount64 = 570;
constexpr uint32_t kReverse16 = 575, kReverse32 = 576;
constexpr uint32_t kShiftRightRev = 745, kCombine = 307;

// Dword `dword` of source 0 into slot `slot`: the register at its
// sub-location, or that half of an 8-byte immediate.
void SourceDword(MachineSession& c, SCInst* to, uint32_t slot, const SCInst* from, uint32_t dword) {
    const SCOperand* op = from->GetSrcOperand(0);
    if (op != nullptr && op->IsImmediate()) {
        to->SetSrcImmed(slot, static_cast<uint32_t>(op->payload >> (32 * dword)));
        return;
    }
    to->SetSrcOperandSub(slot, from->GetSrcOperand(0), from->SrcSubLoc(0) + 4 * dword, 4, c, 0);
}

} // namespace

bool SCExpander::ExpandBitCount(SCInst* inst) {
    if (inst->opcode != kCount64) {
        SCInst* result = Last(inst, kCountAdd);
        const SCOperand* op = inst->GetSrcOperand(0);
        if (op != nullptr && op->IsImmediate()) {
            const uint32_t mask = inst->opcode == kCount16 ? 0xffffu : 0xffffffffu;
            result->SetSrcImmed(0, static_cast<uint32_t>(op->payload) & mask);
        } else {
            result->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0),
                                     inst->opcode == kCount16 ? 2 : inst->SrcSlotSize(0), *compiler, 0);
        }
        result->SetSrcImmed(1, 0);
        return Complete(inst, result);
    }
    SCInst* high = VectorBefore(inst, kCountAdd);
    SourceDword(*compiler, high, 0, inst, 1);
    high->SetSrcImmed(1, 0);
    SCInst* result = Last(inst, kCountAdd);
    SourceDword(*compiler, result, 0, inst, 0);
    SetSrcFromInst(result, 1, high);
    return Complete(inst, result);
}

bool SCExpander::ExpandBitReverse(SCInst* inst) {
    if (inst->opcode == kReverse16) {
        // The reversed 16 bits land in the high half.
        SCInst* reversed = VectorBefore(inst, kReverse32);
        SourceDword(*compiler, reversed, 0, inst, 0);
        SCInst* result = Last(inst, kShiftRightRev);
        result->SetSrcImmed(0, 16);
        SetSrcFromInst(result, 1, reversed);
        return Complete(inst, result);
    }
    SCInst* low = VectorBefore(inst, kReverse32);
    SourceDword(*compiler, low, 0, inst, 0);
    SCInst* high = VectorBefore(inst, kReverse32);
    SourceDword(*compiler, high, 0, inst, 1);
    SCInst* result = Last(inst, kCombine);
    SetSrcFromInst(result, 0, high);
    SetSrcFromInst(result, 1, low);
    return Complete(inst, result);
}

} // namespace sc
