// The early stage's receive-lane visit: the predicate and the lane mask the
// instruction reads become a mask instruction, the two combined and a select
// after it (the instruction's own predication rules). An instruction whose
// predicate is its mask, without one, only drops the value the other lanes
// would keep.
#include "SCExpanderEarly.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kKeepSrc = 2;
constexpr uint32_t kPredicateSrc = 3;

} // namespace

void SCExpanderEarly::VisitVectorOp3ReceiveLane(SCInstVectorOp3ReceiveLane& inst) {
    if (inst.receiveLaneSkip != 0) return;
    const SCOperand* predicate = inst.SrcSlotCount() > kPredicateSrc ? inst.GetSrcOperand(kPredicateSrc) : nullptr;
    const bool present = predicate != nullptr && !(predicate->IsImmediate() && predicate->payload == 0);
    const bool predicateIsMask = inst.receiveLaneMode != 0;
    if (predicateIsMask && !present) {
        inst.SetSrcImmed(kKeepSrc, 0);
        return;
    }
    SCInst* maskInst = predicateIsMask ? nullptr : inst.BuildPredicateMask(*compiler);
    SCInst::PredicateMaskRef ref;
    if (present) inst.CombinePredicateMask(*compiler, maskInst, ref);
    inst.ApplyPredicateSelect(*compiler, maskInst, ref);
    // Lowered: a later run of the stage leaves it alone.
    inst.receiveLaneSkip = 1;
    changed = 1;
}

} // namespace sc
