// Equality on an edge: below the successor an integer test x == y sends
// control to when it holds (or x != y when it fails), x is y, so the reads
// of x there read y instead; a constant y becomes known to every rule that
// follows.
//
//   B1: if (x == 5) -> B2          B2: a = x + 1     (B2 itself unchanged)
//                                  B3: b = x * 2  =>  b = 5 * 2
//
// Only integer compares: a float x == y also holds for +0 and -0, which
// differ in what they compute. The successor must have no other way in, or
// the blocks below it would also run where the test was never made.
#include "SCSCCBLK.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"

namespace sc {

namespace {

bool StrictlyDominatedBy(const SCBlock* block, const SCBlock* by) {
    if (block == nullptr || block == by) return false;
    for (const SCBlock* d = block->Idom(); d != nullptr; d = d->Idom())
        if (d == by) return true;
    return false;
}

// The slot reads y in x's place; its own extension and modifiers stay.
void ReadInstead(SCInst* user, uint32_t slot, const SCInst* k, MachineSession& compiler) {
    SCInstVectorAlu* alu = user->AsVectorAlu();
    const uint8_t neg = alu != nullptr ? alu->negMask : 0, abs = alu != nullptr ? alu->absMask : 0;
    const int extend = user->GetSrcExtend(slot);
    const SCOperand* y = k->GetSrcOperand(1);
    if (y->kind == OPERAND_IMMEDIATE)
        // A fresh immediate: the compare's own is changed through its slot.
        user->SetSrcImmedSized(slot, y->payload, static_cast<int>(user->SrcSlotSize(slot)));
    else
        user->SetSrcOperandSub(slot, const_cast<SCOperand*>(y), static_cast<int32_t>(k->SrcSubLoc(1)),
                               static_cast<int32_t>(k->SrcSlotSize(1)), compiler, extend);
    if (alu != nullptr) {
        alu->negMask = neg;
        alu->absMask = abs;
    }
}

} // namespace

void SC_SCCBLK::PropagateEquality(const SCInst* k, SCBlock* block, bool trueSuccessor) {
    constexpr uint32_t kEq = 1, kNe = 2;
    const uint32_t b = k->GetCondition();
    if (!((b == kEq && trueSuccessor) || (b == kNe && !trueSuccessor))) return;
    if (!IsIntegerCompare(k->opcode) || block->PredecessorCount() != 1 || k->SrcSlotCount() < 2) return;
    const SCOperand* x = k->GetSrcOperand(0);
    const SCOperand* y = k->GetSrcOperand(1);
    if (x == nullptr || y == nullptr || !SCOperand::IsTempKind(x->kind) || k->SrcSlotSize(0) != k->SrcSlotSize(1) ||
        (y->kind != OPERAND_IMMEDIATE && !SCOperand::IsTempKind(y->kind)))
        return;
    MachineSession& compiler = *cfg_.compiler;
    if (uses_ == nullptr) {
        uses_ = ir::NewInArena<SCOperandUseMap>(ir::PassArena(compiler), compiler);
        uses_->Build();
    }
    SCUseList reads(ArenaAllocator<SCUseEntry>(&ir::PassArena(compiler)));
    uses_->CopyUsesOf(x, reads);
    for (const SCUseEntry& use : reads) {
        SCInst* user = use.inst;
        if (!StrictlyDominatedBy(user->block, block) || user->GetSrcOperand(use.slot) != x ||
            user->SrcSubLoc(use.slot) != k->SrcSubLoc(0) || user->SrcSlotSize(use.slot) != k->SrcSlotSize(0))
            continue;
        ReadInstead(user, use.slot, k, compiler);
        uses_->RemoveUse(x, use);
        if (y->kind != OPERAND_IMMEDIATE) uses_->AddUse(y, user, use.slot);
    }
}

} // namespace sc
