#include "SCWaveCFGen.h"

#include "SCBlockEndsAhead.h"
#include "CFRegion.h"
#include "IRContext.h"
#include "LaneMaskOps.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCOpcodeInfo.h"
#include "SCOpcodes.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"
#include "SCUniformValues.h"

#include <optional>
#include <unordered_set>

namespace sc {

namespace {

constexpr uint32_t kOpLoopBreak = 270;
constexpr uint32_t kOpLoopContinue = 275;
constexpr uint32_t kOpIfZero = 283;
constexpr uint32_t kOpIfNonZero = 284;
constexpr uint32_t kOpUniformFirst = 285;
constexpr uint32_t kOpUniformLast = 294;
// Integer compares of 32-bit values, vector and scalar, and the uniform
// branch pseudos that compare with the scalar one.
constexpr uint32_t kOpVectorCompareI32 = 604, kOpVectorCompareU32 = 607;
constexpr uint32_t kOpUniformCompareI32 = 289, kOpUniformCompareU32 = 291;
constexpr uint32_t kOpReadFirstLane = 922;
constexpr uint32_t kOpInternalDef = 297;
constexpr uint32_t kOpLoweredKill = 299, kOpKill = 300;
constexpr uint32_t kOpInput = 320;
constexpr uint32_t kOpAndNot = lanemask::Opcode(lanemask::kAndNot);
constexpr uint32_t kOpAnd = lanemask::Opcode(lanemask::kAnd);
constexpr uint32_t kOpJump = 364;
constexpr uint32_t kOpExecZero = 374;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpLaneMaskMove = lanemask::Opcode(lanemask::kMove);
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpBranchSccClear = 378, kOpBranchSccSet = 379, kOpBranchVccNonZero = 380, kOpBranchVccZero = 381;
constexpr uint32_t kOpVectorMove32 = 824, kOpVectorMove64 = 825;
constexpr uint32_t kOpOr = lanemask::Opcode(lanemask::kOr);

bool IsVectorIf(const SCInst* inst) {
    return inst != nullptr && (inst->opcode == kOpIfZero || inst->opcode == kOpIfNonZero);
}

bool IsIfRegion(const CFRegion* r) { return r != nullptr && (r->IsIfThenElse() || r->IsIfWithBreak()); }

// Whether the block runs as part of the loop (the loop's exit block, which
// carries the loop as its region, does not).
bool InsideLoop(const SCBlock* b, const CFRegion* loop) {
    for (const CFRegion* r = b->region; r != nullptr; r = r->parent)
        if (r == loop) return b != loop->closing;
    return false;
}

// The innermost loop the block runs in.
CFRegion* LoopOf(const SCBlock* b) {
    for (CFRegion* r = b->region; r != nullptr; r = r->parent)
        if (r->IsWhileLoop() && InsideLoop(b, r)) return r;
    return nullptr;
}

// A lane mask a vector instruction writes in a loop and an instruction
// after the loop reads: the merge keeps each lane's bit of its last
// iteration. Scalar-made masks, and masks made under an if that may leave
// the loop (the merge would need a join of its own), are not merged.
enum class LoopMaskUse { kNone, kMerge, kUnsupported };

LoopMaskUse ClassifyLoopMaskUse(const SCInst* use, uint32_t slot) {
    if (use->GetSrcKind(slot) != OPERAND_LANE_MASK_TEMP || use->block == nullptr) return LoopMaskUse::kNone;
    const SCInst* def = use->GetSrcOperand(slot)->Definer();
    if (def == nullptr || def->block == nullptr || def->block == use->block) return LoopMaskUse::kNone;
    const CFRegion* loop = LoopOf(def->block);
    if (loop == nullptr || InsideLoop(use->block, loop)) return LoopMaskUse::kNone;
    if (!def->IsVectorInst()) return LoopMaskUse::kUnsupported;
    for (const CFRegion* r = def->block->region; r != nullptr && r != loop; r = r->parent)
        if (r->IsIfWithBreak() && r->closing != nullptr && r->closing->PredecessorCount() > 1)
            return LoopMaskUse::kUnsupported;
    return LoopMaskUse::kMerge;
}

// An if tested on a lane mask that a 32-bit integer compare makes: what a
// scalar test could take over when every running lane answers it alike.
bool IsScalarTestCandidate(const SCInst* branch) {
    if (!IsVectorIf(branch) || branch->SrcSlotCount() < 1 || branch->GetSrcKind(0) != OPERAND_LANE_MASK_TEMP)
        return false;
    const SCInst* test = branch->GetSrcOperand(0)->Definer();
    return test != nullptr && (test->opcode == kOpVectorCompareI32 || test->opcode == kOpVectorCompareU32);
}

bool EndsInScalarTestCandidate(const SCBlock* b) {
    return b->region != nullptr && (b->region->IsIfWithBreak() || b->region->IsIfThenElse()) &&
           b->region->header == b && IsScalarTestCandidate(b->LastInst());
}

bool IsUniformBranch(const SCInst* inst) {
    return inst != nullptr && inst->opcode >= kOpUniformFirst && inst->opcode <= kOpUniformLast;
}

// The blocks every lane reaches along one edge, so that a scalar value
// merged there is the wave's one value: the join of an if whose branch
// tests one value for the wave, and the header of a loop every lane leaves
// together (each of its breaks tests one value for the wave). One walk over
// the blocks finds them.
class OneEdgeJoins {
public:
    explicit OneEdgeJoins(SCCFG& cfg) {
        for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
            const CFRegion* r = b->region;
            if (!IsIfRegion(r) || r->header != b) continue;
            const bool uniform = IsUniformBranch(b->LastInst());
            (uniform ? uniformJoins_ : divergentJoins_).insert(r->closing);
            if (!uniform && r->IsIfWithBreak())
                if (const CFRegion* loop = LoopOf(b)) divergentLoops_.insert(loop);
        }
    }
    bool Holds(const SCBlock* join) const {
        for (const CFRegion* r = join->region; r != nullptr; r = r->parent)
            if (r->IsWhileLoop() && r->header == join) return divergentLoops_.count(r) == 0;
        return uniformJoins_.count(join) != 0 && divergentJoins_.count(join) == 0;
    }

private:
    std::unordered_set<const SCBlock*> uniformJoins_;
    std::unordered_set<const SCBlock*> divergentJoins_;
    std::unordered_set<const CFRegion*> divergentLoops_;
};

// A source a scalar instruction can read: neither a vector register nor a
// vector temporary.
bool IsScalarSource(const SCInst* inst, uint32_t slot) {
    return slot < inst->SrcSlotCount() && !SCOperand::IsVectorSideKind(inst->GetSrcKind(slot));
}

void SetCompareCondition(SCInst* inst, uint32_t condition) {
    if (auto* v = dynamic_cast<SCInstVectorOpc*>(inst))
        v->compareCondition = condition;
    else if (auto* s = dynamic_cast<SCInstScalarOpc*>(inst))
        s->compareCondition = condition;
}

int ExecSize(MachineSession& c) {
    const int size = ir::Target(c).GetRegKindSize(OPERAND_EXEC);
    return size > 0 ? size : 8;
}

int LaneMaskSize(MachineSession& c) {
    const int size = ir::Target(c).GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    return size > 0 ? size : 8;
}

} // namespace

