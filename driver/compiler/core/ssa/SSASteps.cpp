// The direct path's way into SSA form: loop clean-up, liveness, phis,
// per-component definitions, renaming; then a check that no operand still
// names an IL register, so a missed rule ends the compile instead of
// reaching the back end.
#include "SSARenaming.h"
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/VRegInfo.h"
#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCBlockLayout.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "support/Arena.h"

namespace sc {

using namespace ssa;

bool Compiler::DissolveBacklessLoops() {
    SCCFG& cfg = *MachineCFG();
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const CFRegion* r = b->region;
        // A loop whose back edge was lost in translation: its break paths
        // would have to become if-regions, which is not built yet.
        if (r != nullptr && r->IsWhileLoop() && r->header == b && b->PredecessorCount() < 2)
            Refuse("dissolving a loop without a back edge");
    }
    return false;
}

// Calls nested in subroutines reach the direct path only with the
// call-stack step; until then no program has them and nothing is guarded.
bool Compiler::InsertCallDepthGuards() { return false; }

void Compiler::BuildSSA() {
    DissolveBacklessLoops();
    InsertCallDepthGuards();
    BuildSubroutineInterfaces();
    PlacePhis();
    MergePairedPartialDefs();
    SplitVectorDefs();
    // The phis of merged values (front-end path only), before the renaming
    // gives them registers.
    std::vector<SCInst*> mergedPhis;
    if (control_->modeFlags & kModeFrontEnd)
        for (SCBlock* b = MachineCFG()->FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* phi = b->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock())
                if (const VRegInfo* v = DstValue(phi, 0); v != nullptr && v->UnwrittenHoldNothing())
                    mergedPhis.push_back(phi);
    Arena& scratch = ir::PassArena(*this);
    auto* renaming = scratch.New<SSARenaming>(*this);
    renaming->Run();
    // The liveness sets and each block's record of them live in the pass
    // arena, which the back end releases: no pointer into it stays behind.
    // The walk that lets go of the records checks the blocks' leading phis,
    // which the renaming could not check while it had them at hand; only
    // when an instruction is left naming an IL register is the program
    // walked again, for the first such instruction in layout order. It
    // keeps what it met for the back end, whose first passes would walk the
    // list again for it: the blocks as the layout, those holding phis, and
    // the wide phis among theirs, which the first pass splits.
    globalValues_ = nullptr;
    bool left = renaming->LeftILRegister();
    SCCFG& cfg = *MachineCFG();
    SCBlockLayout& walked = cfg.NewWalkedLayout();
    ArenaVector<SCBlock*>& phiBlocks = cfg.StartPhiBlocks();
    const uint32_t* phis = cfg.phisById.Data();
    // The wide phis are some of all the phis: their list gets room for all
    // of them at once, where growing it doubled through storage it left
    // behind, written for nothing (at 20,000 IL instructions some 200 KB).
    uint32_t phisHeld = 0;
    for (uint32_t id = 0; id < cfg.phisById.Size(); ++id) phisHeld += phis[id];
    cfg.StartWidePhis().Reserve(phisHeld);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        walked.Append(b);
        if (phis[b->id] != 0) {
            phiBlocks.PushBack(b);
            left = left || SSARenaming::PhisNameILRegister(b);
            cfg.ListWidePhis(b, phis[b->id]);
        }
        b->passData = nullptr;
    }
    cfg.KeepLayout(walked);
    cfg.NotePhiBlocksListed();
    cfg.NoteWidePhisListed();
    if (left) {
        for (SCBlock* b = MachineCFG()->FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (NamesILRegister(inst)) Fail(kErrorGeneric, inst->id);
        Fail(kErrorGeneric, -1);
    }
    SplitUnwrittenComponentPhis(*this, mergedPhis);
}

void Compiler::RefuseKeptCalls() {
    // The back end's calling convention allocates a callee as part of its
    // one caller, which keeps every value live across the call out of the
    // callee's registers without saving any. A body still called from
    // several places outside its own cycle of calls (CopySharedSubroutines
    // gives each such call a body of its own) would need its registers
    // saved at every call and is refused; a recursive body saves them
    // around its calls inside the cycle, on a call stack.
    SCCFG& cfg = *MachineCFG();
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
        if (f->mainMarker || f->callSites.Empty()) continue;
        if (!IsRecursive(f)) {
            if (f->callSites.Size() > 1) Refuse("subroutine calls from several places");
            continue;
        }
        RefuseRecursionWithoutSaves(f);
    }
}

} // namespace sc
