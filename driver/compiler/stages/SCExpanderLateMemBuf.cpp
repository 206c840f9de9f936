// The late stage's buffer visit: a twelve-byte access the generation cannot
// encode becomes an eight-byte and a four-byte one; an append or consume
// becomes one atomic add by the wave's first active lane, on every
// generation.
#include "SCExpanderLate.h"

#include "SCInstHsaMem.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kLoad12 = 12, kStore12 = 41;
constexpr uint32_t kAppend = 268, kConsume = 269;

} // namespace

void SCExpanderLate::VisitMemBuf(SCInstMemBuf& inst) {
    if (target->IsOpcodeNative(inst.opcode, false)) return;
    if (inst.opcode == kLoad12)
        changed |= SplitBufferLoad12(&inst);
    else if (inst.opcode == kStore12)
        changed |= SplitBufferStore12(&inst);
}

void SCExpanderLate::VisitUbufAtomic(SCInstUbufAtomic& inst) {
    VisitMemBuf(inst);
    if (inst.opcode == kAppend || inst.opcode == kConsume) changed |= ExpandBufferAppendAtomic(&inst);
}

} // namespace sc
