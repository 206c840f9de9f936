// Scalar compares into SCC: the hardware opcode comes from the opcode and
// its condition, the two sources take at most one literal between them. A
// compare-select is the compare followed by the select of source 2 where
// SCC is set, else source 3, as wide as its destination.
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
    if (!inst.HasFourSources()) return;
    constexpr uint32_t kSelect32 = 393, kSelect64 = 394;
    if (inst.SrcSlotCount() < 4 || inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr) {
        SetEncodeFailed();
        return;
    }
    const uint32_t selectIf = SrcCode(inst, 2, 0);
    const uint32_t selectLiteral = emitter->Literal();
    const uint32_t selectElse = SrcCode(inst, 3, 0);
    if (selectIf == 255 && selectElse == 255 && emitter->Literal() != selectLiteral) SetEncodeFailed();
    const uint32_t select = inst.GetDst(0)->size > 4 ? kSelect64 : kSelect32;
    emitter->EncodeSOP2(Hw(select), ScalarDstCode(inst, 0, 0), selectIf, selectElse);
}

} // namespace sc
