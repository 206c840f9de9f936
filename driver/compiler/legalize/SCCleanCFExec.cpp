#include "SCCleanCFExec.h"

#include "SCBlockEndsAhead.h"
#include "ExecOperands.h"
#include "CFRegion.h"
#include "FirstRunBlock.h"
#include "IRContext.h"
#include "LaneMaskOps.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"
#include "SCWaveCFGen.h"

#include <cstdio>
#include <cstdlib>

namespace sc {

namespace {

constexpr uint32_t kOperandBlocksAhead = 2;

constexpr uint32_t kOpLoopBreak = 270;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpUndefined = 325;
constexpr uint32_t kOpAndNot = lanemask::Opcode(lanemask::kAndNot);
constexpr uint32_t kOpAnd = lanemask::Opcode(lanemask::kAnd);
constexpr uint32_t kOpAndSaveExec = lanemask::Opcode(lanemask::kAndSaveExec);
constexpr uint32_t kOpJump = 364;
constexpr uint32_t kOpExecZero = 374;
constexpr uint32_t kOpMove = lanemask::Opcode(lanemask::kMove);
constexpr uint32_t kOpOrNot = lanemask::Opcode(lanemask::kOrNot);
constexpr uint32_t kOpOr = lanemask::Opcode(lanemask::kOr);

bool ReadsExec(const SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (inst->GetSrcKind(s) == OPERAND_EXEC) return true;
    return false;
}

// The instruction's mark of an EXEC destination answers for its one
// destination, so the operand record, apart from the instruction and a
// miss of its own on a large program, is not read.
bool OnlyWritesExec(const SCInst* inst) { return inst->HasExecDst() && inst->GetDstCount() == 1; }

bool IsScalarRegisterKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == OPERAND_FLAT_SCRATCH || kind == OPERAND_SCALAR_TEMP ||
           kind == OPERAND_LANE_MASK_TEMP;
}

SCBlock* LabelOf(const SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (inst->GetSrcKind(s) == OPERAND_BLOCK_LABEL) return inst->GetSrcOperand(s)->Block();
    return nullptr;
}

bool SameKindAndNumber(const SCOperand* a, const SCOperand* b) {
    return a != nullptr && b != nullptr && a->kind == b->kind && a->number == b->number;
}

// The kinds a compare's lane mask is written to.
bool HoldsLanes(uint32_t kind) {
    return kind == OPERAND_LANE_MASK_TEMP || kind == OPERAND_SCALAR_REG || kind == OPERAND_VCC;
}

// Reads EXEC, also without naming it (a vector instruction runs on its lanes).
bool UsesExec(const SCInst* inst) { return inst->IsVectorInst() || ReadsExec(inst); }

// The instruction at or above `inst` past the moves that only write EXEC
// (the restores a block's turn may remove, and the move the narrowing may
// take its source from).
const SCInst* PastExecMovesUp(const SCInst* inst) {
    while (inst != nullptr && inst->opcode == kOpMove && OnlyWritesExec(inst)) inst = inst->PrevInBlock();
    return inst;
}

// The narrowing before the branch on zero EXEC that ends the block, when it
// is a save-and-narrow or an and that a save of EXEC before it may fuse
// into one (else none): the end a compare folds into. What the block's turn removes before
// the fold comes (moves that only write EXEC) is passed over, and no other
// block's turn changes what comes before such a branch, so only these
// blocks ask the read counts.
const SCInst* FoldingNarrow(const SCBlock* block) {
    const SCInst* last = block->LastInst();
    if (last == nullptr || last->opcode != kOpExecZero) return nullptr;
    const SCInst* narrow = PastExecMovesUp(last->PrevInBlock());
    if (narrow == nullptr) return nullptr;
    if (narrow->opcode == kOpAndSaveExec) return narrow;
    if (narrow->opcode != kOpAnd) return nullptr;
    const SCInst* save = PastExecMovesUp(narrow->PrevInBlock());
    return save != nullptr && save->opcode == kOpMove && save->SrcSlotCount() > 0 && save->GetSrcKind(0) == OPERAND_EXEC
               ? narrow
               : nullptr;
}

bool MayFoldCompareAtEnd(const SCBlock* block) { return FoldingNarrow(block) != nullptr; }

// The block's mark of a written EXEC, from the graph's marks by id.
[[gnu::always_inline]] inline bool ExecWritten(const uint8_t* marks, const SCBlock* block) {
    return (marks[block->id] & SCCFG::kMarkExecWritten) != 0;
}

// The register the fold at the block's end asks the read counts about: the
// narrowing's source that the compare must write (the and's second source
// is the one the fused save-and-narrow takes first).
const SCOperand* LanesAskedAtEnd(const SCBlock* block) {
    const SCInst* narrow = FoldingNarrow(block);
    if (narrow == nullptr) return nullptr;
    const uint32_t slot = narrow->opcode == kOpAndSaveExec ? 0 : 1;
    return slot < narrow->SrcSlotCount() ? narrow->GetSrcOperand(slot) : nullptr;
}

} // namespace

