// The late stage's data-share visit: the lane swizzle reads its pattern from
// the instruction's offset, so a second source it was given is dropped.
#include "SCExpanderLate.h"

#include "SCInstHsaMem.h"

namespace sc {

namespace {

constexpr uint32_t kSwizzle = 126;

} // namespace

void SCExpanderLate::VisitDataShareAtomic(SCInstDataShareAtomic& inst) {
    if (inst.opcode != kSwizzle || inst.SrcSlotCount() != 2) return;
    inst.RemoveSrc(1);
    changed = 1;
}

} // namespace sc
