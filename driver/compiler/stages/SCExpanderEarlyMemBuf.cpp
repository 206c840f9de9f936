// The early stage's buffer visit. A scratch access indexed per lane reaches
// each lane's own slots because the hardware adds the lane's index within
// the wave to the index; the newest generation does not, so the index is
// the sum of the two before the access:
//
//   buffer(index, ...) scratch  ->  l = lane index
//                                   i = index + l
//                                   buffer(i, ...)
#include "SCExpanderEarly.h"

#include "SCInstBuilders.h"
#include "SCInstHsaMem.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kLaneIndex = 304, kAdd = 545;

} // namespace

void SCExpanderEarly::VisitMemBuf(SCInstMemBuf& inst) {
    if (inst.scratchAccess != 0 && inst.idxen != 0 && !target->BufferLaneIndexInHardware())
        AddLaneIndexToScratchIndex(inst);
}

// The rewrite keeps the access in place and only moves work into code, so
// it does not count as a change of the graph's meaning.
void SCExpanderEarly::AddLaneIndexToScratchIndex(SCInstMemBuf& inst) {
    SCInst* lane = NewVectorInst(kLaneIndex);
    SCInst* sum = BuildVectorOp2SrcInst(*compiler, kAdd, 1, SCSrcRef{0, &inst}, lane);
    InsertBefore(&inst, lane);
    InsertBefore(&inst, sum);
    inst.SetSrcOperand(0, sum->GetDst(0));
    inst.scratchAccess = 0;
}

} // namespace sc