SCWaveCFGen::SCWaveCFGen(MachineSession& compiler)
    : compiler_(compiler), cfg_(*ir::CurrentCFG(compiler)), ifKinds_(&ir::PassArena(compiler)),
      divergence_(&ir::PassArena(compiler)), loopSaves_(&ir::PassArena(compiler)),
      breakMasks_(&ir::PassArena(compiler)), continueMasks_(&ir::PassArena(compiler)),
      mergedMasks_(&ir::PassArena(compiler)), loopAnswers_(&ir::PassArena(compiler)) {}

uint32_t SCWaveCFGen::LaneMaskOpcode(uint32_t genericOperation) { return lanemask::Opcode(genericOperation); }

const char* SCWaveCFGen::Unsupported(SCCFG& cfg) {
    std::unordered_set<const CFRegion*> openedLoops;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const CFRegion* r = b->region;
        // A selector that may differ between lanes would send the whole
        // wave to the case of whichever lane matched first.
        if (r != nullptr && r->IsJumpTable() && r->header == b) {
            const SCInst* select = JumpTableSelector(b);
            if (select != nullptr && SCOperand::IsVectorSideKind(select->GetSrcKind(0)))
                return "wave control flow: jump tables on a per-lane selector";
        }
        // A branch ending a loop header is a loop test of its own (the
        // expansion ends loops through breaks).
        if (r != nullptr && r->IsWhileLoop() && r->header == b && b->GetTrailingBranch() != nullptr)
            return "wave control flow: loop header tests";
        // A loop no lane leaves has an exit block nothing reaches, which the
        // layout may put ahead of the loop: the walk would close a loop it
        // never opened.
        if (r != nullptr && r->IsWhileLoop() && r->header == b) openedLoops.insert(r);
        if (r != nullptr && r->IsWhileLoop() && r->closing == b && b->PredecessorCount() == 0 &&
            openedLoops.count(r) == 0)
            return "wave control flow: loops with no way out ahead of their exit";
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // The live mask merged at a join: one register pair, it needs no
            // phi, and its phis are not lowered.
            if (inst->IsPhi() && inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_KIND_29)
                return "wave control flow: live-mask phis";
        }
    }
    // A wave runs both arms of a divergent if: a scalar or lane-mask value
    // merged at a join would hold one arm's value for every lane.
    std::optional<OneEdgeJoins> joins;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // A memory's state (kinds 19-25, 40) orders its accesses and
            // holds no value, so both arms' accesses keep their order; the
            // legaliser merges lane masks as vector values.
            const uint32_t kind = inst->GetDstCount() > 0 ? inst->GetDstKind(0) : OPERAND_NONE;
            const bool memoryState = (kind >= 19 && kind <= 25) || kind == 40;
            if (inst->IsPhi() && inst->GetDstCount() > 0 && !SCOperand::IsVectorSideKind(kind) && !memoryState &&
                kind != OPERAND_LANE_MASK_TEMP) {
                if (!joins) joins.emplace(cfg);
                if (!joins->Holds(b)) return "wave control flow: scalar values merged at a join";
            }
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (ClassifyLoopMaskUse(inst, s) == LoopMaskUse::kUnsupported)
                    return "wave control flow: lane masks leaving loops";
        }
    return nullptr;
}

SCInst* SCWaveCFGen::NewExecSave() {
    SCInst* save = SCInst::Create(compiler_, kOpLaneMaskMove);
    save->SetDst(0, OPERAND_LANE_MASK_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)),
                 LaneMaskSize(compiler_));
    save->SetSrcOperand(0, entryExec_->GetDst(0));
    save->sourceLocation[0] = -2;
    save->sourceLocation[1] = 0;
    return save;
}

