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
    // Skip mode takes its bit from source 1 of source 0; it compares
    // nothing.
    constexpr uint32_t kOpSetSkip = 483;
    if (inst.opcode == kOpSetSkip) {
        if (inst.SrcSlotCount() < 2) {
            SetEncodeFailed();
            return;
        }
        emitter->EncodeSOPC(Hw(kOpSetSkip), SrcCode(inst, 0, 0), SrcCode(inst, 1, 0));
        return;
    }
    const int32_t hw = target->HardwareCompareOpcode(inst.opcode, inst.GetCondition());
    if (hw < 0 || inst.SrcSlotCount() < 2) {
        SetEncodeFailed();
        return;
    }
    // Two sources take one literal between them: a second, different one
    // would be lost.
    const auto codesOf = [&](uint32_t first, uint32_t(&codes)[2]) {
        codes[0] = SrcCode(inst, first, 0);
        const uint32_t literal = emitter->Literal();
        codes[1] = SrcCode(inst, first + 1, 0);
        if (codes[0] == 255 && codes[1] == 255 && emitter->Literal() != literal) SetEncodeFailed();
    };
    uint32_t compared[2];
    codesOf(0, compared);
    emitter->EncodeSOPC(static_cast<uint32_t>(hw), compared[0], compared[1]);
    if (!inst.HasFourSources()) return;
    constexpr uint32_t kSelect32 = 393, kSelect64 = 394;
    if (inst.SrcSlotCount() < 4 || inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr) {
        SetEncodeFailed();
        return;
    }
    uint32_t selected[2];
    codesOf(2, selected);
    const uint32_t select = inst.GetDst(0)->size > 4 ? kSelect64 : kSelect32;
    emitter->EncodeSOP2(Hw(select), ScalarDstCode(inst, 0, 0), selected[0], selected[1]);
}

} // namespace sc
