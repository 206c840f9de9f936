// The late stage's packed visit: packed 16-bit shifts and medians the target
// cannot run become one operation per half.
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCExpanderLate::VisitVectorOp3Packed(SCInstVectorOp3Packed& inst) {
    if (target->IsOpcodeNative(inst.opcode, false) && inst.omod == 0) return;
    switch (inst.opcode) {
    case 863: changed |= SplitPackedIntoHalves(&inst, 555); break;
    case 879: changed |= SplitPackedIntoHalves(&inst, 736); break;
    case 880: changed |= SplitPackedIntoHalves(&inst, 744); break;
    case 890:
        SplitPackedWithPerm(&inst, 797);
        changed = 1;
        break;
    case 891:
        SplitPackedWithPerm(&inst, 799);
        changed = 1;
        break;
    // The other packed operations split into 16-bit opcodes that have no
    // meaning here yet; they stay for the encoder to refuse.
    default: break;
    }
}

} // namespace sc
