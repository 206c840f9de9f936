// The pixel stage's live mask and whole-quad mode. A sample whose level
// comes from derivatives reads its neighbours' coordinates within each 2x2
// quad, so every lane of a quad with a live lane runs (whole-quad mode,
// EXEC = wqm(EXEC)) from the entry on. The lanes that really cover the
// primitive are kept in the live mask; what writes memory runs on them only:
//
//   entry:  live = s_mov_b64 exec           store:  exec = s_and_b64 exec, live
//           exec = s_wqm_b64 exec                   buffer_store ...
//           ...                                     exec = s_wqm_b64 exec
#include "SCWaveCFGen.h"

#include "ExecOperands.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpInternalDef = 297;
constexpr uint32_t kOpInput = 320;
constexpr uint32_t kOpAnd = 339;
constexpr uint32_t kOpLaneMaskMove = 448;
constexpr uint32_t kOpWholeQuad = 501;
constexpr uint32_t kOpKill = 300, kOpLoweredKill = 299;
constexpr uint32_t kKindScratch = 24;

int RegSize(MachineSession& c, uint32_t kind) {
    const int size = ir::Target(c).GetRegKindSize(kind);
    return size > 0 ? size : 8;
}

bool IsMemoryResourceKind(uint32_t kind) { return (kind >= 19 && kind <= 26 && kind != kKindScratch) || kind == 40; }

int LiveMaskSource(const SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (inst->GetSrcKind(s) == OPERAND_KIND_29) return static_cast<int>(s);
    return -1;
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

SCInst* SCWaveCFGen::NewWholeQuadEnter() {
    SCInst* wqm = SCInst::Create(compiler_, kOpWholeQuad);
    wqm->SetDst(0, OPERAND_EXEC, 0, RegSize(compiler_, OPERAND_EXEC));
    wqm->SetSrcOperand(0, entryExec_->GetDst(0));
    wqm->sourceLocation[0] = -2;
    wqm->sourceLocation[1] = 0;
    return wqm;
}

SCInst* SCWaveCFGen::FindLiveMaskDef(SCBlock* block) const {
    if (ir::CurrentStage(compiler_) != kStagePixel) return nullptr;
    for (SCBlock* b = block; b != nullptr; b = b->idom)
        for (SCInst* inst = b->LastInst(); inst != nullptr; inst = inst->PrevInBlock())
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDstKind(d) == OPERAND_KIND_29) return inst;
    return nullptr;
}

// The live lanes are the wave's lanes at the entry; whole-quad mode starts
// right after the copy and stays the entry EXEC every later save reads.
void SCWaveCFGen::SetUpLiveMask() {
    if (ir::CurrentStage(compiler_) != kStagePixel) return;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr && !wholeQuad_; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr && !wholeQuad_; inst = inst->NextInBlock())
            wholeQuad_ = inst->NeedsWholeQuadMode();
    if (!wholeQuad_) return;
    SCBlock* entry = entryExec_->block;
    SCInst* anchor = entryExec_;
    while (anchor->NextInBlock() != nullptr &&
           (anchor->NextInBlock()->opcode == kOpInput || anchor->NextInBlock()->opcode == kOpInternalDef))
        anchor = anchor->NextInBlock();
    liveMask_ = SCInst::Create(compiler_, kOpLaneMaskMove);
    liveMask_->SetDst(0, OPERAND_KIND_29, 0, RegSize(compiler_, OPERAND_KIND_29));
    liveMask_->SetSrcOperand(0, entryExec_->GetDst(0));
    liveMask_->sourceLocation[0] = -2;
    liveMask_->sourceLocation[1] = 0;
    SCBlock::InsertAfter(entry, anchor, liveMask_);
    SCInst* wqm = NewWholeQuadEnter();
    SCBlock::InsertAfter(entry, liveMask_, wqm);
    entryExec_ = wqm;
    cfg_.BuildDominators();
}

// Walks the block with `exact` telling whether EXEC is narrowed to the live
// lanes, so that a run of stores narrows once. The lanes EXEC held come back
// before the next other instruction (or at the block's end): at the main
// program's top level EXEC is the whole quad again; inside a region, where
// EXEC is the region's lanes and the region's own masks read it, EXEC is
// saved before the narrowing and restored.
void SCWaveCFGen::LowerLiveMaskUses(SCBlock* block) {
    if (!wholeQuad_) return;
    bool exact = false;
    SCOperand* applied = nullptr;
    SCInst* saved = nullptr;
    const bool topLevel = AtMainTopLevel(block);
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
        insertBefore(before, topLevel ? NewWholeQuadEnter() : NewExecRestore(saved));
        exact = false;
        applied = nullptr;
        saved = nullptr;
    };
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst == liveMask_ || inst == entryExec_ || inst->IsPhi()) continue;
        // A kill under whole-quad mode must leave the quad's helpers running
        // and the live mask without the killed lanes: not lowered yet, and
        // never run as if it were a plain kill.
        if (inst->opcode == kOpKill || inst->opcode == kOpLoweredKill)
            ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
        if (!NeedsExactLanes(inst)) {
            if (exact) leaveExact(inst);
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
        narrow->SetDst(0, OPERAND_EXEC, 0, RegSize(compiler_, OPERAND_EXEC));
        narrow->SetSrcOperand(0, entryExec_->GetDst(0));
        narrow->SetSrcOperand(1, mask);
        insertBefore(inst, narrow);
        applied = mask;
        exact = true;
        liveMaskRead_ = liveMaskRead_ || mask == liveMask_->GetDst(0);
    }
    // Nothing runs after the main program's last block.
    if (exact && !(topLevel && FunctionExiting(block) != nullptr)) leaveExact(nullptr);
}

// Nothing kills lanes yet, so the copy is needed only where EXEC was
// narrowed to it.
void SCWaveCFGen::DropUnreadLiveMask() {
    if (liveMask_ == nullptr || liveMaskRead_) return;
    liveMask_->block->Unlink(liveMask_);
    liveMask_->flags |= SCInst::FlagRemoved;
}

} // namespace sc
