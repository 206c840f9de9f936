// The pixel stage's live mask and whole-quad mode. A sample whose level
// comes from derivatives reads its neighbours' coordinates within each 2x2
// quad, so every lane of a quad with a live lane runs (whole-quad mode,
// EXEC = wqm(EXEC)) from the entry on. The lanes that really cover the
// primitive and have not been killed are kept in the live mask; what writes
// memory or the colour runs on them only:
//
//   entry:  live = s_mov_b64 exec           store:  exec = s_and_b64 exec, live
//           exec = s_wqm_b64 exec                   buffer_store ...
//           ...                                     exec = s_wqm_b64 exec
//
// A kill takes its lanes out of the live mask (the assembler turns it into
// mask arithmetic and an early exit when no lane is left):
//
//   kill (keep k):  t = s_andn2_b64 exec, k
//                   live = kill t, live, exec     (live &= ~t, exec &= live)
//                   exec = s_wqm_b64 exec         (whole quads only)
//
// Under late whole-quad mode the whole quads last only to the last
// instruction that needs them (a sample, or what feeds one), where one AND
// leaves EXEC on the live lanes for the rest of the program:
//
//           t0 = image_sample ...               exec = s_and_b64 exec, live
//           ...                                 buffer_store ...
//
// The live mask is one register pair for the whole program (the allocator
// binds every write of it to the same pair), so a read after a join sees
// the kills of either arm.
#include "SCWaveCFGen.h"

#include "ExecOperands.h"
#include "SCQuadModeAnalysis.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "LaneMaskOps.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpInternalDef = 297;
constexpr uint32_t kOpInput = 320;
constexpr uint32_t kOpAnd = lanemask::Opcode(lanemask::kAnd);
constexpr uint32_t kOpLaneMaskMove = lanemask::Opcode(lanemask::kMove);
constexpr uint32_t kOpWholeQuad = 501;
constexpr uint32_t kOpAndNot = lanemask::Opcode(lanemask::kAndNot);
constexpr uint32_t kOpBallot = 343;
// The two instructions that may read the live mask as their first source
// and run on those lanes.
constexpr uint32_t kOpLiveMaskRead0 = 265, kOpLiveMaskRead1 = 266;
constexpr uint32_t kOpKill = 300, kOpLoweredKill = 299;
constexpr uint32_t kKindScratch = 24;
// Block flag bit 0: the block runs whole quads.
constexpr uint32_t kBlockWholeQuad = 1;
// Whole-quad mode from the entry to the last instruction that needs it
// (SCOption_EARLY_WQM_DISABLE), unless the compile-control word's bit 3
// bars it.
constexpr unsigned kOptionLateWholeQuad = 82;
constexpr uint32_t kControlNoLateWholeQuad = 8;

bool IsMemoryResourceKind(uint32_t kind) { return (kind >= 19 && kind <= 26 && kind != kKindScratch) || kind == 40; }

int LiveMaskSource(const SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (inst->GetSrcKind(s) == OPERAND_KIND_29) return static_cast<int>(s);
    return -1;
}

bool IsKill(const SCInst* inst) { return inst->opcode == kOpKill || inst->opcode == kOpLoweredKill; }

bool IsImmediateZero(const SCInst* inst, uint32_t slot) {
    const SCOperand* op = inst->GetSrcOperand(slot);
    return op != nullptr && op->IsImmediate() && op->payload == 0;
}

// Where a block whose successors need no whole quads hands over to code
// that runs on every lane the wave entered the main program with: the
// block itself at the main program's top level, else the join of the
// outermost region around it (a switch inside an arm would hand the other
// arm the helper lanes the first one dropped). Null in a subroutine.
SCBlock* OutermostJoin(SCBlock* block) {
    SCBlock* at = block;
    for (CFRegion* r = block->region; r != nullptr; r = r->parent) {
        if (r->IsFunc()) return static_cast<FuncRegion*>(r)->mainMarker != 0 ? at : nullptr;
        if (r->closing == nullptr) return nullptr;
        at = r->closing;
    }
    return nullptr;
}

bool AtMainTopLevel(const SCBlock* block) {
    const CFRegion* r = block->region;
    if (r == nullptr || r->header == nullptr) return false;
    const CFRegion* h = r->header->region;
    return h != nullptr && h->IsFunc() && static_cast<const FuncRegion*>(h)->mainMarker != 0;
}

} // namespace