// The move EXEC = mov R (R of `reg`'s kind and number) that stands before
// `from` with nothing between that runs on lanes, reads or writes EXEC or
// writes R; the walk goes once into the end of a sole predecessor that only
// this block follows when `from` leads its block.
SCInst* SCCleanCFExec::FindExecMoveFrom(SCInst* from, const SCOperand* reg) const {
    SCBlock* block = from->block;
    SCInst* p = from->PrevInBlock();
    // The ways in are the layout and branch edges after allocation.
    if (p == nullptr && block->AltPredecessorCount() == 1 && block->AltPredecessor(0)->AltSuccessorCount() == 1)
        p = block->AltPredecessor(0)->LastInst();
    for (; p != nullptr; p = p->PrevInBlock()) {
        if (p->opcode == kOpMove && OnlyWritesExec(p) && SameKindAndNumber(p->GetSrcOperand(0), reg)) return p;
        if (p->IsVectorInst() || WritesExec(p) || ReadsExec(p) || WritesRegister(p, reg) || p->TransfersControl())
            return nullptr;
    }
    return nullptr;
}

// Before a branch on zero EXEC, after allocation:
//   EXEC = mov R; ...; R = mov EXEC              -> the copy goes (R holds EXEC)
//   EXEC = mov S; ...; S = and_saveexec V         -> EXEC = and V, S
void SCCleanCFExec::DropCopiesOfRestoredExec(SCBlock* block) {
    SCInst* last = block->LastInst();
    if (last == nullptr || last->opcode != kOpExecZero) return;
    SCInst* copy = nullptr;
    for (SCInst* p = last->PrevInBlock(); p != nullptr && copy == nullptr; p = p->PrevInBlock()) {
        if (p->opcode == kOpMove || p->opcode == kOpAndSaveExec) copy = p;
        if (copy == nullptr && (UsesExec(p) || WritesExec(p))) return;
    }
    if (copy == nullptr || copy->GetDstCount() == 0 || copy->GetDstKind(0) != OPERAND_SCALAR_REG) return;
    if (copy->opcode == kOpMove) {
        if (copy->GetDstCount() != 1 || copy->GetSrcKind(0) != OPERAND_EXEC) return;
        if (FindExecMoveFrom(copy, copy->GetDst(0)) != nullptr) Delete(copy);
        return;
    }
    if (copy->GetDstCount() < 2 || copy->GetDstKind(1) != OPERAND_EXEC) return;
    SCInst* move = FindExecMoveFrom(copy, copy->GetDst(0));
    if (move == nullptr) return;
    InsertMade(block, copy, kOpAnd, {copy->GetDst(1)}, {{copy, 0}, {move, 0}}, copy);
    Delete(copy);
    Delete(move);
}

// S = mov EXEC; ...; EXEC = mov S with neither written between: the restore
// puts back what EXEC holds (an if whose arms were left empty leaves this).
bool SCCleanCFExec::IsExecRestore(const SCInst* inst) {
    return inst->opcode == kOpMove && OnlyWritesExec(inst) && inst->SrcSlotCount() == 1 &&
           IsScalarRegisterKind(inst->GetSrcKind(0));
}

bool SCCleanCFExec::RemoveRestoreIfUnchanged(SCInst* restore) {
    const SCOperand* saved = restore->GetSrcOperand(0);
    for (SCInst* p = restore->PrevInBlock(); p != nullptr; p = p->PrevInBlock()) {
        if (p->opcode == kOpMove && p->GetDstCount() == 1 && SameRegister(p->GetDst(0), saved) &&
            p->SrcSlotCount() == 1 && p->GetSrcKind(0) == OPERAND_EXEC) {
            Delete(restore);
            return true;
        }
        // Only plain ALU code is passed: a pseudo operation may change EXEC
        // without naming it.
        if (!(p->IsVectorAlu() || p->IsScalarAlu()) || WritesExec(p) || WritesRegister(p, saved) ||
            p->TransfersControl())
            return false;
    }
    return false;
}

