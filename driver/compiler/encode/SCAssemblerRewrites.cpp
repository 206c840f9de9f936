// Rewrites of the machine IR the assembler makes before it encodes anything:
// kills into mask arithmetic with an early exit, block addresses at the end
// of their blocks, the vertex stage's fetch-shader call and the pixel stage's
// EXEC restore before its final export.
//
//   before:  kill s[10:11], s[2:3], s[4:5], exec       (lanes s[2:3] die)
//   after:   s_andn2_b64 s[10:11], s[4:5], s[2:3]
//            s_cbranch_scc0 exit                       (no lane left)
//          continuation:
//            s_and_b64 exec, exec, s[10:11]
#include "CFRegion.h"
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCInstVectorAlu.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCEmitter.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpKill = 299;
constexpr uint32_t kOpAndNot32 = 334;
constexpr uint32_t kOpAndNot64 = 335;
constexpr uint32_t kOpAnd32 = 338;
constexpr uint32_t kOpAnd64 = 339;
constexpr uint32_t kOpBranchSccZero = 378;
constexpr uint32_t kOpMove32 = 447;
constexpr uint32_t kOpMove64 = 448;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpLoopBreak = 270;
constexpr uint32_t kOpLoopContinue = 275;
constexpr uint32_t kOpJump = 364;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpVectorMove64 = 825;

FuncRegion* EnclosingFunction(const SCBlock* block) {
    for (CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsFunc()) return static_cast<FuncRegion*>(r);
    return nullptr;
}

} // namespace

void SCAssembler::RewriteBeforeEncoding() {
    SCCFG& cfg = *compiler->MachineCFG();
    // Blocks a kill splits off come right after it and are walked next:
    // every instruction is seen once, in layout order. Each block's loop
    // pseudos are expanded once its kills are, while its instructions are
    // in the cache (a walk of their own over the whole program read every
    // instruction of a long one from memory again); the pieces that splits
    // off hold only instructions already seen, and the walk goes on after
    // the last of them.
    colorExports_ = arena_->New<ArenaVector<SCInst*>>(arena_);
    const LoopMaskForm form = LoopMasks();
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        SCInst* next = nullptr;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
            next = inst->NextInBlock();
            NoteColorExport(inst);
            if (IsBlockAddress(*inst) && next != nullptr) {
                SplitAfterBlockAddress(block, inst);
                break;
            }
            if (inst->opcode != kOpKill) continue;
            ExpandKill(block, inst);
            // What followed the kill went to the continuation.
            break;
        }
        block = ExpandLoopMasks(block, form);
    }
    InsertFetchShaderCall();
    InsertExportExecRestore();
}

SCAssembler::LoopMaskForm SCAssembler::LoopMasks() const {
    LoopMaskForm form;
    form.laneMask = target->GetRegKindSize(OPERAND_EXEC);
    form.splitMoves64 = emitter->GetHwOpcode(static_cast<int32_t>(kOpVectorMove64)) < 0;
    return form;
}