bool SCWaveCFGen::NeedsExactLanes(const SCInst* inst) {
    if (inst->IsWaveScan() || inst->IsWaveReduction()) return true;
    if (!inst->IsVectorMemory() || !(inst->IsStore() || inst->IsAtomic())) return false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (IsMemoryResourceKind(inst->GetDstKind(d))) return true;
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (IsMemoryResourceKind(inst->GetSrcKind(s))) return true;
    return false;
}

int SCWaveCFGen::KindSize(uint32_t kind) const {
    const int size = ir::Target(compiler_).GetRegKindSize(kind);
    return size > 0 ? size : 8;
}

SCInst* SCWaveCFGen::NewWholeQuadEnter() {
    SCInst* wqm = SCInst::Create(compiler_, kOpWholeQuad);
    wqm->SetDst(0, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
    wqm->SetSrcOperand(0, entryExec_->GetDst(0));
    wqm->sourceLocation[0] = -2;
    wqm->sourceLocation[1] = 0;
    return wqm;
}

SCInst* SCWaveCFGen::FindLiveMaskDef(SCBlock* block) const {
    if (ir::CurrentStage(compiler_) != kStagePixel) return nullptr;
    for (SCBlock* b = block; b != nullptr; b = b->Idom())
        for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDstKind(d) == OPERAND_KIND_29) return inst;
    return nullptr;
}

SCOperand* SCWaveCFGen::ReachingExec(SCBlock* block, SCInst* inst) const {
    const auto execOf = [](SCInst* at) -> SCOperand* {
        for (uint32_t d = 0; d < at->GetDstCount(); ++d)
            if (at->GetDstKind(d) == OPERAND_EXEC) return at->GetDst(d);
        for (uint32_t s = 0; s < at->SrcSlotCount(); ++s)
            if (at->GetSrcKind(s) == OPERAND_EXEC) return at->GetSrcOperand(s);
        return nullptr;
    };
    SCInst* at = inst != nullptr ? inst : block->LastInst();
    for (SCBlock* b = block; b != nullptr;) {
        for (; at != nullptr; at = at->PrevInBlock())
            if (SCOperand* exec = execOf(at); exec != nullptr) return exec;
        b = b->Idom();
        at = b != nullptr ? b->LastInst() : nullptr;
    }
    return entryExec_ != nullptr ? entryExec_->GetDst(0) : nullptr;
}

SCInst* SCWaveCFGen::FindLiveMaskDefAfterPhi(SCBlock* header, SCBlock* block) const {
    if (ir::CurrentStage(compiler_) != kStagePixel) return nullptr;
    bool carried = false;
    for (SCInst* inst = header->FirstInst(); inst != nullptr && inst->IsPhi() && !carried; inst = inst->NextInBlock())
        carried = inst->SrcSlotCount() > 0 && inst->GetSrcKind(0) == OPERAND_KIND_29;
    if (!carried) return nullptr;
    for (SCBlock* b = block; b != nullptr; b = b == header ? nullptr : b->Idom())
        for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDstKind(d) == OPERAND_KIND_29) return inst;
    return nullptr;
}

bool SCWaveCFGen::LoopNeedsExactLanes(SCBlock* block) {
    CFRegion* loop = block->region;
    while (loop != nullptr && !loop->IsWhileLoop()) loop = loop->parent;
    if (loop == nullptr || loop->header == nullptr) return false;
    SCBlock* header = loop->header;
    // The answers stay with the lowering: a header's pass-data slot may
    // still hold what an earlier pass left there, pointing into scratch
    // memory released since.
    for (const LoopExactLanes& record : loopAnswers_)
        if (record.header == header) return record.needs;
    ArenaVector<SCBlock*> blocks(&ir::PassArena(compiler_));
    SCCFG::CollectPostOrder(false, header, loop->closing, blocks, false);
    bool needs = false;
    for (uint32_t i = 0; i < blocks.Size() && !needs; ++i)
        for (SCInst* inst = blocks[i]->FirstInst(); inst != nullptr && !needs; inst = inst->NextInBlock())
            needs = NeedsExactLanes(inst);
    loopAnswers_.PushBack({header, needs});
    return needs;
}