SCInst* SCWaveCFGen::NewExecRestore(SCInst* save) {
    SCInst* restore = SCInst::Create(compiler_, kOpLaneMaskMove);
    restore->SetDst(0, OPERAND_EXEC, 0, ExecSize(compiler_));
    restore->SetSrcOperand(0, save->GetDst(0));
    restore->sourceLocation[0] = -2;
    restore->sourceLocation[1] = 0;
    return restore;
}

// An earlier save still holds EXEC when nothing between it and the branch
// changed EXEC: the chain of single-edge blocks up from the header ends in
// the restore of an if that joined right there.
SCInst* SCWaveCFGen::FindReusableExecSave(SCInst* branch) const {
    SCBlock* x = branch->block;
    if (x == nullptr || !x->IsIfHeader()) return nullptr;
    for (SCInst* i = x->FirstInst(); i != nullptr && i != branch; i = i->NextInBlock())
        if (i->GetDstCount() > 0 && i->GetDstKind(0) == OPERAND_EXEC) return nullptr;
    for (SCBlock* b = x; b->PredecessorCount() == 1 && b->AltPredecessorCount() == 0;) {
        b = b->Predecessor(0);
        if (b->SuccessorCount() != 1 || b->AltSuccessorCount() != 0) return nullptr;
        SCInst* last = b->LastInst();
        if (last == nullptr) continue;
        if (last->opcode == kOpLaneMaskMove && last->GetDstKind(0) == OPERAND_EXEC &&
            last->GetSrcKind(0) == OPERAND_LANE_MASK_TEMP && last->SrcSubLoc(0) < 4 && b->IsIfJoinBlock()) {
            const SCOperand* src = last->GetSrcOperand(0);
            if (src->size >= 5 && src->size <= 8) return src->Definer();
        }
        for (SCInst* i = last; i != nullptr; i = i->PrevInBlock())
            if (i->IsScalarInst() || (i->GetDstCount() > 0 && i->GetDstKind(0) == OPERAND_EXEC)) return nullptr;
    }
    return nullptr;
}

SCInst* SCWaveCFGen::SaveExecAt(SCInst* before) {
    if (before != nullptr)
        if (SCInst* reuse = FindReusableExecSave(before)) return reuse;
    SCInst* save = NewExecSave();
    if (before != nullptr) {
        save->sourceLocation[0] = before->sourceLocation[0];
        save->sourceLocation[1] = before->sourceLocation[1];
        SCBlock::InsertBefore(before->block, before, save);
    }
    return save;
}

SCInst* SCWaveCFGen::AppendJump(SCBlock* block, SCBlock* target) {
    SCInst* jump = SCInst::Create(compiler_, kOpJump);
    jump->SetDst(0, OPERAND_NONE, 0, 4);
    jump->SetSrcBlock(0, target);
    jump->sourceLocation[0] = block->sourceLocation[0];
    jump->sourceLocation[1] = block->sourceLocation[1];
    block->Append(jump);
    return jump;
}

SCInst* SCWaveCFGen::NewLaneMaskOp(uint32_t opcode, SCInst* a, SCInst* b) {
    SCInst* op = SCInst::Create(compiler_, opcode);
    op->SetDst(0, OPERAND_EXEC, 0, ExecSize(compiler_));
    op->SetSrcOperand(0, a->GetDst(0));
    op->SetSrcOperand(1, b->GetDst(0));
    return op;
}

SCInst* SCWaveCFGen::NewExecBranch(uint32_t opcode, SCBlock* target, SCInst* exec) {
    return NewExecBranch(opcode, target, exec->GetDst(0));
}

SCInst* SCWaveCFGen::NewExecBranch(uint32_t opcode, SCBlock* target, SCOperand* exec) {
    SCInst* branch = SCInst::Create(compiler_, opcode);
    branch->SetDst(0, OPERAND_NONE, 0, 4);
    branch->SetSrcBlock(0, target);
    branch->SetSrcOperand(1, exec);
    return branch;
}

// The entry block's input pseudos lead it; the one defining EXEC is the
// entry EXEC definition, made after them when the expansion made none.
void SCWaveCFGen::FindEntryExec() {
    SCBlock* entry = cfg_.MainFuncEntry();
    if (entry == nullptr) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    SCInst* anchor = nullptr;
    for (SCInst* inst = entry->LastInst(); inst != nullptr; inst = inst->PrevInBlock()) {
        const bool pseudo = inst->opcode == kOpInput || inst->opcode == kOpInternalDef;
        if (!pseudo) continue;
        if (anchor == nullptr) anchor = inst;
        if (inst->opcode == kOpInput && inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_EXEC)
            entryExec_ = inst;
    }
    if (anchor != nullptr) {
        // Everything that stands before the last pseudo moves after it, in order.
        SCInst* after = anchor;
        for (SCInst* inst = entry->FirstInst(); inst != nullptr && inst != anchor;) {
            SCInst* next = inst->NextInBlock();
            if (inst->opcode != kOpInput && inst->opcode != kOpInternalDef) {
                entry->Unlink(inst);
                SCBlock::InsertAfter(entry, after, inst);
                after = inst;
            }
            inst = next;
        }
    }
    if (entryExec_ == nullptr) {
        entryExec_ = SCInst::Create(compiler_, kOpInput);
        entryExec_->SetDst(0, OPERAND_EXEC, 0, ExecSize(compiler_));
        entry->InsertAfterHeaderPseudos(entryExec_);
    }
}