void SCCleanCFExec::RemoveRestoresOfUnchangedExec(SCBlock* block, StreamAhead& stream) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr;) {
        SCInst* next = inst->NextInBlock();
        stream.At(inst);
        if (inst->opcode == kOpMove && IsExecRestore(inst)) RemoveRestoreIfUnchanged(inst);
        inst = next;
    }
}

// The run makes no restore and turns nothing into one, so the listed ones
// still linked are every restore the block holds, in its order.
void SCCleanCFExec::RemoveListedRestores(uint32_t at) {
    for (uint32_t k = restoresOf_[at]; k < restoresOf_[at + 1]; ++k)
        if (SCInst* restore = restores_[k]; (restore->flags & SCInst::FlagRemoved) == 0 && IsExecRestore(restore))
            RemoveRestoreIfUnchanged(restore);
}

// The ways in are the layout and branch edges, which the run rebuilt at its
// start and which only shrink as branches go.
// After allocation: a block that ends saving EXEC into S and falls through
// empty blocks into a join that only it enters, where EXEC = mov S comes
// first, restores what EXEC already holds (an if whose arms were left empty
// and whose narrowing went).
void SCCleanCFExec::DropRestoreAfterFallThrough(SCBlock* block) {
    SCInst* save = block->LastInst();
    if (save == nullptr || save->opcode != kOpMove || save->GetDstCount() != 1 || save->SrcSlotCount() != 1 ||
        save->GetSrcKind(0) != OPERAND_EXEC || block->NextBlock() == nullptr)
        return;
    SCBlock* join = FirstRunBlock(block->NextBlock(), blockCount_);
    SCInst* restore = join != nullptr ? join->FirstInst() : nullptr;
    uint32_t bound = blockCount_;
    if (restore == nullptr || restore->opcode != kOpMove || !OnlyWritesExec(restore) || restore->SrcSlotCount() != 1 ||
        !SameRegister(restore->GetSrcOperand(0), save->GetDst(0)) || !EntersOnlyFrom(join, block, bound))
        return;
    Delete(restore);
    if (BlockRecord* r = Record(join)) r->execDeadAtEntry = false;
}

bool SCCleanCFExec::ExitsSubroutine(const SCBlock* block) const {
    const bool exits = block->id < records_.size() && records_[block->id].subroutineExit;
#ifndef NDEBUG
    if (exits != IsSubroutineExit(block)) {
        std::fprintf(stderr, "a subroutine exit the run's table does not hold\n");
        std::abort();
    }
#endif
    return exits;
}

const SCCleanCFExec::BlockRecord* SCCleanCFExec::Record(const SCBlock* block) const {
    const uint32_t id = block->id;
    return id < records_.size() && records_[id].cleaned ? &records_[id] : nullptr;
}

SCCleanCFExec::BlockRecord* SCCleanCFExec::Record(const SCBlock* block) {
    const uint32_t id = block->id;
    return id < records_.size() && records_[id].cleaned ? &records_[id] : nullptr;
}

// The count of ways in is at hand in the block; the function exits are
// noted in the run's table.
bool SCCleanCFExec::IsMergeBarrier(const SCBlock* block) const {
    return (runIndex_ == 0 && block->PredecessorCount() != 1) || ExitsSubroutine(block);
}

// The target is reached from the start through blocks that hold nothing to
// run, so a branch there is a branch to the next instruction.
bool SCCleanCFExec::IsEmptyPathTo(SCBlock* start, SCBlock* target) const {
    SCBlock* b = start;
    while (b != nullptr && b != target) {
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode != kOpPhi && inst->opcode != kOpUndefined) return false;
        if (b->SuccessorCount() != 1 && (Record(b) == nullptr || !Record(b)->branchRemoved)) return false;
        if (ExitsSubroutine(b)) return false;
        if (runIndex_ == 0 && b->PredecessorCount() != 1) return false;
        b = b->SuccessorCount() > 0 ? b->Successor(0) : nullptr;
    }
    return b == target && !IsMergeBarrier(target);
}