// A loop that carries its live mask in a phi gives the break that mask; a
// shader that kills gives a loop whose stores must see only live lanes the
// live mask reaching the loop's entry.
SCInst* SCWaveCFGen::BreakLiveMaskDef(CFRegion* loop, SCBlock* block) {
    if (SCInst* def = FindLiveMaskDefAfterPhi(loop->header, block); def != nullptr) return def;
    if (ir::CurrentStage(compiler_) != kStagePixel || !kills_ || liveMask_ == nullptr) return nullptr;
    if (!LoopNeedsExactLanes(block) || loop->header->PredecessorCount() == 0) return nullptr;
    return FindLiveMaskDef(loop->header->Predecessor(0));
}

// The live lanes are the wave's lanes at the entry; whole-quad mode starts
// right after the copy and stays the entry EXEC every later save reads.
// Whether the shader runs whole quads or kills was noted by the walk of the
// loop lane masks.
void SCWaveCFGen::SetUpLiveMask() {
    const bool pixel = ir::CurrentStage(compiler_) == kStagePixel;
    // The live-mask pseudo the expansion may leave among the entry's pseudos:
    // the copy made here defines its operand instead.
    SCInst* pseudo = nullptr;
    SCBlock* entry = entryExec_->block;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr && pseudo == nullptr; inst = inst->NextInBlock())
        if (inst->opcode == kOpInternalDef && inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_KIND_29)
            pseudo = inst;
    // Only a pixel's lanes can be killed: elsewhere nothing would keep the
    // lanes a kill leaves.
    if ((kills_ || pseudo != nullptr) && !pixel) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    if (!wholeQuad_ && !kills_ && pseudo == nullptr) return;
    // A shader that neither kills nor runs whole quads reads its live lanes
    // where it runs anyway: its reads of the live mask go.
    dropLiveMaskReads_ = !wholeQuad_ && !kills_;
    SCInst* anchor = entryExec_;
    while (anchor->NextInBlock() != nullptr &&
           (anchor->NextInBlock()->opcode == kOpInput || anchor->NextInBlock()->opcode == kOpInternalDef))
        anchor = anchor->NextInBlock();
    liveMask_ = SCInst::Create(compiler_, kOpLaneMaskMove);
    if (pseudo != nullptr) {
        liveMask_->SetDstOperand(0, pseudo->GetDst(0));
        if (anchor == pseudo) anchor = pseudo->PrevInBlock() != nullptr ? pseudo->PrevInBlock() : entryExec_;
        entry->Unlink(pseudo);
        pseudo->flags |= SCInst::FlagRemoved;
    } else {
        liveMask_->SetDst(0, OPERAND_KIND_29, 0, KindSize(OPERAND_KIND_29));
    }
    liveMask_->SetSrcOperand(0, entryExec_->GetDst(0));
    liveMask_->sourceLocation[0] = -2;
    liveMask_->sourceLocation[1] = 0;
    SCBlock::InsertAfter(entry, anchor, liveMask_);
    if (wholeQuad_) {
        SCInst* wqm = NewWholeQuadEnter();
        SCBlock::InsertAfter(entry, liveMask_, wqm);
        entryExec_ = wqm;
    }
    cfg_.BuildDominators();
}

// The one place after which no path needs whole quads: after the last
// instruction that does in the block where they end, or at the start of
// the join its region ends in (also where a loop that needs them is left
// by a break). Several such blocks lie in arms of one region and share its
// join; any other answer keeps whole quads to the end.
void SCWaveCFGen::PlanLateExactMode() {
    if (!wholeQuad_ || liveMask_ == nullptr || !ir::TestOption(compiler_, kOptionLateWholeQuad)) return;
    if (const CompileControl* control = compiler_.Control();
        control != nullptr && (control->modeFlags & kControlNoLateWholeQuad) != 0)
        return;
    SCQuadModeAnalysis quads(cfg_);
    quads.Run();
    SCBlock* at = nullptr;
    SCBlock* ending = nullptr;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const bool entered = quads.EnteredInWholeQuads(b);
        if (entered && quads.LeftInWholeQuads(b)) continue;
        // A block the whole quads do not reach, entered from one they leave
        // by another edge (an arm, a break out of a loop), ends them too
        // unless its join needs them again.
        bool fromQuads = false;
        for (uint32_t i = 0; i < b->PredecessorCount() && !entered && !fromQuads; ++i)
            fromQuads = quads.LeftInWholeQuads(b->Predecessor(i));
        if (!entered && !fromQuads) continue;
        SCBlock* join = OutermostJoin(b);
        if (join == nullptr) return;
        if (!entered && quads.EnteredInWholeQuads(join)) continue;
        if (at != nullptr && join != at) return;
        at = join;
        if (entered) ending = b;
    }
    // A block that saves and widens EXEC for itself would put the whole
    // quads back at its end.
    if (at == nullptr || (at->flags & kBlockWholeQuad) != 0) return;
    lateExactBlock_ = at;
    lateExactBefore_ = at->FirstNonPhiInst();
    if (at != ending) return;
    for (SCInst* inst = at->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
        if (quads.NeedsWholeQuads(inst)) {
            lateExactBefore_ = inst->NextInBlock();
            return;
        }
}

