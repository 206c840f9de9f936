// The late stage's scalar two-source visit: integer division, remainder and
// the 64-bit multiply where the target's scalar unit has none; the 64-bit
// divisions by the constants that need no division.
#include "SCExpanderLate.h"
#include "SCInstScalarAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCExpanderLate::VisitScalarOp2(SCInstScalarOp2& inst) {
    switch (inst.opcode) {
    case 400:
    case 401:
    case 402:
    case 403:
    case 441:
    case 442:
    case 453: break;
    default: return;
    }
    if (target->IsOpcodeNative(inst.opcode, false)) return;
    switch (inst.opcode) {
    case 400: changed |= ExpandScalarSDiv(&inst); break;
    case 402: changed |= ExpandScalarUDiv(&inst); break;
    // The general 64-bit division is not built: a divisor without a
    // shortcut leaves the division for the encoder to refuse.
    case 401:
        if (const SCOperand* d = inst.GetSrcOperand(1); d != nullptr && d->kind == OPERAND_IMMEDIATE)
            changed |= ExpandSDiv64ByConstant(&inst, static_cast<int64_t>(d->payload));
        break;
    case 403:
        if (const SCOperand* d = inst.GetSrcOperand(1); d != nullptr && d->kind == OPERAND_IMMEDIATE)
            changed |= ExpandUDiv64ByConstant(&inst, d->payload);
        break;
    case 441: changed |= ExpandScalarSRem(&inst); break;
    case 442: changed |= ExpandScalarURem(&inst); break;
    default: changed |= ExpandScalarMul64(&inst); break;
    }
}

} // namespace sc
