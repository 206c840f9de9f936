// The early stage's one-source vector visit: bit counts and bit reverses of
// the widths the target cannot encode, the four-result cube operation, and
// the half-precision operations done in single precision between
// conversions, the sine and cosine of an angle in radians as the hardware's
// of revolutions. The other transcendentals and the 64-bit conversions wait
// for their emulation routines and stay as they are until then.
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
    case 615:
        ExpandSinCos(&inst, 613);
        changed = 1;
        break;
    case 946:
        ExpandSinCos(&inst, 944);
        changed = 1;
        break;
    case 611:
    case 942: changed |= ExpandHyperbolicSinCos(&inst); break;
    case 969: changed |= ExpandTanh(&inst); break;
    default: changed |= ExpandHalfOp1(inst); break;
    }
}

bool SCExpanderEarly::ExpandHalfOp1(SCInstVectorOp1& inst) {
    // The half forms whose single form the target has or another visit
    // expands; the pairs are (half, single).
    static constexpr uint32_t kViaFloat[][2] = {
        {580, 581}, {612, 613}, {622, 626}, {623, 627}, {638, 639}, {654, 655}, {685, 686}, {697, 698},
        {704, 705}, {733, 734}, {917, 918}, {925, 926}, {930, 931}, {943, 944}, {947, 948}, {971, 972},
    };
    for (const auto& [half, single] : kViaFloat)
        if (inst.opcode == half) return ExpandHalfViaFloat(&inst, single);
    return false;
}

} // namespace sc
