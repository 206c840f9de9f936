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

bool DstIsVcc(const SCInst& inst, uint32_t n) {
    const SCOperand* d = inst.GetDst(n);
    return d != nullptr && d->kind == OPERAND_VCC;
}

} // namespace

// The classes' own answers, but for the compare, whose answer asks the
// target through the graph holding it: here the session's is asked, so
// that an instruction not linked yet is answered as it will be.
bool SCLegalizer::CarryNeedsLongForm(MachineSession& c, const SCInst& inst) {
    if (dynamic_cast<const SCInstVectorOpc*>(&inst) != nullptr) {
        // A generation whose one-word compares take any source writes any
        // lane mask from them.
        if (ir::Target(c).SubDwordCapability(2) && inst.SrcSlotCount() > 0 && inst.GetSrcOperand(0) != nullptr &&
            legalise::SlotSize(inst, 0) <= 4)
            return false;
        return !DstIsVcc(inst, 0);
    }
    const auto* alu = dynamic_cast<const SCInstVectorAlu*>(&inst);
    const bool perClass = dynamic_cast<const SCInstVectorOp2*>(&inst) != nullptr ||
                          dynamic_cast<const SCInstVectorOp3WithTwoOperands*>(&inst) != nullptr ||
                          dynamic_cast<const SCInstVectorOp2CarryIn*>(&inst) != nullptr ||
                          dynamic_cast<const SCInstVectorOp2Cndmask*>(&inst) != nullptr;
    return perClass && alu->NeedsVop3ForOperands();
}

} // namespace sc
