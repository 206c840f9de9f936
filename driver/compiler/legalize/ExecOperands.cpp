#include "ExecOperands.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

bool WritesExec(const SCInst* inst) {
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (inst->GetDstKind(d) == OPERAND_EXEC) return true;
    return false;
}

bool SameRegister(const SCOperand* a, const SCOperand* b) {
    return a != nullptr && b != nullptr &&
           (a == b || (a->kind == b->kind && a->number == b->number && a->size == b->size));
}

bool WritesRegister(const SCInst* inst, const SCOperand* reg) {
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* dst = inst->GetDst(d);
        if (dst == nullptr) continue;
        if (dst == reg) return true;
        if (dst->kind != reg->kind) continue;
        const int64_t from = dst->number, to = from + dst->GetDwordCount();
        if (from < reg->number + static_cast<int64_t>(reg->GetDwordCount()) && reg->number < to) return true;
    }
    return false;
}

const FuncRegion* FunctionExiting(const SCBlock* block) {
    SCCFG& cfg = *block->cfg;
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->closing == block) return f;
    return nullptr;
}

bool IsSubroutineExit(const SCBlock* block) {
    const FuncRegion* f = FunctionExiting(block);
    return f != nullptr && !f->mainMarker;
}

bool IsAllLanesImmediate(const SCInst* inst, uint32_t slot) {
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || !op->IsImmediate()) return false;
    const uint64_t low = op->payload & 0xffffffffu, high = op->payload >> 32;
    return low == 0xffffffffu && (high == 0xffffffffu || (high == 0 && inst->SrcSlotSize(slot) <= 4));
}

uint32_t ExecWritingCompareOpcode(uint32_t opcode) {
    static constexpr uint32_t kPairs[][2] = {{598, 586}, {599, 587}, {601, 589}, {602, 590},
                                             {604, 592}, {605, 593}, {607, 595}, {608, 596}};
    for (const auto& pair : kPairs)
        if (pair[0] == opcode) return pair[1];
    return 999;
}

SCInst* PrevInstAcrossBlocks(const SCInst* inst) {
    if (SCInst* prev = inst->PrevInBlock()) return prev;
    const SCBlock* block = inst->block;
    if (block == nullptr || block->PredecessorCount() != 1) return nullptr;
    return block->Predecessor(0)->LastInst();
}

} // namespace sc
