// The active-lane count (265) and each lane's rank among the active lanes
// (266), once EXEC holds the lanes that run; a lane mask among the sources
// narrows the lanes counted:
//
//   w = exec & masks...
//   count: c = bcnt(w.lo, 0); c = bcnt(w.hi, c); d = readfirstlane c
//   rank:  r = mbcnt_hi(w.hi, 0); d = mbcnt_lo(w.lo, r)
//
// The lane's index within the wave (304) is its rank among all 64 lanes,
// whichever run: the same counts of an all-ones mask.
#include "SCExpanderPostWaveCF.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCFixedBuilders.h"
#include "SCInst.h"
#include "SCInstBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kBitCountAdd = 567, kReadFirstLane = 922;
constexpr uint32_t kCountBelowHigh = 791, kCountBelowLow = 792;
constexpr uint32_t kMaskKind = 29;

} // namespace

void SCExpanderPostWaveCF::ExpandLaneCount(SCInst* inst) {
    if (entryExecOperand == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
    MachineSession& c = *compiler;
    auto* buffer = ir::InstArena(c).New<SCInstBuffer>(c, ir::InstArena(c));
    SCOperand* mask = entryExecOperand;
    for (uint32_t j = 0; j < inst->SrcSlotCount(); ++j) {
        if (inst->GetSrcKind(j) != kMaskKind) continue;
        mask = buffer->Append(BuildScalarAnd64OpndSrc(c, 2, mask, SCSrcRef{j, inst}))->GetDst(0);
    }
    if (inst->opcode == kRankAmongActive) {
        SCInst* upper = buffer->Append(BuildOpcode791(c, 0, 1, SCOperandRef{mask, 4, 4}, 0, inst));
        buffer->Append(BuildOpcode792To(c, inst->GetDst(0), SCOperandRef{mask, 0, 4}, upper->GetDst(0), inst));
    } else {
        SCInst* low =
            BuildVectorOp2FromOperands(c, kBitCountAdd, 1, SCOperandRef{mask, 0, 4}, SCOperandRef{mask, 4, 4});
        low->SetSrcImmed(1, 0);
        buffer->Append(low);
        SCInst* both = buffer->Append(BuildVectorOp2FromOperands(c, kBitCountAdd, 1, SCOperandRef{mask, 4, 4},
                                                                 SCOperandRef{low->GetDst(0), 0, 4}));
        SCInst* read = NewInstOfOpcode(c, kReadFirstLane);
        read->SetDstOperand(0, inst->GetDst(0));
        read->SetSrcOperand(0, both->GetDst(0));
        buffer->Append(read);
    }
    SpliceOver(*buffer, inst);
    changed = 1;
}

void SCExpanderPostWaveCF::ExpandLaneIndex(SCInst* inst) {
    MachineSession& c = *compiler;
    auto* buffer = ir::InstArena(c).New<SCInstBuffer>(c, ir::InstArena(c));
    SCInst* upper = buffer->Append(NewVectorInst(kCountBelowHigh));
    upper->SetSrcImmed(0, ~0u);
    upper->SetSrcImmed(1, 0);
    SCInst* lower = buffer->Append(NewInstOfOpcode(c, kCountBelowLow));
    lower->SetDstOperand(0, inst->GetDst(0));
    lower->SetSrcImmed(0, ~0u);
    lower->SetSrcOperand(1, upper->GetDst(0));
    SpliceOver(*buffer, inst);
    changed = 1;
}

} // namespace sc
