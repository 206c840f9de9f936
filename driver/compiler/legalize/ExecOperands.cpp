/*
 * Answers questions about registers, EXEC and block ends by reading operands and links, with no
 * state of its own. Register tests compare operand kind, number and extent, and the add test first
 * lets the opcode choose which source slot may hold the register. RemoveForwardingPhi alone
 * changes the code it is given; the rest only read.
 */
#include "ExecOperands.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

bool WritesExec(const SCInst* inst) { return inst->HasExecDst(); }

SCBlock* FirstSourceLabel(const SCInst* branch) {
    return branch->SrcSlotCount() > 0 && branch->GetSrcKind(0) == OPERAND_BLOCK_LABEL
               ? branch->GetSrcOperand(0)->Block()
               : nullptr;
}

bool SameRegister(const SCOperand* a, const SCOperand* b) {
    // The size counts too: a 4-byte and an 8-byte operand at one number differ here, though
    // WritesRegister finds them overlapping. A null matches nothing, not even another null.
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
        // The ranges are half-open: a two-dword destination at 4 covers [4, 6), so it meets a
        // one-dword register at 5 but not one at 6.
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
    // A zero upper half passes only in a narrow slot: 0x00000000ffffffff is every lane in 4 bytes,
    // but just the low 32 in 8.
    return low == 0xffffffffu && (high == 0xffffffffu || (high == 0 && inst->SrcSlotSize(slot) <= 4));
}

uint32_t ExecWritingCompareOpcode(uint32_t opcode) {
    static constexpr uint32_t kPairs[][2] = {{598, 586}, {599, 587}, {601, 589}, {602, 590},
                                             {604, 592}, {605, 593}, {607, 595}, {608, 596}};
    // Each listed result is its key less 12, but the keys have gaps: 601 gives 589 while 600 gives
    // 999, so subtracting alone would not do.
    for (const auto& pair : kPairs)
        if (pair[0] == opcode) return pair[1];
    return 999;
}

SCInst* PrevInstAcrossBlocks(const SCInst* inst) {
    if (SCInst* prev = inst->PrevInBlock()) return prev;
    const SCBlock* block = inst->block;
    if (block == nullptr || block->PredecessorCount() != 1) return nullptr;
    // An empty predecessor gives null too; the search does not go on to the block before it.
    return block->Predecessor(0)->LastInst();
}

bool NoExecWriteBetween(const SCInst* def, const SCInst* use) {
    if (def->block != use->block) return false;
    for (const SCInst* inst = def; inst != nullptr; inst = inst->NextInBlock()) {
        // Tested before the EXEC check, so a use that itself writes EXEC still passes. Running off
        // the block's end means the use does not follow the definition.
        if (inst == use) return true;
        if (WritesExec(inst)) return false;
    }
    return false;
}

namespace {

// Where the register may stand: either source (the immediate in the other),
// only source 0, or only source 1.
enum class AddForm { Either, RegisterFirst, ImmediateFirst, None };

AddForm InPlaceAddForm(uint32_t opcode) {
    switch (opcode) {
    case 329:
    case 330:
    case 537:
    case 543:
    case 545: return AddForm::Either;
    case 492:
    case 493:
    case 959:
    case 964:
    case 965: return AddForm::RegisterFirst;
    case 953:
    case 956: return AddForm::ImmediateFirst;
    default: return AddForm::None;
    }
}

bool UpdatesFromSlot(const SCInst* inst, uint32_t regSlot, const SCOperand* reg) {
    const uint32_t other = 1 - regSlot;
    const SCOperand* src = inst->GetSrcOperand(regSlot);
    const SCOperand* immed = inst->GetSrcOperand(other);
    if (src != reg || immed == nullptr || !immed->IsImmediate() || inst->GetDstCount() == 0) return false;
    const SCOperand* dst = inst->GetDst(0);
    // The source's byte offset is turned into dwords: reading register 8 at offset 4 needs a
    // destination numbered 9.
    return dst != nullptr && src->number + inst->SrcSubLoc(regSlot) / 4 == dst->number;
}

bool Follows(const SCInst* later, const SCInst* earlier) {
    if (earlier->NextInBlock() == later) return true;
    return earlier->block != nullptr && earlier->block->LastInst() == earlier && later->block != nullptr &&
           later->block->FirstInst() == later;
}

} // namespace

bool IsInPlaceImmediateAdd(const SCInst* inst, const SCOperand* reg) {
    if (inst->SrcSlotCount() < 2 || reg == nullptr) return false;
    switch (InPlaceAddForm(inst->opcode)) {
    case AddForm::Either: return UpdatesFromSlot(inst, 0, reg) || UpdatesFromSlot(inst, 1, reg);
    case AddForm::RegisterFirst: return UpdatesFromSlot(inst, 0, reg);
    case AddForm::ImmediateFirst: return UpdatesFromSlot(inst, 1, reg);
    case AddForm::None: return false;
    }
    return false;
}

bool IsStraightLineSequence(const SCInst* a, const SCInst* b, const SCInst* z, const SCBlock* k) {
    // A null `z` must stop here: Follows would take it for the missing successor of a block's last
    // instruction.
    if (a == nullptr || z == nullptr || k == nullptr || k->FirstInst() != a) return false;
    if (b == nullptr) return Follows(z, a);
    return Follows(b, a) && Follows(z, b);
}

bool RemoveForwardingPhi(SCInst* branch) {
    if (branch->GetDstCount() == 0) return true;
    const uint32_t kind = branch->GetDstKind(0);
    if (kind != 2 && kind != 7 && kind != 10 && kind != 11) return true;
    const SCOperand* value = branch->GetDst(0);
    const SCOperand* label = branch->SrcSlotCount() > 0 ? branch->GetSrcOperand(0) : nullptr;
    SCBlock* target = label != nullptr && label->kind == OPERAND_BLOCK_LABEL ? label->Block() : nullptr;
    if (target == nullptr) return false;
    for (SCInst* phi = target->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
        // A phi with more sources merges other values and stays. The first match returns, so the
        // loop never steps on from an unlinked phi.
        if (phi->SrcSlotCount() != 1 || phi->GetSrcOperand(0) != value) continue;
        target->Unlink(phi);
        phi->flags |= SCInst::FlagRemoved;
        return true;
    }
    return false;
}

} // namespace sc