void SCWaveCFGen::PopRegion(bool loop) {
    if (!ifKinds_.Empty() && ifKinds_.PopBack() == 1) --divergence_.Back();
    if (!loop) return;
    loopSaves_.PopBack();
    breakMasks_.PopBack();
    continueMasks_.PopBack();
    divergence_.PopBack();
}

// A loop's header takes no branch (the expansion leaves it through breaks);
// its masks are made when a divergent break or continue first needs them.
// A counted loop needs none: EXEC is saved before it, restored after it.
void SCWaveCFGen::LowerLoopHeader(CFRegion* loop) {
    if (MarkCounted(loop)) {
        SCInst* save = SaveAtLoopEntry(loop);
        loop->closing->InsertAfterPhis(NewExecRestore(save));
    }
    loopSaves_.PushBack(nullptr);
    breakMasks_.PushBack(nullptr);
    continueMasks_.PushBack(nullptr);
    divergence_.PushBack(0);
    ifKinds_.PushBack(0);
}

// A copy of EXEC at the end of the block that enters the loop.
SCInst* SCWaveCFGen::SaveAtLoopEntry(CFRegion* loop) {
    SCBlock* entering = loop->header->PredecessorCount() > 0 ? loop->header->Predecessor(0) : nullptr;
    if (entering == nullptr) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    SCInst* save = NewExecSave();
    entering->AppendBeforeBranch(save);
    return save;
}

// Lanes that break leave the loop mask; when none is left the wave leaves.
// At the exit EXEC comes back to the lanes that entered the loop.
void SCWaveCFGen::LowerBreak(CFRegion* loop, SCBlock* block) {
    SCBlock* exit = loop->closing;
    if (IsCounted(loop)) {
        LowerCountedBreak(loop, block);
        return;
    }
    if (divergence_.Back() <= 0) {
        AppendJump(block, exit);
        return;
    }
    if (loopSaves_.Back() == nullptr) {
        loopSaves_.Back() = SaveAtLoopEntry(loop);
        exit->InsertAfterPhis(NewExecRestore(loopSaves_.Back()));
    }
    if (breakMasks_.Back() == nullptr) breakMasks_.Back() = SaveAtLoopEntry(loop);
    SCInst* brk = SCInst::Create(compiler_, kOpLoopBreak);
    brk->SetDst(0, OPERAND_NONE, 0, 4);
    brk->SetSrcBlock(0, exit);
    brk->SetSrcOperand(1, breakMasks_.Back()->GetDst(0));
    brk->SetSrcOperand(2, entryExec_->GetDst(0));
    if (SCInst* live = BreakLiveMaskDef(loop, block); live != nullptr) {
        brk->SetSrcOperand(3, live->GetDst(0));
        liveMaskRead_ = true;
    }
    brk->sourceLocation[0] = block->sourceLocation[1];
    brk->sourceLocation[1] = block->sourceLocation[1];
    block->Append(brk);
}

// Lanes that continue sit out the rest of the iteration; the continue
// block takes them back.
void SCWaveCFGen::LowerContinue(CFRegion* loop, SCBlock* block) {
    SCBlock* next = static_cast<WhileLoop*>(loop)->latch;
    if (divergence_.Back() <= 0 || IsCounted(loop)) {
        AppendJump(block, next);
        return;
    }
    if (continueMasks_.Back() == nullptr) {
        SCBlock* first = loop->header->SuccessorCount() > 0 ? loop->header->Successor(0) : nullptr;
        if (first == nullptr) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
        SCInst* save = NewExecSave();
        first->InsertAfterPhis(save);
        next->InsertAfterPhis(NewExecRestore(save));
        continueMasks_.Back() = save;
    }
    SCInst* cont = SCInst::Create(compiler_, kOpLoopContinue);
    cont->SetDst(0, OPERAND_NONE, 0, 4);
    cont->SetSrcBlock(0, next);
    cont->SetSrcOperand(1, continueMasks_.Back()->GetDst(0));
    cont->SetSrcOperand(2, entryExec_->GetDst(0));
    cont->sourceLocation[0] = block->sourceLocation[1];
    cont->sourceLocation[1] = block->sourceLocation[1];
    block->Append(cont);
}

// The back edge: the lanes that have not left go round again.
void SCWaveCFGen::LowerLoopEnd(CFRegion* loop) {
    SCBlock* next = static_cast<WhileLoop*>(loop)->latch;
    if (next->SuccessorCount() > 0) {
        SCInst* brk = breakMasks_.Back();
        if (brk != nullptr && continueMasks_.Back() != nullptr) {
            SCInst* restore = next->FirstNonPhiInst();
            restore->SetSrcOperand(0, brk->GetDst(0));
        }
        SCInst* back = AppendJump(next, loop->header);
        if (brk != nullptr) back->SetSrcOperand(1, brk->GetDst(0));
        if (brk != nullptr && kills_) KeepLiveLanesInLoop(back, loop);
    }
    PopRegion(true);
}

// After a masked if inside a loop the lanes that broke or continued stay out.
void SCWaveCFGen::ReapplyLoopMasks(SCBlock* block) {
    if (ifKinds_.Empty() || ifKinds_.Back() != 1 || breakMasks_.Empty()) return;
    SCInst* first = block->FirstNonPhiInst();
    if (first == nullptr) return;
    SCInst* after = first;
    for (SCInst* mask : {breakMasks_.Back(), continueMasks_.Back()}) {
        if (mask == nullptr) continue;
        SCInst* narrow = NewLaneMaskOp(kOpAnd, after, mask);
        narrow->sourceLocation[0] = first->sourceLocation[0];
        narrow->sourceLocation[1] = first->sourceLocation[1];
        SCBlock::InsertAfter(block, after, narrow);
        after = narrow;
    }
}

