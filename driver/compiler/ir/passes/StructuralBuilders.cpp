// Builders that turn a straight run of instructions into structured control
// flow. Each cuts a block and hangs one construct between the two halves:
//
//   before:  B: i0 i1 i2           InsertIfThenElse(B, i1)
//   after:   B: i0 -> H -> {T, E} -> J -> N: i1 i2
//
// Regions and the dominator tree are patched in place; post-dominators only
// as far as SplitEdgeTo patches them.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"

namespace sc {

namespace {

// The region a construct placed just ahead of n belongs to. When n heads its own region, the new
// blocks come before that header and so lie outside it, in the parent; otherwise they share n's
// region, which may be null.
CFRegion* ParentRegionFor(SCBlock* n) {
    CFRegion* r = n->region;
    if (r != nullptr && r->header == n) return r->parent;
    return r;
}

// Hands each outgoing edge of one block to another and renames the source in the successor's
// predecessor list, so both ends agree. Null entries are dropped, and the old list is emptied so
// that no edge is held twice.
void MoveEdges(SCEdgeList& fromSuccs, SCEdgeList& toSuccs, SCBlock* from, SCBlock* to, bool alternate) {
    for (uint32_t i = 0; i < fromSuccs.Size(); ++i) {
        SCBlock* s = fromSuccs.At(i);
        if (s == nullptr) continue;
        toSuccs.PushBack(s);
        if (alternate)
            s->ReplaceAltPredecessor(from, to);
        else
            s->ReplacePredecessor(from, to);
    }
    fromSuccs.Clear();
}

} // namespace

// Returns the block that starts at inst, or an empty one after block when inst is null. An
// existing boundary is reused if it is a sole edge on both sides, so the result may be block
// itself or its old successor; callers go on from the returned block and its predecessor 0.
SCBlock* SCCFG::SplitBlockAt(SCBlock* block, SCInst* inst) {
    if (inst != nullptr) {
        const bool first = inst->PrevInBlock() == nullptr;
        if (first && block->PredecessorCount() == 1 && block->Predecessor(0)->SuccessorCount() == 1) return block;
    } else if (block->SuccessorCount() == 1 && block->Successor(0)->PredecessorCount() == 1) {
        return block->Successor(0);
    }

    SCBlock* fresh = NewBlockAfter(block);
    MoveEdges(block->successors, fresh->successors, block, fresh, false);
    SCBlock::AddSuccessor(block, fresh);
    if (flagWord.test(kStateWaveLowered)) {
        MoveEdges(block->altSuccessors, fresh->altSuccessors, block, fresh, true);
        SCBlock::AddAltSuccessor(block, fresh);
    }

    // Whatever block dominated is now reached only through fresh, so fresh adopts all the children
    // and becomes block's single child.
    fresh->DomFirstChild() = block->DomFirstChild();
    for (SCBlock* c = fresh->DomFirstChild(); c != nullptr; c = c->DomNextSibling()) c->Idom() = fresh;
    block->DomFirstChild() = nullptr;
    SCBlock::SetIdom(block, fresh);

    if (block->funcRegion != nullptr) {
        FuncRegion* called = block->funcRegion;
        block->RemoveFromFuncRegion();
        fresh->funcRegion = called;
        called->callSites.PushBack(fresh);
    }

    CFRegion* r = block->region;
    fresh->region = r;
    if (r != nullptr) {
        // The branch of these constructs leaves from the end of the block, which is now fresh:
        // fresh becomes the header and block drops out to the parent. A while loop keeps block as
        // header, since its back edge enters at the top.
        if (r->header == block && (r->IsIfThenElse() || r->IsIfWithBreak() || r->IsJumpTable())) {
            block->region = r->parent;
            r->header = fresh;
        }
        // A closing block is entered at its top, so block stays the join and the half after it
        // falls outside the region.
        if (r->closing == block && (r->IsIfThenElse() || r->IsJumpTable() || r->IsWhileLoop() || r->IsIfWithBreak()))
            fresh->region = r->parent;
        // The back edge left with the other successors, so the latch has to follow it to fresh.
        if (r->IsWhileLoop() && static_cast<WhileLoop*>(r)->latch == block)
            static_cast<WhileLoop*>(r)->latch = fresh;
        else if (r->IsFunc() && r->closing == block)
            r->closing = fresh;
    }
    fresh->flags |= block->flags & 1u;

    if (inst == nullptr) {
        if (r != nullptr && r->IsSESE() && r->closing == block) r->closing = fresh;
        return fresh;
    }
    fresh->sourceLocation[0] = inst->sourceLocation[0];
    fresh->sourceLocation[1] = inst->sourceLocation[1];
    SCInst* moving = inst;
    while (moving != nullptr) {
        // The next link is read before the instruction is unlinked and appended to another list;
        // appending in turn keeps the order.
        SCInst* next = moving->NextInBlock();
        block->Unlink(moving);
        fresh->Append(moving);
        moving = next;
    }
    return fresh;
}

WhileLoop* SCCFG::InsertWhileLoop(SCBlock* block, SCInst* inst, bool headerExits) {
    // Read before the split, which can move block to its parent region. With no region the depth
    // is 0 and the new loop gets 1.
    const int32_t depth = block->region ? block->region->LoopDepth() : 0;
    SCBlock* n = SplitBlockAt(block, inst);
    SCBlock* p = n->Predecessor(0);
    // Each split puts a new block on the edge into n, giving the chain p, h, b, l, x, n that is
    // then rewired.
    SCBlock* h = p->SplitEdgeTo(n, false);
    SCBlock* b = h->SplitEdgeTo(n, false);
    SCBlock* l = b->SplitEdgeTo(n, false);
    SCBlock* x = l->SplitEdgeTo(n, false);

    l->RemoveSuccessor(x);
    SCBlock::AddSuccessor(l, h);
    // Without a header exit, x has no predecessor and no dominator here; InsertIfWithBreak
    // supplies both with the first break.
    if (headerExits) SCBlock::AddSuccessor(h, x);
    l->RemoveDomChild(x);
    if (headerExits) SCBlock::SetIdom(h, x);

    auto* loop = ir::NewInArena<WhileLoop>(ir::InstArena(*compiler), h, x, l, depth + 1);
    loop->parent = ParentRegionFor(n);
    for (SCBlock* member : {h, b, l, x}) member->region = loop;
    VerifyAfterPass("while-loop insertion");
    return loop;
}

IfThenElse* SCCFG::InsertIfThenElse(SCBlock* block, SCInst* inst) {
    SCBlock* n = SplitBlockAt(block, inst);
    SCBlock* p = n->PredecessorCount() > 0 ? n->Predecessor(0) : nullptr;
    SCBlock* h = p->SplitEdgeTo(n, false);
    SCBlock* t = h->SplitEdgeTo(n, false);
    SCBlock* e = t->SplitEdgeTo(n, false);
    SCBlock* j = e->SplitEdgeTo(n, false);

    // The chain h, t, e, j becomes a diamond. The edge from e to j is taken out and added again so
    // that j gets t's edge ahead of e's, and h has t before e.
    t->RemoveSuccessor(e);
    e->RemoveSuccessor(j);
    SCBlock::AddSuccessor(h, e);
    SCBlock::AddSuccessor(t, j);
    SCBlock::AddSuccessor(e, j);
    t->RemoveDomChild(e);
    e->RemoveDomChild(j);
    // Neither arm alone dominates the join, so j hangs under h beside t and e.
    SCBlock::SetIdom(h, j);
    SCBlock::SetIdom(h, e);

    auto* region = ir::NewInArena<IfThenElse>(ir::InstArena(*compiler), h, j);
    region->parent = ParentRegionFor(n);
    for (SCBlock* member : {h, t, e, j}) member->region = region;
    VerifyAfterPass("if-then-else insertion");
    return region;
}

IfWithBreak* SCCFG::InsertIfWithBreak(WhileLoop* loop, SCBlock* block, SCInst* inst) {
    SCBlock* n = SplitBlockAt(block, inst);
    SCBlock* p = n->Predecessor(0);
    SCBlock* h = p->SplitEdgeTo(n, false);
    SCBlock* k = h->SplitEdgeTo(n, false);
    SCBlock* j = k->SplitEdgeTo(n, false);

    // k leaves the loop instead of falling through to j, so j is reached from h alone and h
    // becomes its dominator.
    k->RemoveSuccessor(j);
    SCBlock* exit = loop->closing;
    SCBlock::AddSuccessor(k, exit);
    SCBlock::AddSuccessor(h, j);
    k->RemoveDomChild(j);
    SCBlock::SetIdom(h, j);
    // Covers a loop built without a header exit: its first break is the only way to the exit, so k
    // dominates it.
    if (exit->Idom() == nullptr && exit->PredecessorCount() == 1) SCBlock::SetIdom(k, exit);

    auto* region = ir::NewInArena<IfWithBreak>(ir::InstArena(*compiler), h, j);
    region->parent = loop;
    for (SCBlock* member : {h, k, j}) member->region = region;
    VerifyAfterPass("if-with-break insertion");
    return region;
}

} // namespace sc
