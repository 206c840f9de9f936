// One step of the scalar shift-and-subtract division: with q the quotient
// so far, r the remainder and d the shifted divisor,
//   diff = r - d          (SCC: the subtract borrowed, r < d)
//   r'   = SCC ? r : diff
//   bit  = SCC ? 0 : 1
//   q'   = q + bit
// Destinations q', r', diff, bit; sources q, r, d.
#include "SCAssembler.h"

#include "SCEmitter.h"
#include "SCInst.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpSubtract = 493, kOpSelect = 393, kOpAdd = 330;

} // namespace

void SCAssembler::EncodeDivisionStep(SCInst& inst) {
    const int32_t subtract = emitter->GetHwOpcode(kOpSubtract);
    const int32_t select = emitter->GetHwOpcode(kOpSelect);
    const int32_t add = emitter->GetHwOpcode(kOpAdd);
    if (subtract < 0 || select < 0 || add < 0 || inst.GetDstCount() < 4 || inst.SrcSlotCount() < 3) {
        SetEncodeFailed();
        return;
    }
    const uint32_t zero = static_cast<uint32_t>(target->InlineConstantCode32(0));
    const uint32_t one = static_cast<uint32_t>(target->InlineConstantCode32(1));
    emitter->EncodeSOP2(static_cast<uint32_t>(subtract), ScalarDstCode(inst, 2, 0), SrcCode(inst, 1, 0),
                        SrcCode(inst, 2, 0));
    emitter->EncodeSOP2(static_cast<uint32_t>(select), ScalarDstCode(inst, 1, 0), SrcCode(inst, 1, 0),
                        ScalarDstCode(inst, 2, 0));
    emitter->EncodeSOP2(static_cast<uint32_t>(select), ScalarDstCode(inst, 3, 0), zero, one);
    emitter->EncodeSOP2(static_cast<uint32_t>(add), ScalarDstCode(inst, 0, 0), SrcCode(inst, 0, 0),
                        ScalarDstCode(inst, 3, 0));
}

} // namespace sc