// A block of an if that may leave the loop (break) or the iteration
// (continue).
void SCWaveCFGen::LowerIfWithBreakBlock(CFRegion* region, SCBlock* block) {
    CFRegion* parent = region->parent;
    while (parent != nullptr && !parent->IsWhileLoop()) parent = parent->parent;
    if (block == region->closing) {
        // A counted loop's test pushed no region.
        if (!IsCounted(region->parent)) {
            ReapplyLoopMasks(block);
            PopRegion();
        }
    } else if (block->IsIfSecondArm()) {
        ReapplyLoopMasks(block);
    }
    if (parent == nullptr) return;
    // A uniform if's then-arm already jumps over the else-arm.
    const SCInst* last = block->LastInst();
    if (last != nullptr && last->opcode == kOpJump) return;
    for (uint32_t i = 0; i < block->SuccessorCount(); ++i)
        if (block->Successor(i) == static_cast<WhileLoop*>(parent)->latch) {
            LowerContinue(parent, block);
            return;
        }
    for (uint32_t i = 0; i < block->SuccessorCount(); ++i)
        if (block->Successor(i) == parent->closing) {
            LowerBreak(parent, block);
            return;
        }
}

// An if's test that every running lane answers alike (a loop's exit test
// or a two-armed if): an integer compare of 32-bit values becomes a scalar
// compare of the first running lane's values and a branch on SCC, so the
// wave takes one way as a whole and needs no mask of its lanes. The pseudo
// stands in the header's branch's place (the then-arm runs where the
// compare holds, for 283 where it fails).
bool SCWaveCFGen::TakesScalarTest(const SCInst* branch) const {
    if (uniform_ == nullptr || !IsScalarTestCandidate(branch) ||
        !uniform_->IsUniformMask(branch->GetSrcOperand(0), branch->block))
        return false;
    // With no lane running, the first lane's value would steer the wave (a
    // loop whose count no lane steps would never end). Skip branches keep
    // an arm from running without lanes, but a kill can empty EXEC for the
    // rest of its arm; in a shader that kills the test stands in no arm.
    return !kills_ || !uniform_->InsideAnArm(branch->block);
}

SCInst* SCWaveCFGen::ScalarTest(SCInst* branch) {
    if (!TakesScalarTest(branch)) return nullptr;
    const SCOperand* mask = branch->GetSrcOperand(0);
    SCInst* test = mask->kind == OPERAND_LANE_MASK_TEMP ? mask->Definer() : nullptr;
    if (test == nullptr || (test->opcode != kOpVectorCompareI32 && test->opcode != kOpVectorCompareU32) ||
        test->SrcSlotCount() != 2 || test->GetDstCount() != 1)
        return nullptr;
    uint32_t condition = test->GetCondition();
    if (condition < 1 || condition > 6) return nullptr;
    int immediates = 0;
    for (uint32_t s = 0; s < 2; ++s) {
        const SCOperand* op = test->GetSrcOperand(s);
        if (op == nullptr || test->SrcSlotSize(s) > 4 || (test->SrcSlotSize(s) == 0 && op->size > 4)) return nullptr;
        immediates += op->IsImmediate() ? 1 : 0;
        if (!op->IsImmediate() && op->kind != OPERAND_VECTOR_TEMP && op->kind != OPERAND_SCALAR_TEMP &&
            op->kind != OPERAND_SCALAR_REG)
            return nullptr;
    }
    // A scalar compare takes one literal at most.
    if (immediates == 2) return nullptr;
    // Equal / not equal, greater / less-or-equal, greater-or-equal / less.
    static constexpr uint32_t kOpposite[] = {0, 2, 1, 6, 5, 4, 3};
    if (branch->opcode == kOpIfZero) condition = kOpposite[condition];
    SCInst* scalar =
        SCInst::Create(compiler_, test->opcode == kOpVectorCompareI32 ? kOpUniformCompareI32 : kOpUniformCompareU32);
    auto* pseudo = dynamic_cast<SCInstInternalCF*>(scalar);
    if (pseudo == nullptr) return nullptr;
    scalar->SetDst(0, OPERAND_NONE, 0, 4);
    pseudo->condition = condition;
    scalar->sourceLocation[0] = branch->sourceLocation[0];
    scalar->sourceLocation[1] = branch->sourceLocation[1];
    for (uint32_t s = 0; s < 2; ++s) {
        if (test->GetSrcKind(s) != OPERAND_VECTOR_TEMP) {
            scalar->CopySrcFrom(s, s, test, compiler_);
            continue;
        }
        SCInst* first = SCInst::Create(compiler_, kOpReadFirstLane);
        first->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                      4);
        first->CopySrcFrom(0, s, test, compiler_);
        first->sourceLocation[0] = branch->sourceLocation[0];
        first->sourceLocation[1] = branch->sourceLocation[1];
        SCBlock::InsertBefore(branch->block, branch, first);
        scalar->SetSrcOperand(s, first->GetDst(0));
    }
    SCBlock::InsertBefore(branch->block, branch, scalar);
    // The vector compare goes when the test was all that read it.
    if (uniform_->ReaderCount(test) == 1) {
        test->block->Unlink(test);
        test->flags |= SCInst::FlagRemoved;
    }
    branch->block->Unlink(branch);
    branch->flags |= SCInst::FlagRemoved;
    return scalar;
}