// The loop pseudos of wave control flow, on allocated registers:
//
//   break (exit, mask):     s_andn2_b64 mask, mask, exec   (these lanes leave)
//                           s_cbranch_scc0 exit            (none is left)
//   continue (next, mask):  s_andn2_b64 mask, mask, exec
//                           s_cbranch_scc0 next
//   back edge (mask):       s_mov_b64 exec, mask           (the lanes still in)
//                           s_branch header
//   with the live lanes:    s_and_b64 mask, mask, keep     (killed lanes leave)
//                           s_cbranch_scc0 exit
SCBlock* SCAssembler::ExpandLoopMasks(SCBlock* block, const LoopMaskForm& form) {
    SCCFG& cfg = *compiler->MachineCFG();
    const int laneMask = form.laneMask;
    const bool wide = laneMask == 8;
    {
        // The same walk splits the 64-bit moves first; a block split off
        // below holds only instructions already seen.
        if (form.splitMoves64) SplitVectorMoves64(block);
        SCInst* next = nullptr;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
            next = inst->NextInBlock();
            const bool leave = inst->opcode == kOpLoopBreak || inst->opcode == kOpLoopContinue;
            const bool backEdge =
                inst->opcode == kOpJump && inst->SrcSlotCount() > 1 && inst->GetSrcKind(1) == OPERAND_SCALAR_REG;
            if (!leave && !backEdge) continue;
            if (inst->SrcSlotCount() < (leave ? 3u : 2u) || inst->GetSrcKind(1) != OPERAND_SCALAR_REG) {
                SetEncodeFailed();
                continue;
            }
            const SCOperand* mask = inst->GetSrcOperand(1);
            if (backEdge && inst->SrcSlotCount() > 3) {
                // The lanes no longer live leave the loop's mask; with none
                // left the loop is left.
                SCInst* keep = SCInst::Create(*compiler, wide ? kOpAnd64 : kOpAnd32);
                keep->SetDst(0, OPERAND_SCALAR_REG, mask->number, laneMask);
                keep->CopySrcFrom(0, 1, inst, *compiler);
                keep->CopySrcFrom(1, 2, inst, *compiler);
                keep->sourceLocation[0] = inst->sourceLocation[0];
                keep->sourceLocation[1] = inst->sourceLocation[1];
                SCBlock::InsertBefore(block, inst, keep);
                SCInst* leave = SCInst::Create(*compiler, kOpBranchSccZero);
                leave->SetDst(0, OPERAND_NONE, 0, 4);
                leave->CopySrcFrom(0, 3, inst, *compiler);
                leave->sourceLocation[0] = inst->sourceLocation[0];
                leave->sourceLocation[1] = inst->sourceLocation[1];
                SCBlock::InsertBefore(block, inst, leave);
                // A branch ends its block: the back edge goes on in one of
                // its own.
                SCBlock* exit = inst->GetSrcOperand(3)->Block();
                block = cfg.SplitBlockAt(block, inst);
                if (exit != nullptr) SCBlock::AddSuccessor(leave->block, exit);
                inst->RemoveSrc(3);
                inst->RemoveSrc(2);
            }
            if (backEdge) {
                SCInst* enter = SCInst::Create(*compiler, wide ? kOpMove64 : kOpMove32);
                enter->SetDst(0, OPERAND_EXEC, 0, laneMask);
                enter->CopySrcFrom(0, 1, inst, *compiler);
                SCBlock::InsertBefore(block, inst, enter);
                inst->RemoveSrc(1);
                continue;
            }
            SCInst* andNot = SCInst::Create(*compiler, wide ? kOpAndNot64 : kOpAndNot32);
            andNot->SetDst(0, OPERAND_SCALAR_REG, mask->number, laneMask);
            andNot->CopySrcFrom(0, 1, inst, *compiler);
            andNot->CopySrcFrom(1, 2, inst, *compiler);
            andNot->sourceLocation[0] = inst->sourceLocation[0];
            andNot->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertBefore(block, inst, andNot);
            SCInst* branch = SCInst::Create(*compiler, kOpBranchSccZero);
            // A far exit was given the register pair of the long form.
            if (inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_SCALAR_REG)
                branch->SetDstOperand(0, inst->GetDst(0));
            else
                branch->SetDst(0, OPERAND_NONE, 0, 4);
            branch->CopySrcFrom(0, 0, inst, *compiler);
            branch->sourceLocation[0] = inst->sourceLocation[0];
            branch->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertBefore(block, inst, branch);
            block->Unlink(inst);
            inst->flags |= SCInst::FlagRemoved;
        }
    }
    return block;
}

// The allocator's 64-bit vector moves (its copies of wide constants and
// pairs) become two moves of the halves where the generation has no such
// move.
void SCAssembler::SplitVectorMoves64(SCBlock* block) {
    SCInst* next = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if (inst->opcode != kOpVectorMove64 || !inst->IsLinked()) continue;
        const SCOperand* dst = inst->GetDst(0);
        if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG) continue;
        // A source pair one register below its destination is read high half first.
        const SCOperand* src = inst->GetSrcOperand(0);
        const bool highFirst = src != nullptr && src->kind == OPERAND_VECTOR_REG &&
                               src->number + static_cast<int32_t>(inst->SrcSubLoc(0) / 4) + 1 == dst->number;
        // A double's absolute value and negation act on its sign bit,
        // which the high half's move carries.
        const SCInstVectorAlu* wide = inst->AsVectorAlu();
        for (uint32_t n = 0; n < 2; ++n) {
            const uint32_t half = highFirst ? 1 - n : n;
            SCInst* move = SCInst::Create(*compiler, kOpVectorMove);
            move->SetDst(0, OPERAND_VECTOR_REG, dst->number + static_cast<int32_t>(half), 4);
            move->SetSrcOperandSub(0, inst->GetSrcOperand(0), inst->SrcSubLoc(0) + static_cast<int32_t>(4 * half), 4,
                                   *compiler, 0);
            if (half == 1 && wide != nullptr && move->AsVectorAlu() != nullptr) {
                move->AsVectorAlu()->absMask = wide->absMask & 1u;
                move->AsVectorAlu()->negMask = wide->negMask & 1u;
            }
            move->sourceLocation[0] = inst->sourceLocation[0];
            move->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertBefore(block, inst, move);
        }
        block->Unlink(inst);
        inst->flags |= SCInst::FlagRemoved;
    }
}