void SCWaveCFGen::InsertLateExactSwitch(SCBlock* block) {
    if (block != lateExactBlock_ || lateExact_ != nullptr) return;
    SCInst* def = FindLiveMaskDef(block);
    lateExact_ = SCInst::Create(compiler_, kOpAnd);
    lateExact_->SetDst(0, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
    lateExact_->SetSrcOperand(0, entryExec_->GetDst(0));
    lateExact_->SetSrcOperand(1, (def != nullptr ? def : liveMask_)->GetDst(0));
    const SCInst* at = lateExactBefore_;
    lateExact_->sourceLocation[0] = at != nullptr ? at->sourceLocation[0] : block->sourceLocation[0];
    lateExact_->sourceLocation[1] = at != nullptr ? at->sourceLocation[1] : block->sourceLocation[1];
    if (lateExactBefore_ != nullptr)
        SCBlock::InsertBefore(block, lateExactBefore_, lateExact_);
    else
        block->InsertBeforeTrailingBranches(lateExact_);
    liveMaskRead_ = true;
}

// A block marked to run whole quads (block flag bit 0) does so from after
// its phis to its end, with the lanes EXEC held saved and put back.
void SCWaveCFGen::LowerWholeQuadBlock(SCBlock* block) {
    if ((block->flags & kBlockWholeQuad) == 0 || block->FirstNonPhiInst() == nullptr) return;
    SCInst* first = block->FirstNonPhiInst();
    SCInst* save = NewExecSave();
    save->sourceLocation[0] = first->sourceLocation[0];
    save->sourceLocation[1] = first->sourceLocation[1];
    block->InsertAfterPhis(save);
    SCInst* quads = NewWholeQuadEnter();
    quads->sourceLocation[0] = first->sourceLocation[0];
    quads->sourceLocation[1] = first->sourceLocation[1];
    SCBlock::InsertAfter(block, save, quads);
    SCInst* restore = NewExecRestore(save);
    restore->sourceLocation[0] = block->sourceLocation[0];
    restore->sourceLocation[1] = block->sourceLocation[1];
    block->InsertBeforeTrailingBranches(restore);
}

// Walks the block with `exact` telling whether EXEC is narrowed to the live
// lanes, so that a run of stores narrows once. The lanes EXEC held come back
// before the next other instruction (or at the block's end): at the main
// program's top level of a whole-quad shader EXEC is the whole quad again;
// inside a region, where EXEC is the region's lanes and the region's own
// masks read it, and in a shader that kills (a join gives EXEC back the
// lanes an arm killed), EXEC is saved before the narrowing and restored.
// The colour goes out under the valid-mask bit, which takes EXEC for the
// pixels written: exports too run on the live lanes.
void SCWaveCFGen::LowerLiveMaskUses(SCBlock* block) {
    if (liveMask_ == nullptr) return;
    if (dropLiveMaskReads_) {
        DropLiveMaskReads(block);
        return;
    }
    InsertLateExactSwitch(block);
    bool exact = false;
    SCOperand* applied = nullptr;
    SCInst* saved = nullptr;
    bool topLevel = wholeQuad_ && !exactZone_ && AtMainTopLevel(block);
    const auto insertBefore = [&](SCInst* before, SCInst* inst) {
        if (before == nullptr) {
            inst->sourceLocation[0] = block->sourceLocation[0];
            inst->sourceLocation[1] = block->sourceLocation[1];
            block->Append(inst);
            return;
        }
        inst->sourceLocation[0] = before->sourceLocation[0];
        inst->sourceLocation[1] = before->sourceLocation[1];
        SCBlock::InsertBefore(block, before, inst);
    };
    const auto leaveExact = [&](SCInst* before) {
        insertBefore(before, saved == nullptr ? NewWholeQuadEnter() : NewExecRestore(saved));
        exact = false;
        applied = nullptr;
        saved = nullptr;
    };
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst == liveMask_ || inst == entryExec_ || inst->IsPhi()) continue;
        if (inst == lateExact_) {
            if (exact) leaveExact(inst);
            exactZone_ = true;
            topLevel = false;
            continue;
        }
        if (IsKill(inst)) {
            if (exact) leaveExact(inst);
            LowerKill(block, inst, topLevel);
            continue;
        }
        // A ballot of the live lanes among those running: EXEC holds no
        // others already.
        if (exact && inst->opcode == kOpBallot && inst->SrcSlotCount() == 2 && inst->GetSrcKind(1) == OPERAND_KIND_29) {
            inst->RemoveSrc(1);
            continue;
        }
        const bool ownMask = (inst->opcode == kOpLiveMaskRead0 || inst->opcode == kOpLiveMaskRead1) &&
                             inst->SrcSlotCount() > 0 && inst->GetSrcKind(0) == OPERAND_KIND_29;
        if (!NeedsExactLanes(inst) && !inst->IsExport() && !ownMask) {
            if (exact) leaveExact(inst);
            continue;
        }
        // Past the late switch EXEC holds live lanes only, and without kills
        // no join brings a dead one back.
        if (exactZone_ && !kills_) {
            if (const int slot = LiveMaskSource(inst); slot >= 0) inst->RemoveSrc(static_cast<uint32_t>(slot));
            continue;
        }
        SCOperand* mask = nullptr;
        if (const int slot = LiveMaskSource(inst); slot >= 0) {
            mask = inst->GetSrcOperand(static_cast<uint32_t>(slot));
            inst->RemoveSrc(static_cast<uint32_t>(slot));
        } else {
            // The entry's copy dominates every block, also those the
            // lowering split off after the dominators were built.
            SCInst* def = FindLiveMaskDef(block);
            mask = (def != nullptr ? def : liveMask_)->GetDst(0);
        }
        if (exact && applied == mask) continue;
        if (exact) leaveExact(inst);
        if (!topLevel) {
            saved = NewExecSave();
            insertBefore(inst, saved);
        }
        SCInst* narrow = SCInst::Create(compiler_, kOpAnd);
        narrow->SetDst(0, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
        narrow->SetSrcOperand(0, entryExec_->GetDst(0));
        narrow->SetSrcOperand(1, mask);
        insertBefore(inst, narrow);
        applied = mask;
        exact = true;
        liveMaskRead_ = true;
    }
    // Nothing runs after the main program's last block.
    if (exact && !(AtMainTopLevel(block) && FunctionExiting(block) != nullptr)) leaveExact(nullptr);
}

