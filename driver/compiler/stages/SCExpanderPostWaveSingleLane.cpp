// Image instructions and data-share atomics that must run on one lane: the
// lane mask is narrowed to its lowest live lane around the instruction and
// put back after it.
//
//   i = lowest set bit of exec
//   s = exec; exec = (1 << i) & exec
//   <the instruction>
//   exec = s
#include "SCExpanderPostWaveCF.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCLaneBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kLowestSetBit64 = 408;
constexpr uint32_t kShiftLeft64 = 432;

} // namespace

void SCExpanderPostWaveCF::VisitImage(SCInstImage& inst) {
    if (inst.firstLaneOnly != 0) ExpandSingleLane(&inst);
}

void SCExpanderPostWaveCF::VisitDataShareAtomic(SCInstDataShareAtomic& inst) {
    if (inst.firstLaneOnly != 0) ExpandSingleLane(&inst);
}

// The instruction stays and nothing it computes changes, so the stage's
// changed flag is left to the others.
void SCExpanderPostWaveCF::ExpandSingleLane(SCInst* inst) {
    // Without the entry block's lane mask there is no mask to narrow: running
    // the instruction on every live lane would repeat its effect.
    if (entryExecOperand == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst->opcode));
    MachineSession& c = *compiler;
    auto* buffer = ir::InstArena(c).New<SCInstBuffer>(c, ir::InstArena(c));
    SCInst* lowest = buffer->Append(BuildScalarOp1FromOperand(c, kLowestSetBit64, 1, entryExecOperand));
    SCInst* bit = buffer->Append(BuildScalarOp2ImmInst(c, kShiftLeft64, 2, 1, lowest));
    SCInst* save = buffer->Append(BuildScalarExecOp340(c, 0, 2, 0, bit, entryExecOperand));
    buffer->InsertBefore(inst);
    SCBlock::InsertAfter(inst->block, inst, BuildSetExec(c, 0, 0, save));
}

} // namespace sc
