// Whether a vector instruction's carry or mask operands keep it in the
// three-operand encoding: the one-word forms read and write those lane
// masks only in VCC.
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr int kFamilyNewest = 7;

bool DstIsVcc(const SCInst& inst, uint32_t n) {
    const SCOperand* d = inst.GetDst(n);
    return d != nullptr && d->kind == OPERAND_VCC;
}

bool SrcIsVcc(const SCInst& inst, uint32_t slot) {
    return slot < inst.SrcSlotCount() && inst.GetSrcOperand(slot) != nullptr && inst.GetSrcKind(slot) == OPERAND_VCC;
}

} // namespace

bool SCLegalizer::CarryNeedsLongForm(MachineSession& c, const SCInst& inst) {
    if (dynamic_cast<const SCInstVectorOp2CarryIn*>(&inst) != nullptr) {
        const int out = inst.GetCarryOutDstIndex();
        return (out >= 0 && !DstIsVcc(inst, static_cast<uint32_t>(out))) || !SrcIsVcc(inst, 2);
    }
    if (dynamic_cast<const SCInstVectorOp2Cndmask*>(&inst) != nullptr) return !SrcIsVcc(inst, 2);
    if (dynamic_cast<const SCInstVectorOpc*>(&inst) != nullptr) {
        // The newest family's one-word compares write any lane mask.
        if (ir::Target(c).Family() == kFamilyNewest && inst.SrcSlotCount() > 0 && inst.GetSrcOperand(0) != nullptr &&
            legalise::SlotSize(inst, 0) <= 4)
            return false;
        return !DstIsVcc(inst, 0);
    }
    // Both two-source classes, the one with a one-word form and the one
    // without.
    if (dynamic_cast<const SCInstVectorOp2*>(&inst) != nullptr ||
        dynamic_cast<const SCInstVectorOp3WithTwoOperands*>(&inst) != nullptr) {
        const int out = inst.GetCarryOutDstIndex();
        return out >= 0 && static_cast<uint32_t>(out) < inst.GetDstCount() &&
               !DstIsVcc(inst, static_cast<uint32_t>(out));
    }
    return false;
}

} // namespace sc
