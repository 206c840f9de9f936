// A pixel shader's ordered section: code that runs for overlapping pixels
// in primitive order. The section's extent is worked out here from the main
// function's markers (ps_ordered_begin / ps_ordered_end) or, without them,
// its memory accesses flagged as ordered: the nearest common dominator of
// where it begins, the nearest common post-dominator of that and where it
// ends. Global code motion keeps the section's instructions inside it.
#include "SCArdo4Transform.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "DominatorBase.h"
#include "session/CompilerInterface.h"

#include <algorithm>
#include <initializer_list>

namespace sc {

namespace {

constexpr uint32_t kFlagInOrderedRegion = 0x40000;

FuncRegion* MainFunction(SCCFG& cfg) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->mainMarker) return f;
    return nullptr;
}

bool Contains(const ArenaVector<SCBlock*>& blocks, const SCBlock* block) {
    for (uint32_t i = 0; i < blocks.Size(); ++i)
        if (blocks.At(i) == block) return true;
    return false;
}

} // namespace

bool SCArdo4Transform::PrepareOrderedRegion() {
    if (compiler->CurrentStage() != kStagePixel) return false;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    FuncRegion* main = MainFunction(cfg);
    if (main == nullptr || (main->orderedAccesses.Empty() && main->beginMarkers.Empty())) return false;
    Arena& arena = ir::PassArena(*compiler);
    cfg.BuildDominators();
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        b->Ipdom() = nullptr;
        b->PdomFirstChild() = nullptr;
        b->PdomNextSibling() = nullptr;
    }
    ir::NewInArena<SCPostDominator>(arena, cfg)->Compute(false);
    dominance = arena.New<SCDominanceInfo>(&arena, &cfg, false);
    dominance->Build();
    dominance->BuildAncestorTable();
    postDominance = arena.New<SCDominanceInfo>(&arena, &cfg, true);
    postDominance->Build();
    postDominance->BuildAncestorTable();
    ComputeOrderedRegion(main);
    if (orderedRegion == nullptr || orderedRegion->entry == nullptr || orderedRegion->exit == nullptr) return false;
    // The blocks from the entry to the exit, in block-list order.
    ArenaVector<SCBlock*> reached(&arena);
    SCCFG::CollectPostOrder(false, orderedRegion->entry, orderedRegion->exit, reached, false);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        if (Contains(reached, b)) orderedRegion->blocks.PushBack(b);
    for (uint32_t i = 0; i < orderedRegion->blocks.Size(); ++i)
        for (SCInst* inst = orderedRegion->blocks.At(i)->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            inst->flags |= kFlagInOrderedRegion;
    return true;
}

void SCArdo4Transform::ComputeOrderedRegion(FuncRegion* func) {
    // Ordered accesses, else the markers. Subroutines are inlined before
    // this runs, so no call stands for a section inside another function.
    const bool markers = func->orderedAccesses.Empty();
    const ArenaVector<SCInst*>& list = markers ? func->beginMarkers : func->orderedAccesses;
    if (list.Empty()) return;
    SCBlock* entry = list.At(0)->block;
    for (uint32_t i = 1; i < list.Size(); ++i) entry = dominance->NearestCommonDominator(entry, list.At(i)->block);
    SCBlock* exit = nullptr;
    if (!markers) {
        exit = list.At(0)->block;
        for (uint32_t i = 1; i < list.Size(); ++i)
            exit = postDominance->NearestCommonDominator(exit, list.At(i)->block);
    } else if (func->endMarker != nullptr) {
        exit = func->endMarker->block;
    } else if (func->closing != nullptr && func->closing->PredecessorCount() > 0) {
        exit = func->closing->Predecessor(0);
    }
    Arena& arena = ir::InstArena(*compiler);
    orderedRegion = arena.New<OrderedRegion>(&arena);
    orderedRegion->entry = entry;
    orderedRegion->exit = exit;
    AlignOrderedRegion();
    if (markers) {
        // The markers have served: the section's blocks say the rest.
        SCCFG& cfg = *ir::CurrentCFG(*compiler);
        auto drop = [&](SCInst* marker) {
            if (marker == nullptr || marker->block == nullptr) return;
            marker->block->Unlink(marker);
            cfg.RemoveInstById(marker);
        };
        for (uint32_t i = 0; i < func->beginMarkers.Size(); ++i) drop(func->beginMarkers.At(i));
        drop(func->endMarker);
    }
}

void SCArdo4Transform::AlignOrderedRegion() {
    SCBlock* entry = orderedRegion->entry;
    SCBlock* exit = orderedRegion->exit;
    if (entry == nullptr || exit == nullptr) return;
    // The section begins where every path to its end passes its beginning,
    // and ends where every path from there passes its end.
    SCBlock* r = dominance->NearestCommonDominator(entry, exit);
    SCBlock* q = r != nullptr ? postDominance->NearestCommonDominator(r, exit) : nullptr;
    if (r == nullptr || q == nullptr) return;
    orderedRegion->entry = r;
    orderedRegion->exit = q;
}

SCBlock* SCArdo4Transform::GetRegionEntryBlock(const SCInst* inst) const {
    if (orderedRegion == nullptr) return nullptr;
    return Contains(orderedRegion->blocks, inst->block) ? orderedRegion->entry : orderedRegion->copyEntry;
}

void SCArdo4Transform::BlockMerged(SCBlock* into, SCBlock* gone) {
    if (orderedRegion == nullptr) return;
    for (SCBlock** b :
         {&orderedRegion->entry, &orderedRegion->exit, &orderedRegion->copyEntry, &orderedRegion->copyExit})
        if (*b == gone) *b = into;
    for (ArenaVector<SCBlock*>* list : {&orderedRegion->blocks, &orderedRegion->copyBlocks})
        for (uint32_t i = 0; i < list->Size(); ++i)
            if (list->At(i) == gone) list->At(i) = into;
}

SCBlock* SCArdo4Transform::GetRegionScanStop(const SCInst* inst, SCBlock* candidate) const {
    if (orderedRegion == nullptr) return candidate;
    const ArenaVector<SCBlock*>& chosen =
        Contains(orderedRegion->blocks, inst->block) ? orderedRegion->blocks : orderedRegion->copyBlocks;
    for (SCBlock* b = candidate; b != nullptr && b != inst->block; b = b->Idom())
        if (Contains(chosen, b)) return b;
    return inst->block;
}

} // namespace sc