void SCCleanCFExec::InsertMade(SCBlock* block, SCInst* before, uint32_t opcode, std::initializer_list<SCOperand*> dsts,
                               std::initializer_list<SlotOf> srcs, const SCInst* located) {
    SCInst* made = SCInst::Create(compiler_, opcode);
    uint32_t n = 0;
    for (SCOperand* dst : dsts) made->SetDstOperand(n++, dst);
    n = 0;
    for (const SlotOf& src : srcs) made->CopySrcFrom(n++, src.slot, src.inst, compiler_);
    made->sourceLocation[0] = located->sourceLocation[0];
    made->sourceLocation[1] = located->sourceLocation[1];
    SCBlock::InsertBefore(block, before, made);
}

void SCCleanCFExec::Delete(SCInst* inst) {
    inst->block->Unlink(inst);
    inst->flags |= SCInst::FlagRemoved;
}

void SCCleanCFExec::CleanBlock(SCBlock* block, uint32_t at) {
    BlockRecord* record = &records_[block->id];
    record->cleaned = true;
    if (runIndex_ != 0 && ExecWritten(marks_, block)) {
        if (restoresListed_)
            RemoveListedRestores(at);
        else
            RemoveRestoresOfUnchangedExec(block, upwardStream_);
    }

    // A branch to where the block falls through anyway.
    SCInst* last = block->LastInst();
    if (last != nullptr && last->TransfersControl() && last->opcode != kOpLoopBreak &&
        !(last->opcode == kOpJump && last->SrcSlotCount() > 1)) {
        SCBlock* target = LabelOf(last);
        // After allocation a skip branch over an arm left empty also goes
        // when its target is empty too: the lanes that fall through and the
        // ones that jump run their next instruction in the same block.
        SCBlock* next = block->NextBlock();
        if (target != nullptr && next != nullptr &&
            (IsEmptyPathTo(next, target) || (runIndex_ == 1 && last->opcode == kOpExecZero &&
                                             FirstRunBlock(next, blockCount_) == FirstRunBlock(target, blockCount_)))) {
            record->branchRemoved = true;
            branchesRemoved_ = true;
            Delete(last);
        }
    }

    // EXEC written at the end and overwritten first by every successor;
    // on virtual registers only in a block with one way in, whose
    // successors' records are not read otherwise.
    bool dead = block->AltSuccessorCount() > 0 && (runIndex_ == 1 || block->PredecessorCount() == 1);
    for (uint32_t i = 0; dead && i < block->AltSuccessorCount(); ++i) {
        const BlockRecord* next = Record(block->AltSuccessor(i));
        if (next == nullptr || !next->execDeadAtEntry) dead = false;
    }
    bool trailingRemoved = false;
    if (dead && !ExitsSubroutine(block)) {
        for (SCInst* l = block->LastInst(); l != nullptr && OnlyWritesExec(l); l = block->LastInst()) Delete(l);
        trailingRemoved = true;
    } else {
        dead = false;
    }
    if (runIndex_ == 1) DropRestoreAfterFallThrough(block);

    // Whether the block itself overwrites EXEC before reading it. Only a
    // scalar write of EXEC that leads it, or the trailing writes just
    // removed, leave EXEC dead at its entry: where it holds neither its first
    // instruction is not read. The block's mark counts every write of EXEC
    // but a program input's, and a program input is an internal instruction,
    // never a scalar one, so it is never taken for such a write. On virtual
    // registers a join is a merge barrier, whose record never says EXEC is
    // dead at its entry, and nothing else reads the answer: its first
    // instruction is not asked for (its phis, one line each, stand before it).
    const bool join = runIndex_ == 0 && block->PredecessorCount() != 1;
    SCInst* first = (trailingRemoved || ExecWritten(marks_, block)) && !join ? block->FirstNonPhiInst() : nullptr;
    if (first != nullptr) {
        // The mark first: whether an internal instruction is a scalar one
        // reads its destination.
        if (WritesExec(first) && first->IsScalarInst()) {
            dead = !ReadsExec(first);
        } else if (trailingRemoved) {
            for (SCInst* i = first; i != nullptr; i = i->NextInBlock())
                if (i->IsVectorInst() || ReadsExec(i)) {
                    dead = false;
                    break;
                }
        } else {
            dead = false;
        }
    }

    // The compare folded into EXEC in the narrowing's place.
    bool folded = false;
    last = block->LastInst();
    if (last != nullptr) {
        // EXEC = mov R; EXEC = EXEC op S  ->  EXEC = R op S.
        SCInst* t = last->IsBranch() ? last->PrevInBlock() : last;
        if (t != nullptr &&
            (t->opcode == kOpAndNot || t->opcode == kOpAnd || t->opcode == kOpOrNot || t->opcode == kOpOr) &&
            OnlyWritesExec(t) && t->SrcSlotCount() >= 2 && t->GetSrcKind(0) == OPERAND_EXEC &&
            IsScalarRegisterKind(t->GetSrcKind(1))) {
            SCInst* move = t->PrevInBlock();
            if (move != nullptr && move->opcode == kOpMove && OnlyWritesExec(move) &&
                IsScalarRegisterKind(move->GetSrcKind(0))) {
                t->CopySrcFrom(0, 0, move, compiler_);
                Delete(move);
            }
        }
        // S = mov EXEC; EXEC = S and C; branch on zero EXEC  ->  S = and_saveexec C.
        last = block->LastInst();
        SCInst* e = last != nullptr && last->opcode == kOpExecZero ? last->PrevInBlock() : nullptr;
        SCInst* g = e != nullptr ? e->PrevInBlock() : nullptr;
        if (e != nullptr && g != nullptr && e->opcode == kOpAnd && OnlyWritesExec(e) && e->SrcSlotCount() == 2 &&
            IsScalarRegisterKind(e->GetSrcKind(1)) && e->GetSrcOperand(1)->size == 8 && g->opcode == kOpMove &&
            g->GetSrcKind(0) == OPERAND_EXEC && g->GetDstCount() == 1 && IsScalarRegisterKind(g->GetDstKind(0)) &&
            e->GetSrcOperand(0) == g->GetDst(0)) {
            // The branch goes on reading the and's EXEC operand, which the
            // instruction that comes to write EXEC takes over.
            //
            // Where the compare before the save would fold into the fused
            // save-and-narrow at once, taking it apart into the save and the
            // compare writing EXEC too, the save stays as it is and the
            // compare takes the narrowing's place: the fused instruction and
            // the save made again were two instructions written into fresh
            // memory (a miss a line on a large program) only to be dropped.
            const SCOperand* reads[2] = {e->GetSrcOperand(1), g->GetSrcOperand(0)};
            CompareFold fold;
            if (readsCounted_ && FindCompareFold(g, reads, g->GetDst(0), fold)) {
                PlaceFoldedCompare(block, fold, e, e->GetDst(0));
                folded = true;
            } else {
                InsertMade(block, last, kOpAndSaveExec, {g->GetDst(0), e->GetDst(0)}, {{e, 1}, {g, 0}}, g);
                Delete(g);
            }
            Delete(e);
        }
        // An EXEC write overwritten unread by the last one.
        last = block->LastInst();
        SCInst* w = last != nullptr && last->IsBranch() ? last->PrevInBlock() : last;
        if (w != nullptr && w->IsScalarAlu() && WritesExec(w) && !ReadsExec(w)) {
            for (SCInst* p = w->PrevInBlock(); p != nullptr && p->IsScalarInst(); p = p->PrevInBlock()) {
                if (p->IsScalarAlu() && OnlyWritesExec(p)) {
                    Delete(p);
                    break;
                }
                if (WritesExec(p) || ReadsExec(p)) break;
            }
        }
    }
    // Uncounted, the run found no block ending as a fold needs.
    if (folded || (readsCounted_ && FoldCompareIntoExec(block))) dead = false;
    if (runIndex_ == 1) DropCopiesOfRestoredExec(block);
    record->execDeadAtEntry = dead && !IsMergeBarrier(block);
}

