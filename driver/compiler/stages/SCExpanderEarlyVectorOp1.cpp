// The early stage's one-source vector visit: bit counts and bit reverses of
// the widths the target cannot encode, and the four-result cube operation. The other narrow forms (half
// precision through single, transcendentals, 64-bit conversions) wait for
// their emulation routines and stay as they are until then.
#include "SCExpanderEarly.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCExpanderEarly::VisitVectorOp1(SCInstVectorOp1& inst) {
    if (target->IsOpcodeNative(inst.opcode, false)) return;
    switch (inst.opcode) {
    case 568:
    case 569:
    case 570: changed |= ExpandBitCount(&inst); break;
    case 575:
    case 577: changed |= ExpandBitReverse(&inst); break;
    case 616: changed |= SplitFourChannelOp(&inst); break;
    default: break;
    }
}

} // namespace sc