// The kill's first source becomes the lanes it kills among those running:
// a kill keeping the lanes K kills EXEC & ~K, one keeping none kills EXEC. A
// kill already given the lanes it kills is kept to the running ones. Then
// it reads the live mask it takes them from, writes the new one and gets
// the EXEC it narrows.
void SCWaveCFGen::LowerKill(SCBlock* block, SCInst* kill, bool topLevel) {
    SCOperand* exec = entryExec_->GetDst(0);
    const auto newMask = [&](uint32_t opcode) {
        SCInst* op = SCInst::Create(compiler_, opcode);
        op->SetDst(0, OPERAND_LANE_MASK_TEMP,
                   static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)),
                   KindSize(OPERAND_LANE_MASK_TEMP));
        op->SetSrcOperand(0, exec);
        op->CopySrcFrom(1, 0, kill, compiler_);
        op->sourceLocation[0] = kill->sourceLocation[0];
        op->sourceLocation[1] = kill->sourceLocation[1];
        SCBlock::InsertBefore(block, kill, op);
        kill->SetSrcOperand(0, op->GetDst(0));
    };
    if (kill->SrcSlotCount() == 0) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    if (kill->opcode == kOpKill) {
        if (IsImmediateZero(kill, 0))
            kill->SetSrcOperand(0, exec);
        else
            newMask(kOpAndNot);
        kill->opcode = kOpLoweredKill;
    } else if (IsAllLanesImmediate(kill, 0)) {
        kill->SetSrcOperand(0, exec);
    } else if (!IsImmediateZero(kill, 0)) {
        newMask(kOpAnd);
    }
    SCOperand* live = nullptr;
    if (kill->SrcSlotCount() > 1 && kill->GetSrcKind(1) == OPERAND_KIND_29) {
        live = kill->GetSrcOperand(1);
    } else {
        SCInst* def = FindLiveMaskDef(block);
        live = (def != nullptr ? def : liveMask_)->GetDst(0);
    }
    // Whatever else it read goes: the lowered kill reads exactly these.
    while (kill->SrcSlotCount() > 1) kill->RemoveSrc(kill->SrcSlotCount() - 1);
    kill->SetSrcOperand(1, live);
    kill->SetSrcOperand(2, exec);
    if (kill->GetDstCount() == 0 || kill->GetDstKind(0) != OPERAND_KIND_29)
        kill->SetDst(0, OPERAND_KIND_29, 0, KindSize(OPERAND_KIND_29));
    liveMaskRead_ = true;
    if (!wholeQuad_ || exactZone_) return;
    // EXEC is left on the live lanes; the helpers of the quads that keep a
    // live lane come back, inside a region only those the region ran.
    SCInst* after = kill;
    const auto append = [&](SCInst* inst) {
        inst->sourceLocation[0] = kill->sourceLocation[0];
        inst->sourceLocation[1] = kill->sourceLocation[1];
        SCBlock::InsertAfter(block, after, inst);
        after = inst;
    };
    SCInst* save = nullptr;
    if (!topLevel) {
        save = NewExecSave();
        save->sourceLocation[0] = kill->sourceLocation[0];
        save->sourceLocation[1] = kill->sourceLocation[1];
        SCBlock::InsertBefore(block, kill, save);
    }
    append(NewWholeQuadEnter());
    if (save != nullptr) {
        SCInst* keep = SCInst::Create(compiler_, kOpAnd);
        keep->SetDst(0, OPERAND_EXEC, 0, KindSize(OPERAND_EXEC));
        keep->SetSrcOperand(0, exec);
        keep->SetSrcOperand(1, save->GetDst(0));
        append(keep);
    }
}