// S = s_and_saveexec (c = v_cmp a, b); s_cbranch_execz  ->
// S = s_mov exec; c = v_cmpx a, b (writing EXEC too); s_cbranch_execz, where
// the generation's compares write EXEC. The compare's lane mask stays its
// destination when anything else reads it.
uint64_t SCCleanCFExec::ReadKey(const SCOperand* op) {
    if (op == nullptr) return ~uint64_t{0};
    return uint64_t{op->kind} << 32 | static_cast<uint32_t>(op->number);
}

bool SCCleanCFExec::FindCompareFold(const SCInst* first, const SCOperand* const reads[2], const SCOperand* save,
                                    CompareFold& fold) const {
    const SCTargetInfo& target = ir::Target(compiler_);
    const SCOperand* lanes = reads[0];
    SCInst* q = PrevInstAcrossBlocks(first);
    if (q == nullptr || !q->IsCompare() || !q->IsVectorInst() || q->GetDstCount() != 1 || WritesExec(q) ||
        !SameRegister(q->GetDst(0), lanes))
        return false;
    if (q->GetDst(0)->number == save->number) return false;
    // The save is written before the compare reads its sources.
    for (uint32_t s = 0; s < q->SrcSlotCount(); ++s) {
        const SCOperand* src = q->GetSrcOperand(s);
        if (src == nullptr || src->kind != OPERAND_SCALAR_REG || save->kind != OPERAND_SCALAR_REG) continue;
        const int64_t from = src->number, to = from + src->GetDwordCount();
        if (from < save->number + static_cast<int64_t>(save->GetDwordCount()) && save->number < to) return false;
    }
    const uint32_t opcode = ExecWritingCompareOpcode(q->opcode);
    if (opcode == 999) return false;
    const SCInstVectorAlu* alu = q->AsVectorAlu();
    if (alu == nullptr) return false;
    for (uint32_t s = 0; s < q->SrcSlotCount(); ++s)
        if (alu->SrcNeedsExtension(s, compiler_) != 0) return false;
    // Whether anything but the save-and-narrow reads the compare's lanes
    // (the reads counted at the start: a read removed since still counts).
    const SCOperand* result = q->GetDst(0);
    if (!HoldsLanes(result->kind)) return false;
    const uint32_t ownReads = (ReadKey(reads[0]) == ReadKey(result)) + (ReadKey(reads[1]) == ReadKey(result));
    const bool used = reads_.Count(result->kind, static_cast<uint32_t>(result->number)) > ownReads;
    if (target.CompareWritesExecAlone() && used) return false;
    fold = {q, opcode, used};
    return true;
}

