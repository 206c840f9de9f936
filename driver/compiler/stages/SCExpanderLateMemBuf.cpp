// The late stage's buffer visit: a twelve-byte access the generation cannot
// encode becomes an eight-byte and a four-byte one.
#include "SCExpanderLate.h"

#include "SCInstHsaMem.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kLoad12 = 12, kStore12 = 41;

} // namespace

void SCExpanderLate::VisitMemBuf(SCInstMemBuf& inst) {
    if (target->IsOpcodeNative(inst.opcode, false)) return;
    if (inst.opcode == kLoad12)
        changed |= SplitBufferLoad12(&inst);
    else if (inst.opcode == kStore12)
        changed |= SplitBufferStore12(&inst);
}

} // namespace sc