// Its words are laid out with the branches, after everything the block
// encodes: what came after it goes to a block of its own.
void SCAssembler::SplitAfterBlockAddress(SCBlock* block, SCInst* inst) {
    compiler->MachineCFG()->SplitBlockAt(block, inst->NextInBlock());
}

void SCAssembler::ExpandKill(SCBlock* block, SCInst* kill) {
    SCCFG& cfg = *compiler->MachineCFG();
    const int laneMask = target->GetRegKindSize(OPERAND_EXEC);
    const bool wide = laneMask == 8;
    const uint32_t sources = kill->SrcSlotCount();
    if (kill->GetDstCount() == 0 || sources < 2) {
        SetEncodeFailed();
        block->Unlink(kill);
        return;
    }
    SCInst* andNot = SCInst::Create(*compiler, wide ? kOpAndNot64 : kOpAndNot32);
    andNot->SetDstOperand(0, kill->GetDst(0));
    andNot->CopySrcFrom(0, 1, kill, *compiler);
    andNot->CopySrcFrom(1, 0, kill, *compiler);
    SCBlock::InsertBefore(block, kill, andNot);

    FuncRegion* function = EnclosingFunction(block);
    SCBlock* exit = function != nullptr ? function->closing : cfg.MainFuncExit();
    const bool lastInBlock = kill->NextInBlock() == nullptr;
    if (lastInBlock && block->SuccessorCount() > 0 && block->Successor(0) == exit) {
        block->Unlink(kill);
        return;
    }
    SCBlock* continuation = cfg.SplitBlockAt(block, kill->NextInBlock());
    SCInst* branch = SCInst::Create(*compiler, kOpBranchSccZero);
    if (kill->GetDstCount() > 1)
        branch->SetDstOperand(0, kill->GetDst(1));
    else
        branch->SetDst(0, OPERAND_NONE, 0, 4);
    branch->SetSrcBlock(0, exit);
    SCBlock::InsertBefore(block, kill, branch);
    // The early exit is an edge of the graph too: what is outstanding there
    // reaches the exit block.
    SCBlock::AddSuccessor(block, exit);
    if (function != nullptr && function->mainMarker != 0) {
        SCInst* restore = SCInst::Create(*compiler, wide ? kOpAnd64 : kOpAnd32);
        restore->SetDst(0, OPERAND_EXEC, 0, laneMask);
        restore->CopySrcFrom(0, sources - 1, kill, *compiler);
        restore->SetSrcOperand(1, andNot->GetDst(0));
        continuation->Prepend(restore);
    }
    block->Unlink(kill);
}

void SCAssembler::InsertExportExecRestore() {
    const SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr || info->Stage() != 1) return;
    SCBlock* exit = compiler->MachineCFG()->MainFuncExit();
    if (exit == nullptr) return;
    const int laneMask = target->GetRegKindSize(OPERAND_EXEC);
    for (SCInst* inst = exit->FirstInst(); inst != nullptr && inst->opcode != kOpEndProgram;
         inst = inst->NextInBlock()) {
        if (!inst->IsExport() || inst->SrcSlotCount() <= 4) continue;
        SCInst* move = SCInst::Create(*compiler, laneMask == 8 ? kOpMove64 : kOpMove32);
        move->SetDst(0, OPERAND_EXEC, 0, laneMask);
        move->CopySrcFrom(0, 4, inst, *compiler);
        SCBlock::InsertBefore(exit, inst, move);
        return;
    }
}

} // namespace sc
