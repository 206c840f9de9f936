// The late stage's scalar two-source visit: integer division, remainder and
// the 64-bit multiply where the target's scalar unit has none.
#include "SCExpanderLate.h"
#include "SCInstScalarAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCExpanderLate::VisitScalarOp2(SCInstScalarOp2& inst) {
    // Filtering first keeps the native query to the seven opcodes handled here. It also means the
    // second switch's default can only be opcode 453.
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
    case 401:
        // An immediate divisor goes to the by-constant expansion first. When that answers false,
        // control falls to the general 64-bit expansion.
        if (const SCOperand* d = inst.GetSrcOperand(1);
            d != nullptr && d->kind == OPERAND_IMMEDIATE &&
            ExpandScalarSDiv64ByConstant(&inst, static_cast<int64_t>(d->payload))) {
            changed = 1;
            break;
        }
        changed |= ExpandSDiv64(&inst);
        break;
    case 403:
        // The payload goes in unsigned here, where case 401 casts it: all ones divides by 2^64-1
        // here but by -1 there.
        if (const SCOperand* d = inst.GetSrcOperand(1);
            d != nullptr && d->kind == OPERAND_IMMEDIATE && ExpandScalarUDiv64ByConstant(&inst, d->payload)) {
            changed = 1;
            break;
        }
        changed |= ExpandUDiv64(&inst);
        break;
    case 441: changed |= ExpandScalarSRem(&inst); break;
    case 442: changed |= ExpandScalarURem(&inst); break;
    default: changed |= ExpandScalarMul64(&inst); break;
    }
}

} // namespace sc