void SCCleanCFExec::PlaceFoldedCompare(SCBlock* block, const CompareFold& fold, SCInst* before, SCOperand* exec) {
    SCInst* q = fold.compare;
    q->block->Unlink(q);
    q->opcode = fold.opcode;
    if (!fold.used) q->SetDst(0, OPERAND_EXEC, 0, exec->size);
    q->SetDstOperand(1, exec);
    SCBlock::InsertBefore(block, before, q);
}

bool SCCleanCFExec::FoldCompareIntoExec(SCBlock* block) {
    SCInst* last = block->LastInst();
    SCInst* e = last != nullptr && last->opcode == kOpExecZero ? last->PrevInBlock() : nullptr;
    if (e == nullptr || e->opcode != kOpAndSaveExec || e->GetDstCount() != 2 || e->SrcSlotCount() != 2) return false;
    const SCOperand* reads[2] = {e->GetSrcOperand(0), e->GetSrcOperand(1)};
    CompareFold fold;
    if (!FindCompareFold(e, reads, e->GetDst(0), fold)) return false;
    InsertMade(block, e, kOpMove, {e->GetDst(0)}, {{e, 1}}, e);
    PlaceFoldedCompare(block, fold, e, e->GetDst(1));
    Delete(e);
    return true;
}

bool SCCleanCFExec::MayFoldCompare(const SCBlockLayout& layout) { return SomeBlockEnd(layout, MayFoldCompareAtEnd); }

void SCCleanCFExec::Run() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    // The clean-up edits instructions and edges, never the block list: the
    // graph's layout (the one wave control flow's edge rebuild took, when
    // nothing moved a block since) serves every walk.
    const SCBlockLayout& layout = cfg.Layout();
    // Wave control flow leaves the layout edges valid; allocation may have
    // split edges since (the rebuild is skipped where no edge, block or
    // branch was edited). The rebuild reads every block's last instruction,
    // and asks it whether the block ends as a fold needs.
    // Only a block ending in a branch on zero EXEC ends as a fold needs: where
    // the edges are current and the run before listed those blocks, with no
    // block or branch edited since, only they are asked.
    const ArenaVector<SCBlock*>* skipEnds = runIndex_ != 0 && cfg.AltEdgesCurrent() ? cfg.SkipBranchEnds() : nullptr;
    const bool endsFolding =
        runIndex_ != 0 && (skipEnds != nullptr ? SomeBlockEnd(skipEnds->Data(), skipEnds->Size(), MayFoldCompareAtEnd)
                                               : SCWaveCFGen::RebuildAltEdges(cfg, layout, MayFoldCompareAtEnd));
#ifndef NDEBUG
    if (skipEnds != nullptr && endsFolding != SCWaveCFGen::RebuildAltEdges(cfg, layout, MayFoldCompareAtEnd)) {
        std::fprintf(stderr, "a block ends as a fold needs outside the listed skip branch ends\n");
        std::abort();
    }
