// The message of kind 7 carries its lane mask in source 0 and is sent under
// that mask: EXEC is saved, set from the source, and put back after it.
//
//   send(m)  ->  s = exec; exec = m; send(exec); exec = s
#include "SCExpanderPostWaveCF.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCFixedBuilders.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstScalarAlu.h"
#include "SCLaneBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kMessage = 478;
constexpr uint32_t kMaskMessageKind = 7;
constexpr uint32_t kMove64 = 448;

// Source kinds that are no register to move from whole: immediates, labels
// and value references are merged into a scalar pair first.
bool NeedsMerge(uint32_t kind) {
    switch (kind) {
    case OPERAND_IMMEDIATE:
    case OPERAND_BLOCK_LABEL:
    case OPERAND_CF_CONSTRUCT:
    case OPERAND_VALUE_REF:
    case OPERAND_KIND_42:
    case OPERAND_UNDEFINED: return true;
    default: return false;
    }
}

} // namespace

void SCExpanderPostWaveCF::VisitScalarOppMisc(SCInstScalarOppMisc& inst) {
    if (inst.opcode != kMessage || inst.oppArgA != kMaskMessageKind) return;
    // The mask put back after the message is the entry block's; without it
    // the message would leave EXEC as its own source set it.
    if (entryExecOperand == nullptr) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(inst.opcode));
    MachineSession& c = *compiler;
    auto* buffer = ir::InstArena(c).New<SCInstBuffer>(c, ir::InstArena(c));
    SCInst* saved = buffer->Append(BuildScalarOp1FromOperand(c, kMove64, 2, entryExecOperand));
    const SCSrcRef mask{0, &inst};
    SCInst* set = NeedsMerge(inst.GetSrcKind(0))
                      ? buffer->Append(BuildSetExec(c, 0, 0, buffer->Append(BuildMergeScalarSrc(c, 2, mask))))
                      : buffer->Append(BuildSetExecSrc(c, 0, mask));
    inst.SetSrcOperand(0, set->GetDst(0));
    buffer->InsertBefore(&inst);
    SCBlock::InsertAfter(inst.block, &inst, BuildSetExec(c, 0, 0, saved));
    changed = 1;
}

} // namespace sc
