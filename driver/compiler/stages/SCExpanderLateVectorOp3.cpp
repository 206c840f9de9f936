// The late stage's three-source vector visit: the guarded multiply.
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCExpanderLate::VisitVectorOp3(SCInstVectorOp3& inst) {
    if (inst.opcode == 830 && !target->IsOpcodeNative(inst.opcode, false)) changed |= ExpandGuardedMulF32(&inst);
    if (inst.opcode == 761 || inst.opcode == 773) changed |= ExpandUnclampableMul24(&inst, true);
}

} // namespace sc