#endif
    blockCount_ = layout.Size();
    branchesRemoved_ = false;
    // Where EXEC is written only as the program's input (an input reads
    // nothing) no restore is there to remove, and the walk of every
    // instruction for them is skipped: it alone reads them all when the
    // reads are not counted. The blocks that came to hold another write of
    // EXEC are marked, and only theirs are walked for restores. A debug
    // build checks that none is elsewhere.
    const bool execWritten = cfg.execWritersLinked != 0;
#ifndef NDEBUG
    layout.Forward([&](SCBlock* b) {
        for (const SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) {
            if (!(execWritten && b->ExecWritten()) && i->opcode != SCCFG::kOpcodeInputDefinition && i->HasExecDst()) {
                std::fprintf(stderr, "an EXEC write the graph did not note\n");
                std::abort();
            }
            for (uint32_t s = 0; s < i->SrcSlotCount() && cfg.laneMasksGivenInPlace == 0 && !i->MayReadLaneMask(); ++s)
                if (i->GetSrcKind(s) == OPERAND_LANE_MASK_TEMP) {
                    std::fprintf(stderr, "a lane mask read its instruction was not marked for\n");
                    std::abort();
                }
            if (i->MayReadLaneMask() && !b->LaneMaskRead()) {
                std::fprintf(stderr, "a marked lane mask reader in a block not marked for it\n");
                std::abort();
            }
        }
    });
#endif
    marks_ = cfg.marksById.Data();
    reads_.Clear();
    records_.assign(cfg.madeBlocks.Size(), BlockRecord{});
    // A block's turn asks whether it closes a subroutine, some twice: the
    // graph's function list answered it through the block's graph (a word
    // in one of its last lines) and a search of the list each time. The few
    // closings are noted in the table at the start instead (the first
    // function closing a block decides, as the search found it).
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (SCBlock* closing = f->closing;
            closing != nullptr && closing->id < records_.size() && !records_[closing->id].closingSeen) {
            records_[closing->id].closingSeen = true;
            records_[closing->id].subroutineExit = !f->mainMarker;
        }
#ifndef NDEBUG
    if (testTurnedExitId < records_.size())
        records_[testTurnedExitId].subroutineExit = !records_[testTurnedExitId].subroutineExit;
