// The late stage's one-source vector visit: what the target cannot encode of
// the 16-bit and 64-bit bit scans becomes 32-bit scans with fix-ups.
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCExpanderLate::VisitVectorOp1(SCInstVectorOp1& inst) {
    if (target->IsOpcodeNative(inst.opcode, false)) return;
    switch (inst.opcode) {
    case 688: changed |= ExpandFindFirstBitHighSigned16(&inst); break;
    case 690: changed |= ExpandFindFirstBitHighSigned64(&inst); break;
    case 691: changed |= ExpandFindFirstBitHigh16(&inst); break;
    case 693: changed |= ExpandFindFirstBitHigh64(&inst); break;
    case 694: changed |= ExpandFindFirstBitLow16(&inst); break;
    case 696: changed |= ExpandFindFirstBitLow64(&inst); break;
    default: break;
    }
}

} // namespace sc
