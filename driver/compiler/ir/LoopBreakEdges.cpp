#include "LoopBreakEdges.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"

namespace sc {

namespace {

// The nearest block that dominates both (null when they share no root).
SCBlock* DominatorOfBoth(SCBlock* a, SCBlock* b) {
    for (SCBlock* x = a; x != nullptr; x = x->Idom())
        for (SCBlock* y = b; y != nullptr; y = y->Idom())
            if (x == y) return x;
    return nullptr;
}

} // namespace

// Only blocks made since the if's header can lie in the if or a region
// within it: they are visited by id, those still in the graph's list, and
// the program's earlier blocks are not, where a walk of the whole list at
// every break grew with every loop before it.
CFRegion* MarkIfMayBreak(MachineSession& session, CFRegion* old) {
    if (old->IsIfWithBreak()) return old;
    auto* region = ir::NewInArena<IfWithBreak>(ir::InstArena(session), old->header, old->closing);
    region->parent = old->parent;
    region->firstBlockId = old->firstBlockId;
    const SCCFG* cfg = session.MachineCFG();
    const ArenaVector<SCBlock*>& made = cfg->madeBlocks;
    for (uint32_t id = old->firstBlockId; id < made.Size(); ++id) {
        // A block out of the list may be one the merge destroyed: asked by
        // id, never read.
        if (cfg->listedById.At(id) == 0) continue;
        SCBlock* b = made.At(id);
        if (b->region == old) b->region = region;
        for (CFRegion* r = b->region; r != nullptr; r = r->parent)
            if (r->parent == old) r->parent = region;
    }
    return region;
}

CFRegion* LeaveLoopFromIfArm(MachineSession& session, CFRegion* ifRegion, SCBlock* current, bool elseSeen,
                             SCBlock* exit) {
    SCBlock* header = ifRegion->header;
    SCBlock* join = ifRegion->closing;
    SCBlock* elseBlock = header->Successor(1);
    SCBlock* breaking = current;
    while (breaking->SuccessorCount() == 1 && breaking->Successor(0) != join && !breaking->Successor(0)->FirstInst() &&
           breaking->Successor(0)->PredecessorCount() == 1 && breaking->Successor(0)->region == breaking->region)
        breaking = breaking->Successor(0);
    if (breaking->SuccessorCount() != 1 || breaking->Successor(0) != join || join->PredecessorCount() != 2)
        return nullptr;
    if (!elseSeen && (elseBlock->FirstInst() || elseBlock->SuccessorCount() != 1 || elseBlock->Successor(0) != join))
        return nullptr;

    // Without an else the empty else arm goes, so the header falls through
    // to the join; a break in the else arm leaves the then arm's end as the
    // join's one way in, its dominator.
    breaking->RemoveSuccessor(join);
    SCBlock::AddSuccessor(breaking, exit);
    if (elseSeen) {
        if (join->Idom()) join->Idom()->RemoveDomChild(join);
        SCBlock::SetIdom(join->Predecessor(0), join);
    } else {
        header->RemoveSuccessor(elseBlock);
        elseBlock->RemoveSuccessor(join);
        SCBlock::AddSuccessor(header, join);
        header->RemoveDomChild(elseBlock);
        session.MachineCFG()->RemoveBlock(elseBlock);
    }
    CFRegion* region = MarkIfMayBreak(session, ifRegion);

    SCBlock* dominator = exit->Idom() ? DominatorOfBoth(exit->Idom(), breaking) : breaking;
    if (dominator != exit->Idom()) {
        if (exit->Idom()) exit->Idom()->RemoveDomChild(exit);
        SCBlock::SetIdom(dominator, exit);
    }
    return region;
}

} // namespace sc
