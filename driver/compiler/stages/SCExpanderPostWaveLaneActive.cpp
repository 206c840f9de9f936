// The lane-active test: whether the lane a value names is active, as a lane
// mask over the wave.
//
//   d = active(n, masks...)  ->  b = 1 << n (64-bit, per lane)
//                                w = exec & masks...
//                                d = (w & b) != 0
#include "SCExpanderPostWaveCF.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCFixedBuilders.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstInternal.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kLaneActive = 303;
constexpr uint32_t kShiftValueFirst = 742;
constexpr uint32_t kAnd = 553;
constexpr uint32_t kMerge = 307;
constexpr uint32_t kNotEqual = 2;
constexpr uint32_t kMaskKind = 29;

} // namespace

// The test is an internal instruction of the many-source class; the stack
// class reaches this visit too.
void SCExpanderPostWaveCF::VisitInternalOpn(SCInstInternalOpn& inst) {
    if (inst.opcode == kLaneActive) ExpandLaneActive(&inst);
    if (inst.opcode == kActiveLaneCount || inst.opcode == kRankAmongActive) ExpandLaneCount(&inst);
    if (inst.opcode == kLaneIndex) ExpandLaneIndex(&inst);
}

void SCExpanderPostWaveCF::ExpandLaneActive(SCInst* inst) {
    if (entryExecOperand == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
    MachineSession& c = *compiler;
    auto* buffer = ir::InstArena(c).New<SCInstBuffer>(c, ir::InstArena(c));
    const SCSrcRef lane{0, inst};
    SCInst* bit = buffer->Append(target->IsOpcodeNative(kShiftValueFirst, false) ? BuildLshl64OneSrc(c, 2, lane)
                                                                                 : BuildVectorOp738SrcOne(c, 2, lane));
    SCOperand* mask = entryExecOperand;
    for (uint32_t j = 1; j < inst->SrcSlotCount(); ++j) {
        if (inst->GetSrcKind(j) != kMaskKind) continue;
        mask = buffer->Append(BuildScalarAnd64OpndSrc(c, 2, mask, SCSrcRef{j, inst}))->GetDst(0);
    }
    SCInst* low = buffer->Append(
        BuildVectorOp2FromOperands(c, kAnd, 1, SCOperandRef{mask, 0, 4}, SCOperandRef{bit->GetDst(0), 0, 4}));
    SCInst* high = buffer->Append(
        BuildVectorOp2FromOperands(c, kAnd, 1, SCOperandRef{mask, 4, 4}, SCOperandRef{bit->GetDst(0), 4, 4}));
    SCInst* both = buffer->Append(BuildVectorOp2(c, kMerge, 2, low, high));
    buffer->Append(BuildCompare64ZeroTo(c, inst->GetDst(0), both, kNotEqual));
    SpliceOver(*buffer, inst);
    changed = 1;
}

} // namespace sc