void SCWaveCFGen::LowerIf(CFRegion* region) {
    SCBlock* header = region->header;
    SCBlock* join = region->closing;
    SCInst* branch = header->LastInst();
    // A counted loop's test may have one arm: the way out.
    if (IsVectorIf(branch) && region->IsIfWithBreak() && IsCounted(region->parent)) {
        LowerCountedTest(region, branch);
        return;
    }
    // A header without its branch or without two arms is no if: lowering
    // it would read an absent condition or split an absent edge.
    if ((!IsVectorIf(branch) && !IsUniformBranch(branch)) || header->SuccessorCount() < 2 || branch->SrcSlotCount() < 1)
        ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    if (IsVectorIf(branch) && (region->IsIfWithBreak() || region->IsIfThenElse()))
        if (SCInst* scalar = ScalarTest(branch)) branch = scalar;
    if (IsUniformBranch(branch)) {
        LowerUniformIf(region, branch);
        return;
    }
    SCInst* save = SaveExecAt(branch);
    join->InsertAfterPhis(NewExecRestore(save));

    // The then-arm runs on the lanes whose condition is set (284) or clear (283).
    const uint32_t thenOp = branch->opcode == kOpIfNonZero ? kOpAnd : kOpAndNot;
    SCInst* narrow = SCInst::Create(compiler_, thenOp);
    narrow->SetDst(0, OPERAND_EXEC, 0, ExecSize(compiler_));
    narrow->SetSrcOperand(0, save->GetDst(0));
    narrow->CopySrcFrom(1, 0, branch, compiler_);
    narrow->sourceLocation[0] = branch->sourceLocation[0];
    narrow->sourceLocation[1] = branch->sourceLocation[1];
    SCBlock::InsertBefore(header, branch, narrow);

    // The block before the else-arm switches to the other lanes.
    SCBlock* elseArm = header->Successor(1);
    SCBlock* split = header->SplitEdgeTo(elseArm, false);
    split->sourceLocation[0] = elseArm->sourceLocation[0];
    split->sourceLocation[1] = elseArm->sourceLocation[1];
    elseArm->sourceLocation[0] = -1;
    elseArm->sourceLocation[1] = -1;
    split->region = region;

    header->Unlink(branch);
    branch->flags |= SCInst::FlagRemoved;
    SCInst* skipThen = NewExecBranch(kOpExecZero, split, narrow);
    skipThen->sourceLocation[0] = branch->sourceLocation[0];
    skipThen->sourceLocation[1] = branch->sourceLocation[1];
    header->Append(skipThen);

    SCInst* other = NewLaneMaskOp(kOpAndNot, save, narrow);
    other->sourceLocation[0] = split->sourceLocation[0];
    other->sourceLocation[1] = split->sourceLocation[1];
    split->Append(other);
    const bool skipElse = region->IsIfThenElse() || join->PredecessorCount() == 2;
    if (skipElse) {
        SCInst* skip = NewExecBranch(kOpExecZero, join, other);
        skip->sourceLocation[0] = other->sourceLocation[0];
        skip->sourceLocation[1] = other->sourceLocation[1];
        split->Append(skip);
    }
    for (SCBlock* b : {split, join}) {
        SCBlock* before = b->PrevBlock();
        if (before != nullptr) SCBlock::AddAltSuccessor(before, b);
    }
    if (skipElse && join->PredecessorIndex(split) < 0) SCBlock::AddAltSuccessor(split, join);
    ifKinds_.PushBack(1);
    ++divergence_.Back();
}

// Every lane takes the same arm: the header branches to the else-arm when
// the condition fails, and the then-arm's end jumps over the else-arm.
void SCWaveCFGen::LowerUniformIf(CFRegion* region, SCInst* branch) {
    SCBlock* header = region->header;
    SCBlock* join = region->closing;
    SCBlock* elseArm = header->Successor(1);
    branch->SetSrcBlock(branch->SrcSlotCount(), elseArm);
    LowerUniformBranch(branch);
    SCBlock* thenEnd = elseArm->PrevBlock();
    if (elseArm != join && thenEnd != nullptr && thenEnd != header && join != nullptr &&
        join->PredecessorIndex(thenEnd) >= 0) {
        SCBlock* over = thenEnd->SplitEdgeTo(join, true);
        over->region = region;
        AppendJump(over, join);
    }
    ifKinds_.PushBack(0);
}