#endif
    // On virtual registers a restore of unchanged EXEC goes in the walk that
    // counts the reads, while the block's instructions are at hand (its own
    // reads counted first). After allocation it waits for its block's turn
    // in the backward walk: a later block's copy of the restored EXEC reads
    // the restore at the end of its sole way in, and goes with it.
    // A program none of whose blocks ends as a fold needs is not counted
    // (after allocation the folds have mostly been made before): the count
    // is the run's only walk that reads every source operand.
    const bool countReads =
        ir::Target(compiler_).FoldsCompareIntoExec() && (runIndex_ != 0 ? endsFolding : MayFoldCompare(layout));
    readsCounted_ = countReads;
    // The count has every instruction at hand: it lists the restores, so
    // that their block's turn need not walk all its instructions again.
    restoresListed_ = countReads && runIndex_ != 0;
    restores_.clear();
    restoresOf_.clear();
    // Both walks read the first and last instructions of every block and
    // the operands they name, but for a count of the marked readers alone,
    // which reads the operands of those only.
    constexpr uint32_t kEnds = kFirstInstEnd | kLastInstEnd;
    // The count reads every source operand, and the operands lie apart from
    // the instructions that read them (each is its definer's destination):
    // those of every instruction are asked for some blocks ahead, the
    // instructions themselves by the stream.
    StreamAhead stream;
    uint32_t at = 0;
    const bool removesRestores = runIndex_ == 0 && execWritten;
    // Before allocation only the instructions marked as reading a lane mask
    // temporary read one (while no destination became one in place behind
    // its readers), and the folds ask about such temporaries: the count
    // passes over the others' sources, which lie apart from them. Once a
    // block's end asks about a register of another kind, which any
    // instruction may read, every source is counted, those of the blocks
    // before caught up. Allocation gives registers in place: after it every
    // source is counted.
    bool countAll = runIndex_ != 0 || cfg.laneMasksGivenInPlace != 0;
    const auto countSources = [this](const SCInst* i) {
        for (uint32_t s = 0; s < i->SrcSlotCount(); ++s)
            if (const SCOperand* op = i->GetSrcOperand(s); op != nullptr && HoldsLanes(op->kind))
                reads_.Add(op->kind, static_cast<uint32_t>(op->number));
    };
    // A block holding no marked instruction and no write of EXEC (so no
    // restore) has nothing for the count to read until it counts all. The
    // marks come by the block's place from the graph's array by id, so a
    // block passed over is not read at all (the walk asks ahead for its
    // first line only; the marks lay in its last).
    const uint32_t* ids = layout.Ids();
    const uint8_t* marks = marks_;
    const auto walked = [&](uint32_t place) {
        if (countAll) return true;
        const uint8_t m = marks[ids[place]];
        return (m & SCCFG::kMarkLaneMaskRead) != 0 || (removesRestores && (m & SCCFG::kMarkExecWritten) != 0);
    };
    const auto catchUp = [&](SCBlock* b) {
        const SCOperand* asked = LanesAskedAtEnd(b);
        if (countAll || asked == nullptr || asked->kind == OPERAND_LANE_MASK_TEMP) return;
        countAll = true;
        for (uint32_t k = 0; k < at; ++k)
            for (const SCInst* i = layout[k]->FirstInst(); i != nullptr; i = i->NextInBlock())
                if (!i->MayReadLaneMask()) countSources(i);
    };
    if (countReads || removesRestores)
        ForwardReadingInsts(layout, kEnds, countAll ? kEnds : 0, [&](SCBlock* b) {
            if (countReads) {
                catchUp(b);
                if (at + kOperandBlocksAhead < layout.Size() && walked(at + kOperandBlocksAhead))
                    for (const SCInst* i = layout[at + kOperandBlocksAhead]->FirstInst(); i != nullptr;
                         i = i->NextInBlock())
                        if (countAll || i->MayReadLaneMask()) PrefetchSrcOperands(i);
                if (restoresListed_) restoresOf_.push_back(static_cast<uint32_t>(restores_.size()));
                // A restore goes as the count reaches it, its own reads
                // counted: what it is checked against lies above it, where
                // the restores have had their turn, and nothing below it
                // has been counted yet.
                for (SCInst* i = walked(at) ? b->FirstInst() : nullptr; i != nullptr;) {
                    SCInst* next = i->NextInBlock();
                    stream.At(i);
                    if (countAll || i->MayReadLaneMask()) countSources(i);
                    if (i->opcode == kOpMove && IsExecRestore(i)) {
                        if (restoresListed_) {
                            restores_.push_back(i);
                        } else if (removesRestores && RemoveRestoreIfUnchanged(i) && !countAll &&
                                   !i->MayReadLaneMask()) {
                            // Gone before a catch-up could count it.
                            countSources(i);
                        }
                    }
                    i = next;
                }
            }
            // Counted, the block's instructions are at hand, its mark not.
            if (removesRestores && !countReads && (marks[ids[at]] & SCCFG::kMarkExecWritten) != 0)
                RemoveRestoresOfUnchangedExec(b, stream);
            ++at;
        });
    if (restoresListed_) restoresOf_.push_back(static_cast<uint32_t>(restores_.size()));
    // A block's end is settled once its turn is over: a later turn takes
    // out of it no branch and nothing that follows one, so no branch on
    // zero EXEC comes to end it. The fill that asks follows the run after
    // allocation; that run asks those the run before listed whether one
    // ends as a fold needs.
    cfg.StartSkipBranchEnds(layout.Size());
    uint32_t place = layout.Size();
    BackwardReadingEnds(layout, kEnds, [&](SCBlock* b) {
        // A block's turn reads past its closing branch to what comes before,
        // and asks what its first and last instructions write.
        if (--place >= kEndOperandsAhead) {
            const SCBlock* ahead = layout[place - kEndOperandsAhead];
            PrefetchBeforeLastInst(ahead);
            if (!ahead->IsEmpty()) {
                PrefetchDstOperand(ahead->FirstInst());
                PrefetchDstOperand(ahead->LastInst());
            }
        }
        CleanBlock(b, place);
        if (const SCInst* last = b->LastInst(); last != nullptr && last->opcode == kOpExecZero)
            cfg.ListSkipBranchEnd(b, FirstSourceLabel(last));
    });
    if (branchesRemoved_) SCWaveCFGen::RebuildAltEdges(cfg, layout);
    cfg.NoteSkipBranchEndsListed();
}

} // namespace sc
