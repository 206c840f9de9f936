// The early stage's scalar visits: the stage-kind query becomes a move of
// the kind the stage's descriptor gives, and a scalar load of three dwords,
// which the hardware has no width for, is widened or split.
#include "IRContext.h"
#include "SCCFG.h"
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

namespace sc {

namespace {

constexpr uint32_t kStageKind = 499;
constexpr uint32_t kScalarMove = 447;
constexpr uint32_t kBufferLoad = 371, kBufferLoadIndexed = 372;

} // namespace

void SCExpanderEarly::VisitScalarOpk(SCInstScalarOpk& inst) {
    if (inst.opcode == kStageKind) changed |= ExpandStageKindMove(&inst);
}

bool SCExpanderEarly::ExpandStageKindMove(SCInst* inst) {
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    // Without the stage's descriptor there is no kind to give: the query
    // stays, and the encoder refuses it.
    if (info == nullptr || info->descriptor == nullptr) return false;
    SCInst* move = Last(inst, kScalarMove);
    move->SetSrcImmed(0, info->descriptor->stageKind);
    return Complete(inst, move);
}

void SCExpanderEarly::VisitScalarMemLoad(SCInstScalarMemLoad& inst) {
    if (inst.opcode != kBufferLoad && inst.opcode != kBufferLoadIndexed) return;
    const SCOperand* dst = inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr;
    if (dst == nullptr || dst->size < 9 || dst->size > 12) return;
    SCCFG* graph = ir::CurrentCFG(*compiler);
    if (graph == nullptr) return;
    graph->SplitWideScalarLoad(&inst);
    changed = 1;
}

} // namespace sc