void SCWaveCFGen::LowerUniformBranch(SCInst* branch) {
    const uint32_t n = branch->SrcSlotCount();
    // The last source is the target; one or two values stand before it.
    if (n < 2 || branch->GetSrcKind(n - 1) != OPERAND_BLOCK_LABEL)
        ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    const bool twoValues = n > 2;
    const bool scalar = IsScalarSource(branch, 0) && (!twoValues || IsScalarSource(branch, 1));
    uint32_t condition = branch->GetCondition();
    const SCTargetInfo& target = ir::Target(compiler_);
    uint32_t compare = SCOpcodeInfo::kNoOpcode;
    uint32_t jump = kOpBranchVccZero;
    const auto scalarJump = [&] {
        // "Not equal" holds when "equal" fails: branch away when it holds.
        if (condition == 2) {
            condition = 1;
            return kOpBranchSccSet;
        }
        return kOpBranchSccClear;
    };
    switch (branch->opcode) {
    case 285: compare = 355, jump = kOpBranchSccClear; break;
    case 286: compare = 357, jump = kOpBranchSccClear; break;
    case 287: compare = 601; break;
    case 288: compare = 602; break;
    case 289: compare = scalar ? 390 : 604; break;
    case 290: compare = 605; break;
    case 291: compare = scalar ? 391 : 607; break;
    case 292:
        compare = scalar && target.HardwareCompareOpcode(392, 1) >= 0 && (condition == 1 || condition == 2) ? 392 : 608;
        break;
    case 293: compare = kOpAnd; break;
    case 294: compare = kOpAnd, jump = kOpBranchVccNonZero; break;
    default: break;
    }
    if (compare == 390 || compare == 391 || compare == 392) jump = scalarJump();
    // An opcode without a compare: nothing may go on without the test.
    if (compare == SCOpcodeInfo::kNoOpcode) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);

    SCInst* test = SCInst::Create(compiler_, compare);
    test->sourceLocation[0] = branch->sourceLocation[0];
    test->sourceLocation[1] = branch->sourceLocation[1];
    const bool vectorCompare = compare >= 600 && compare <= 608;
    const auto placeBefore = [&](SCInst* inst) {
        inst->sourceLocation[0] = branch->sourceLocation[0];
        inst->sourceLocation[1] = branch->sourceLocation[1];
        SCBlock::InsertBefore(branch->block, branch, inst);
    };
    // A vector compare reads a scalar or a wide literal from a vector
    // register.
    const auto vectorSource = [&](uint32_t slot) {
        SCOperand* op = branch->GetSrcOperand(slot);
        const int size = branch->SrcSlotSize(slot) > 0 ? branch->SrcSlotSize(slot) : op->size;
        SCInst* move = SCInst::Create(compiler_, size > 4 ? kOpVectorMove64 : kOpVectorMove32);
        move->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)),
                     size > 4 ? 8 : 4);
        move->CopySrcFrom(0, slot, branch, compiler_);
        placeBefore(move);
        test->SetSrcOperand(slot, move->GetDst(0));
    };
    if (compare == kOpAnd) {
        test->SetDst(0, OPERAND_VCC, 0,
                     target.GetRegKindSize(OPERAND_VCC) > 0 ? target.GetRegKindSize(OPERAND_VCC) : 8);
        test->CopySrcFrom(0, 0, branch, compiler_);
        test->SetSrcOperand(1, entryExec_->GetDst(0));
    } else {
        if (vectorCompare)
            test->SetDst(0, OPERAND_VCC, 0,
                         target.GetRegKindSize(OPERAND_VCC) > 0 ? target.GetRegKindSize(OPERAND_VCC) : 8);
        else
            test->SetDst(0, OPERAND_SCC, 0, 4);
        SetCompareCondition(test, condition);
        const SCOperand* first = branch->GetSrcOperand(0);
        if (vectorCompare && first->IsImmediate() && branch->SrcSlotSize(0) == 8 &&
            target.InlineConstantCode64(first->payload) < 0)
            vectorSource(0);
        else
            test->CopySrcFrom(0, 0, branch, compiler_);
        if (branch->opcode == 285 || branch->opcode == 286) test->SetSrcImmed(1, 0);
        if (twoValues) {
            if (vectorCompare && IsScalarSource(branch, 1))
                vectorSource(1);
            else
                test->CopySrcFrom(1, 1, branch, compiler_);
        }
    }
    placeBefore(test);
    SCInst* taken = SCInst::Create(compiler_, jump);
    taken->SetDst(0, OPERAND_NONE, 0, 4);
    taken->SetSrcBlock(0, branch->GetSrcOperand(n - 1)->Block());
    taken->SetSrcOperand(1, test->GetDst(0));
    placeBefore(taken);
    branch->block->Unlink(branch);
    branch->flags |= SCInst::FlagRemoved;
}

void SCWaveCFGen::LowerFuncEnd(SCBlock* exit) {
    SCInst* last = exit->LastInst();
    if (last != nullptr && last->opcode == kOpEndProgram) return;
    SCInst* end = SCInst::Create(compiler_, kOpEndProgram);
    end->SetDst(0, OPERAND_NONE, 0, 4);
    end->SetSrcImmed(0, 0);
    end->sourceLocation[0] = exit->sourceLocation[0];
    end->sourceLocation[1] = exit->sourceLocation[1];
    exit->Append(end);
    cfg_.FindOrAddInstById(end);
}

void SCWaveCFGen::LowerBlock(SCBlock* block) {
    CFRegion* r = block->region;
    if (r == nullptr) return;
    if (r->header == block) {
        if (IsIfRegion(r)) LowerIf(r);
        if (r->IsWhileLoop()) LowerLoopHeader(r);
        if (r->IsJumpTable()) LowerJumpTable(static_cast<JumpTableRegion*>(r));
        return;
    }
    if (r->IsWhileLoop() && block->SuccessorCount() == 1 && block->Successor(0) == r->closing &&
        block->Successor(0) != block->NextBlock()) {
        AppendJump(block, r->closing);
        return;
    }
    if (r->IsIfWithBreak()) {
        LowerIfWithBreakBlock(r, block);
        return;
    }
    if (r->closing == block && r->IsIfThenElse()) {
        PopRegion();
        return;
    }
    if (r->closing == block && r->IsWhileLoop()) {
        LowerLoopEnd(r);
        return;
    }
    // Plain regions and functions: a lone successor elsewhere in the layout
    // is reached by a jump.
    if (!r->IsIfThenElse() && !r->IsWhileLoop() && !r->IsJumpTable() && block->SuccessorCount() == 1 &&
        block->Successor(0) != block->NextBlock()) {
        SCInst* last = block->LastInst();
        if (last == nullptr || last->opcode != kOpJump) AppendJump(block, block->Successor(0));
    }
}

