// The late stage's one-source vector visit: what the target cannot encode of
// the 16-bit and 64-bit bit scans becomes 32-bit scans with fix-ups, and the
// float operations with defined results at zero or at the range's ends get
// them from selects and medians, the fractions that keep a signed zero from
// the plain fraction and a class test; the correctly rounded square root comes
// from the refined estimate; the fraction becomes the hardware's; the
// unsigned reciprocal of the integer divisions comes from the float one.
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
    case 674: changed |= ExpandUnsignedReciprocal(&inst); break;
    case 704: changed |= ExpandHalfViaFloat(&inst, 705); break;
    case 705: changed |= ExpandFract(&inst, false); break;
    case 706: changed |= ExpandFract64(&inst); break;
    case 707: changed |= ExpandFractSignedZero(&inst, true); break;
    case 708: changed |= ExpandFractSignedZero(&inst, false); break;
    case 709: changed |= ExpandFractSignedZero64(&inst); break;
    case 732: changed |= ExpandLogZeroClamp(&inst); break;
    case 915: changed |= ExpandRcpClamp(&inst, 918); break;
    case 921: changed |= ExpandRcpZero(&inst, 918); break;
    case 928: changed |= ExpandRsqClamp(&inst); break;
    case 929: changed |= ExpandZeroClampF64(&inst); break;
    case 933: changed |= ExpandRsqZero(&inst); break;
    case 950: changed |= ExpandSmallInputScaledF32(&inst); break;
    case 951: changed |= ExpandSmallInputScaledF64(&inst); break;
    default: break;
    }
}

} // namespace sc
