// Scalar compares into SCC: the hardware opcode comes from the opcode and
// its condition, the two sources take at most one literal between them.
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstScalarAlu.h"
#include "SCTargetInfo.h"

namespace sc {

void SCAssembler::VisitScalarOpc(SCInstScalarOpc& inst) {
    const int32_t hw = target->HardwareCompareOpcode(inst.opcode, inst.GetCondition());
    if (hw < 0 || inst.SrcSlotCount() < 2) {
        SetEncodeFailed();
        return;
    }
    const uint32_t src0 = SrcCode(inst, 0, 0);
    const uint32_t firstLiteral = emitter->Literal();
    const uint32_t src1 = SrcCode(inst, 1, 0);
    if (src0 == 255 && src1 == 255 && emitter->Literal() != firstLiteral) SetEncodeFailed();
    emitter->EncodeSOPC(static_cast<uint32_t>(hw), src0, src1);
}

} // namespace sc