// Lanes leave a loop at different iterations, and a mask written whole in
// each iteration holds no meaningful bit for the lanes that left before.
// An accumulator carried around the loop keeps the bits of the lanes not
// running and takes the new bits of those that are:
//   header:  acc = phi(0, merged)
//   def:     v = compare ...; kept = acc andn2 exec; merged = v or kept
// and the reads after the loop take `merged`.
void SCWaveCFGen::MergeLoopLaneMask(SCInst* use, uint32_t slot) {
    SCOperand* value = use->GetSrcOperand(slot);
    if (value->passData == nullptr) {
        SCInst* def = value->Definer();
        CFRegion* loop = LoopOf(def->block);
        const int size = ExecSize(compiler_);
        SCInst* acc = SCInst::Create(compiler_, kOpPhi);
        acc->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                    size);
        acc->SetSrcImmed64(0, 0);
        loop->header->InsertAfterPhis(acc);
        SCInst* kept = SCInst::Create(compiler_, kOpAndNot);
        kept->SetDst(0, OPERAND_LANE_MASK_TEMP,
                     static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)), size);
        kept->SetSrcOperand(0, acc->GetDst(0));
        kept->SetSrcOperand(1, entryExec_->GetDst(0));
        SCInst* merged = SCInst::Create(compiler_, kOpOr);
        merged->SetDst(0, OPERAND_LANE_MASK_TEMP,
                       static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)), size);
        merged->SetSrcOperand(0, value);
        merged->SetSrcOperand(1, kept->GetDst(0));
        SCInst* after = def;
        while (after->IsPhi() && after->NextInBlock() != nullptr && after->NextInBlock()->IsPhi())
            after = after->NextInBlock();
        for (SCInst* inst : {kept, merged}) {
            inst->sourceLocation[0] = def->sourceLocation[0];
            inst->sourceLocation[1] = def->sourceLocation[1];
            SCBlock::InsertAfter(def->block, after, inst);
            after = inst;
        }
        acc->SetSrcOperand(1, merged->GetDst(0));
        value->passData = merged;
        mergedMasks_.PushBack(value);
    }
    use->SetSrcOperand(slot, static_cast<SCInst*>(value->passData)->GetDst(0));
}

// Also notes, in the same walk, what the live-mask and lane-bracketing
// steps will have to lower, and whether an if tests a compare the
// uniformity analysis may find every lane answering alike (asked of each
// block once its reads are merged: later blocks only add instructions
// ahead of a block's branch).
void SCWaveCFGen::MergeLoopLaneMasks(const SCBlockLayout& layout) {
    const bool pixel = ir::CurrentStage(compiler_) == kStagePixel;
    ForwardReadingEnds(layout, kFirstInstEnd | kLastInstEnd, [&](SCBlock* b) {
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            wholeQuad_ = wholeQuad_ || (pixel && inst->NeedsWholeQuadMode());
            kills_ = kills_ || inst->opcode == kOpKill || inst->opcode == kOpLoweredKill;
            ownLanes_ = ownLanes_ || HasLanesOfItsOwn(inst);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const LoopMaskUse kind = ClassifyLoopMaskUse(inst, s);
                if (kind == LoopMaskUse::kUnsupported) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
                if (kind == LoopMaskUse::kMerge) MergeLoopLaneMask(inst, s);
            }
        }
        scalarTestCandidate_ = scalarTestCandidate_ || EndsInScalarTestCandidate(b);
    });
    for (SCOperand* op : mergedMasks_) op->passData = nullptr;
}

void SCWaveCFGen::Run() {
    divergence_.PushBack(0);
    FindEntryExec();
    // The walks up to the lowering add instructions, not blocks. The
    // lowering's walk adds blocks and follows this layout past them; nothing
    // in it asks for the graph's layout again.
    const SCBlockLayout& structured = cfg_.Layout();
    // Found on the structured graph, before the lowering adds its own
    // lane masks.
    MergeLoopLaneMasks(structured);
    SetUpLiveMask();
    PlanLateExactMode();
    SCUniformValues uniform(cfg_);
    // A half of a merged program may run with no lane (its thread count 0)
    // where the first lane's value would steer it: its tests keep masks.
    const SCShaderInfo* info = ir::ShaderInfo(compiler_);
    if ((info == nullptr || info->merging == 0) && scalarTestCandidate_) {
        uniform.Run();
        uniform_ = &uniform;
    }
    // The lowering adds blocks only below the one it lowers (after the
    // header, before an arm, after an arm's end), all of which its walk down
    // the list meets next: what it meets is the lowered graph's layout, kept
    // for the walks that follow in place of a walk of the links.
    SCBlockLayout& lowered = cfg_.NewWalkedLayout();
    uint32_t reached = 0;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        structured.Reached(b, reached);
        PrefetchBlockEndsAbove(structured, reached, kFirstInstEnd | kLastInstEnd);
        lowered.Append(b);
        LowerWholeQuadBlock(b);
        LowerLiveMaskUses(b);
        LowerEmitMasks(b);
        LowerPredicatedMemory(b);
        LowerBlock(b);
    }
    cfg_.KeepLayout(lowered);
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f))
        if (f->mainMarker)
            LowerFuncEnd(f->closing);
        else
            LowerSubroutineEnd(f);
    // Every region opened here was closed at its join.
    if (!ifKinds_.Empty() || divergence_.Size() != 1 || divergence_.Back() != 0)
        ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    uniform_ = nullptr;
    LowerLaneMaskInstructions();
    DropUnreadLiveMask();
    RebuildAltEdges(cfg_);
}

} // namespace sc