// Without kills and whole quads the live lanes are the running ones: an AND
// with the live mask is a copy of its other source, any other read of it
// goes.
void SCWaveCFGen::DropLiveMaskReads(SCBlock* block) {
    SCInst* next = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if (inst == liveMask_ || inst->IsPhi()) continue;
        const int slot = LiveMaskSource(inst);
        if (slot < 0) continue;
        if (inst->opcode == kOpAnd && slot <= 1 && inst->SrcSlotCount() == 2) {
            SCInst* copy = SCInst::Create(compiler_, kOpLaneMaskMove);
            copy->CopySrcFrom(0, slot == 0 ? 1u : 0u, inst, compiler_);
            copy->SetDstOperand(0, inst->GetDst(0));
            copy->sourceLocation[0] = inst->sourceLocation[0];
            copy->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertBefore(block, inst, copy);
            block->Unlink(inst);
            inst->flags |= SCInst::FlagRemoved;
            continue;
        }
        inst->RemoveSrc(static_cast<uint32_t>(slot));
    }
}

// A killed lane comes back to EXEC at joins, whose masks it never left, and
// runs on; it writes nothing, but a loop it would not have left would keep
// the wave there for ever. The back edge takes the lanes that are no longer
// live (under whole-quad mode: whose quad has no live lane) out of the loop's
// mask, and leaves the loop when none is left:
//
//   back edge (mask, keep, exit):  s_and_b64 mask, mask, keep
//                                  s_cbranch_scc0 exit
//                                  s_mov_b64 exec, mask
void SCWaveCFGen::KeepLiveLanesInLoop(SCInst* back, CFRegion* loop) {
    SCOperand* keep = liveMask_->GetDst(0);
    if (wholeQuad_ && !exactZone_) {
        SCInst* quads = SCInst::Create(compiler_, kOpWholeQuad);
        quads->SetDst(0, OPERAND_LANE_MASK_TEMP,
                      static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_LANE_MASK_TEMP)),
                      KindSize(OPERAND_LANE_MASK_TEMP));
        quads->SetSrcOperand(0, keep);
        quads->sourceLocation[0] = back->sourceLocation[0];
        quads->sourceLocation[1] = back->sourceLocation[1];
        SCBlock::InsertBefore(back->block, back, quads);
        keep = quads->GetDst(0);
    }
    back->SetSrcOperand(2, keep);
    back->SetSrcBlock(3, loop->closing);
    liveMaskRead_ = true;
}

// The copy is needed only where something read it.
void SCWaveCFGen::DropUnreadLiveMask() {
    if (liveMask_ == nullptr || liveMaskRead_) return;
    liveMask_->block->Unlink(liveMask_);
    liveMask_->flags |= SCInst::FlagRemoved;
}

} // namespace sc
