// The late stage's three-source vector visit: the guarded multiply, the
// clamped 24-bit multiplies, and the value-first shifts a generation has only
// in count-first form.
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

// The value-first shifts and the count-first forms that stand in for them.
constexpr struct {
    uint32_t plain, reversed;
} kReversedShifts[] = {{558, 555}, {560, 557}, {740, 736}, {742, 738}, {747, 744}, {749, 746}};

} // namespace

void SCExpanderLate::VisitVectorOp3(SCInstVectorOp3& inst) {
    for (const auto& s : kReversedShifts)
        if (inst.opcode == s.plain && !target->IsOpcodeNative(inst.opcode, false)) {
            changed |= SwapToReversedOpcode(&inst, s.reversed);
            return;
        }
    if (inst.opcode == 830 && !target->IsOpcodeNative(inst.opcode, false)) changed |= ExpandGuardedMulF32(&inst);
    if (inst.opcode == 761 || inst.opcode == 773) changed |= ExpandUnclampableMul24(&inst, true);
}

} // namespace sc
