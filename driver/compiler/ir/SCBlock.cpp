/*
 * Maintains a block's instruction list, its control-flow edges and its links in the dominator and
 * post-dominator trees, and answers questions about its region. Instructions hang between two
 * sentinel nodes. Linking ends in Adopt, while Unlink and MoveBefore undo its counts, so that the
 * block's totals and the graph's records by block id match the list. Edge edits are reported to
 * the graph. Some edge methods change only one side of an edge, and their callers have to change
 * the other.
 */
#include "SCBlock.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCCFG.h"
#include "SCInst.h"

namespace sc {

namespace {

// Sets the pointers only; the counts and marks are left to Adopt, which has to follow.
void LinkBetween(IRListNode* before, IRListNode* after, SCInst* inst) {
    inst->prev = before;
    inst->next = after;
    before->next = inst;
    after->prev = inst;
}

template <class List> int IndexIn(const List& list, const SCBlock* block) {
    for (uint32_t i = 0; i < list.Size(); ++i)
        if (list.Data()[i] == block) return static_cast<int>(i);
    return -1;
}

// Removes the first entry for `block`; later entries move down.
template <class List> void RemoveEntry(List& list, const SCBlock* block) {
    const int i = IndexIn(list, block);
    if (i >= 0) list.RemoveAt(static_cast<uint32_t>(i));
}

// The new block takes the old one's slot, which matters because successor 1 of an if header is
// read as its second arm.
void ReplaceEntry(SCEdgeList& list, SCBlock* oldBlock, SCBlock* newBlock) {
    const int i = IndexIn(list, oldBlock);
    if (i >= 0) list.Data()[i] = newBlock;
}

// Only input definitions are kept in the graph's list of them: one compare
// on every insertion and removal.
bool IsInputDefinition(const SCInst* inst) { return inst->opcode == SCCFG::kOpcodeInputDefinition; }

// Both forms count, so an if that may leave its loop still answers the header, join and arm
// queries.
bool IsIfRegion(const CFRegion* r) { return r != nullptr && (r->IsIfThenElse() || r->IsIfWithBreak()); }

} // namespace

SCBlock::SCBlock(SCCFG* graph) : id(static_cast<uint32_t>(graph->blockCount)), cfg(graph) {
    // The sentinels point at each other in an empty block, so linking and unlinking never meet a
    // null neighbour.
    instHead.next = &instTail;
    instTail.prev = &instHead;
}

SCBlock::~SCBlock() {
    cfg->phisById.Data()[id] = 0;
    IRListNode* n = instHead.next;
    while (n != &instTail) {
        // Read before the destructor runs, as the node may not be used afterwards.
        IRListNode* next = n->next;
        auto* inst = static_cast<SCInst*>(n);
        if (IsInputDefinition(inst)) cfg->NoteInputDefinitionUnlinked(inst);
        inst->~SCInst();
        n = next;
    }
    instHead.next = &instTail;
    instTail.prev = &instHead;
}

// --- instruction list --------------------------------------------------------

uint32_t SCBlock::InstCount() const {
    uint32_t n = 0;
    for (const IRListNode* p = instHead.next; p != &instTail; p = p->next) ++n;
    return n;
}

// Whether putting `inst` (a branch or not) in, or taking it out, changes
// how its block ends as the layout edges read it: a branch, or any
// instruction after one. Asked before the count takes `inst` in (or out): a
// block counting no control instruction holds no branch, so an append to
// one asks nothing of the instruction before.
[[gnu::always_inline]] static inline bool EditsBlockEnd(const SCBlock* block, const SCInst* inst, bool branch) {
    if (branch) return true;
    return inst->next == &block->instTail && inst->prev != &block->instHead && block->controlInstsLinked != 0 &&
           static_cast<const SCInst*>(inst->prev)->IsBranch();
}

// The graph keeps the block's counts and last instruction by id as well
// (SCCFG::linkedById), written wherever the block's counts change.
[[gnu::always_inline]] static inline void CopyCounts(const SCBlock* block) {
    // Needs the list pointers to be up to date already, since LastInst() is read from them.
    block->cfg->linkedById.Data()[block->id] = {block->instsLinked, block->controlInstsLinked, block->LastInst()};
}

// What every link of an instruction into a block keeps, whether it came from
// nowhere or was moved from another block: the counts, the block's marks and
// the graph's records. A move passes what it already asked of the
// instruction; anything added here holds for moves too.
[[gnu::always_inline]] static inline void Adopt(SCBlock* block, SCInst* inst, bool branch, uint32_t control) {
    if (EditsBlockEnd(block, inst, branch)) block->cfg->NoteBranchEdit();
    ++block->instsLinked;
    block->controlInstsLinked += control;
    CopyCounts(block);
    if (inst->IsPhi()) {
        block->cfg->NotePhiEdit();
        // Counts each step from no phi to one, so a block that loses its phis and later gains one
        // is counted again.
        if (block->cfg->phisById.Data()[block->id]++ == 0) ++block->cfg->blocksGainingPhis;
    }
    inst->block = block;
    inst->flags &= ~static_cast<uint32_t>(SCInst::FlagRemoved);
    if (inst->flags & SCInst::FlagGaveLaneMaskInPlace) ++block->cfg->laneMasksGivenInPlace;
    if (inst->flags & SCInst::FlagMayReadLaneMask) block->NoteLaneMaskReader();
    if (IsInputDefinition(inst))
        block->cfg->NoteInputDefinitionLinked(inst);
    else if (inst->HasExecDst())
        block->NoteExecWriter();
}

static void Adopt(SCBlock* block, SCInst* inst) {
    const bool branch = inst->IsBranch();
    Adopt(block, inst, branch, SCInst::IsControlInst(*inst, branch));
}

void SCBlock::NoteExecWriter() {
    ++cfg->execWritersLinked;
    // The mark stays when the writer is unlinked; Unlink does not clear it.
    cfg->marksById.Data()[id] |= SCCFG::kMarkExecWritten;
}

void SCBlock::Append(SCInst* inst) {
    LinkBetween(instTail.prev, &instTail, inst);
    Adopt(this, inst);
}

void SCBlock::Prepend(SCInst* inst) {
    LinkBetween(&instHead, instHead.next, inst);
    Adopt(this, inst);
}

// `after` has to be linked in `block`: the counts go to `block` without a check. The same holds
// for `before` in InsertBefore.
void SCBlock::InsertAfter(SCBlock* block, SCInst* after, SCInst* inst) {
    LinkBetween(after, after->next, inst);
    Adopt(block, inst);
}

void SCBlock::InsertBefore(SCBlock* block, SCInst* before, SCInst* inst) {
    LinkBetween(before->prev, before, inst);
    Adopt(block, inst);
}

void SCBlock::InsertAfterPhis(SCInst* inst) {
    // Starting at the head sentinel covers an empty block and one without phis: the instruction
    // then becomes the first.
    IRListNode* pos = &instHead;
    while (pos->next != &instTail && static_cast<SCInst*>(pos->next)->IsPhi()) pos = pos->next;
    LinkBetween(pos, pos->next, inst);
    Adopt(this, inst);
}

void SCBlock::InsertAfterHeaderPseudos(SCInst* inst) {
    IRListNode* pos = &instHead;
    while (pos->next != &instTail && SCInst::IsHeaderPseudo(static_cast<SCInst*>(pos->next)->opcode)) pos = pos->next;
    LinkBetween(pos, pos->next, inst);
    Adopt(this, inst);
}

void SCBlock::InsertBeforeTrailingBranches(SCInst* inst) {
    // Passes the whole run of branches and end instructions at the block's tail, while
    // AppendBeforeBranch looks at the last instruction only. In a block made up of nothing else,
    // `inst` becomes the first.
    IRListNode* pos = &instTail;
    while (pos->prev != &instHead && static_cast<SCInst*>(pos->prev)->IsBranchOrEnd()) pos = pos->prev;
    LinkBetween(pos->prev, pos, inst);
    Adopt(this, inst);
}

void SCBlock::AppendBeforeBranch(SCInst* inst) {
    SCInst* last = LastInst();
    if (last != nullptr && last->IsBranch())
        InsertBefore(this, last, inst);
    else
        Append(inst);
}

// `inst` has to be linked in this block. Its `block` pointer is left as it was; FlagRemoved is
// what tells that it is out, until Adopt clears it.
void SCBlock::Unlink(SCInst* inst) {
    const bool branch = inst->IsBranch();
    // Asked while the neighbours are still in place, since the answer depends on what precedes and
    // follows `inst`.
    if (EditsBlockEnd(this, inst, branch)) cfg->NoteBranchEdit();
    --instsLinked;
    controlInstsLinked -= SCInst::IsControlInst(*inst, branch);
    if (inst->IsPhi()) {
        cfg->NotePhiEdit();
        --cfg->phisById.Data()[id];
    }
    inst->prev->next = inst->next;
    inst->next->prev = inst->prev;
    // Comes after the neighbours are joined, so that the recorded last instruction is not the one
    // just taken out.
    CopyCounts(this);
    inst->prev = nullptr;
    inst->next = nullptr;
    inst->flags |= SCInst::FlagRemoved;
    if (IsInputDefinition(inst)) cfg->NoteInputDefinitionUnlinked(inst);
}

// Unlinks and links in one pass, asking the instruction once whether it is a branch or control
// instruction and passing the answers to Adopt. `before` is an instruction linked in `to` and must
// not be `inst` itself, which is out of the list when the anchor is used.
void SCBlock::MoveBefore(SCBlock* from, SCInst* inst, SCBlock* to, SCInst* before) {
    // Input definitions take the long way, so that the graph's list of them hears of both the
    // removal and the insertion.
    if (IsInputDefinition(inst)) {
        from->Unlink(inst);
        InsertBefore(to, before, inst);
        return;
    }
    const bool branch = inst->IsBranch();
    const uint32_t control = SCInst::IsControlInst(*inst, branch);
    if (EditsBlockEnd(from, inst, branch)) from->cfg->NoteBranchEdit();
    --from->instsLinked;
    from->controlInstsLinked -= control;
    if (inst->IsPhi()) {
        from->cfg->NotePhiEdit();
        --from->cfg->phisById.Data()[from->id];
    }
    inst->prev->next = inst->next;
    inst->next->prev = inst->prev;
    CopyCounts(from);
    // `before->prev` is read after `inst` is unhooked, so the move also works when `inst` already
    // stood right before `before`.
    LinkBetween(before->prev, before, inst);
    Adopt(to, inst, branch, control);
}

SCInst* SCBlock::GetTrailingBranch() const {
    SCInst* last = LastInst();
    return last != nullptr && last->IsBranch() ? last : nullptr;
}

SCInst* SCBlock::FirstNonPhiInst() const {
    for (IRListNode* p = instHead.next; p != &instTail; p = p->next)
        if (!static_cast<SCInst*>(p)->IsPhi()) return static_cast<SCInst*>(p);
    return nullptr;
}

// --- edges -------------------------------------------------------------------

void SCEdgeList::RemoveAt(uint32_t i) {
    // An index past the end is ignored. Otherwise the later entries move down one and keep their
    // order.
    if (i >= size_) return;
    SCBlock** data = Data();
    for (uint32_t j = i; j + 1 < size_; ++j) data[j] = data[j + 1];
    --size_;
}

void SCEdgeList::Grow() {
    // The list finds its block by stepping back `offset_` bytes from its own address, so it can
    // grow only as a member of a block.
    const auto* owner = reinterpret_cast<const SCBlock*>(reinterpret_cast<const char*>(this) - offset_);
    Arena& arena = ir::InstArena(*owner->cfg->compiler);
    // Capacities are powers of two and each growth doubles them. With 8-byte pointers, 2^28
    // entries still pass the check below and 2^29 fail it, before the byte count could exceed 32
    // bits.
    const uint32_t log = capacityLog_ + 1u;
    if (log >= 32 || (uint64_t{1} << log) > UINT32_MAX / sizeof(SCBlock*))
        arena.Owner()->Fail(ArenaHost::kErrorOutOfMemory, -1);
    auto** storage = static_cast<SCBlock**>(arena.Alloc(sizeof(SCBlock*) << log));
    SCBlock* const* from = Data();
    for (uint32_t j = 0; j < size_; ++j) storage[j] = from[j];
    // Set only after the copy, since the old entries are read through the storage this replaces.
    room_.heap = storage;
    capacityLog_ = static_cast<uint8_t>(log);
}

int SCBlock::SuccessorIndex(const SCBlock* block) const { return IndexIn(successors, block); }

int SCBlock::PredecessorIndex(const SCBlock* block) const { return IndexIn(predecessors, block); }

int SCBlock::AltSuccessorIndex(const SCBlock* block) const { return IndexIn(altSuccessors, block); }

int SCBlock::AltEdgeIndex(const SCBlock* block) const { return IndexIn(altPredecessors, block); }

// Negative numbers are accepted, so the -1 of a failed index search gives null.
SCBlock* SCBlock::GetSuccessorOrNull(int n) const {
    return n < 0 || static_cast<uint32_t>(n) >= successors.Size() ? nullptr : successors.Data()[n];
}

SCBlock* SCBlock::GetAltSuccessorOrNull(int n) const {
    return n < 0 || static_cast<uint32_t>(n) >= altSuccessors.Size() ? nullptr : altSuccessors.Data()[n];
}

void SCBlock::AddSuccessor(SCBlock* from, SCBlock* to) {
    // An edge already present is not added twice; the test reads the predecessor side only, so
    // both sides have to agree.
    if (IndexIn(to->predecessors, from) >= 0) return;
    from->cfg->NoteEdgeEdit();
    from->successors.PushBack(to);
    to->predecessors.PushBack(from);
}

// The successors after `to` move down one: when successor 0 goes, the former successor 1 becomes
// successor 0.
void SCBlock::RemoveSuccessor(SCBlock* to) {
    cfg->NoteEdgeEdit();
    RemoveEntry(successors, to);
    RemoveEntry(to->predecessors, this);
}

void SCBlock::AddAltSuccessor(SCBlock* from, SCBlock* to) {
    if (IndexIn(to->altPredecessors, from) >= 0) return;
    from->cfg->NoteEdgeEdit();
    from->altSuccessors.PushBack(to);
    to->altPredecessors.PushBack(from);
}

void SCBlock::RemoveAltSuccessor(SCBlock* to) {
    cfg->NoteEdgeEdit();
    RemoveEntry(altSuccessors, to);
    RemoveEntry(to->altPredecessors, this);
}

// Changes this block's list only. The predecessor lists of both targets are the caller's to fix,
// as RedirectSuccessor and SplitEdgeTo do.
void SCBlock::ReplaceSuccessor(SCBlock* oldBlock, SCBlock* newBlock) {
    cfg->NoteEdgeEdit();
    ReplaceEntry(successors, oldBlock, newBlock);
}

void SCBlock::ReplacePredecessor(SCBlock* oldBlock, SCBlock* newBlock) {
    cfg->NoteEdgeEdit();
    ReplaceEntry(predecessors, oldBlock, newBlock);
}

void SCBlock::ReplaceAltPredecessor(SCBlock* oldBlock, SCBlock* newBlock) {
    cfg->NoteEdgeEdit();
    ReplaceEntry(altPredecessors, oldBlock, newBlock);
}

// `block` keeps the predecessor slot, now naming `newPred`, while in `newPred` the edge comes last
// among the successors.
void SCBlock::RedirectPredecessor(SCBlock* block, SCBlock* oldPred, SCBlock* newPred) {
    block->cfg->NoteEdgeEdit();
    newPred->successors.PushBack(block);
    block->ReplacePredecessor(oldPred, newPred);
    RemoveEntry(oldPred->successors, block);
}

// The mirror case: `pred` keeps its successor slot, so a second arm stays the second arm, and
// `newSucc` gets `pred` as its last predecessor.
void SCBlock::RedirectSuccessor(SCBlock* pred, SCBlock* oldSucc, SCBlock* newSucc) {
    pred->cfg->NoteEdgeEdit();
    newSucc->predecessors.PushBack(pred);
    pred->ReplaceSuccessor(oldSucc, newSucc);
    RemoveEntry(oldSucc->predecessors, pred);
}

// Needs at least two predecessors; the count is not checked.
void SCBlock::SwapFirstPredecessors() {
    cfg->NoteEdgeEdit();
    SCBlock* first = predecessors.Data()[0];
    predecessors.Data()[0] = predecessors.Data()[1];
    predecessors.Data()[1] = first;
}

// Adds only this block's half of the edge and does not look for a duplicate.
void SCBlock::AppendSuccessorEntry(SCBlock* block) {
    cfg->NoteEdgeEdit();
    successors.PushBack(block);
}

void SCBlock::SwapFirstAltPredecessors() {
    cfg->NoteEdgeEdit();
    SCBlock* first = altPredecessors.Data()[0];
    altPredecessors.Data()[0] = altPredecessors.Data()[1];
    altPredecessors.Data()[1] = first;
}

// --- tree links ------------------------------------------------------------

void SCBlock::SetIdom(SCBlock* idomBlock, SCBlock* block) {
    // An earlier parent's child list is not touched, so a block that is still in one has to leave
    // it through RemoveDomChild first. The block joins the new parent's children at the end.
    block->Idom() = idomBlock;
    if (idomBlock == nullptr) return;
    SCBlock** link = &idomBlock->DomFirstChild();
    while (*link != nullptr) link = &(*link)->DomNextSibling();
    *link = block;
    // Ends the chain here; a sibling left from an earlier place would pull foreign blocks into
    // this parent's children.
    block->DomNextSibling() = nullptr;
}

void SCBlock::SetPostIdom(SCBlock* ipdomBlock, SCBlock* block) {
    // Works as SetIdom does: a block still listed under another post-dominator is not taken out of
    // that list.
    block->Ipdom() = ipdomBlock;
    if (ipdomBlock == nullptr) return;
    SCBlock** link = &ipdomBlock->PdomFirstChild();
    while (*link != nullptr) link = &(*link)->PdomNextSibling();
    *link = block;
    block->PdomNextSibling() = nullptr;
}

// Only the link to the parent is cut; the child keeps its own subtree. A block that is not a child
// here is left alone.
void SCBlock::RemoveDomChild(SCBlock* child) {
    for (SCBlock** link = &DomFirstChild(); *link != nullptr; link = &(*link)->DomNextSibling()) {
        if (*link == child) {
            *link = child->DomNextSibling();
            child->DomNextSibling() = nullptr;
            child->Idom() = nullptr;
            return;
        }
    }
}

// --- region queries ---------------------------------------------------------

bool SCBlock::IsFuncEntry() const { return region != nullptr && region->IsFunc() && region->header == this; }

bool SCBlock::IsFuncExit() const { return region != nullptr && region->IsFunc() && region->closing == this; }

bool SCBlock::IsMainFuncEntry() const {
    return IsFuncEntry() && static_cast<const FuncRegion*>(region)->mainMarker != 0;
}

bool SCBlock::IsLoopHeader() const { return region != nullptr && region->IsWhileLoop() && region->header == this; }

bool SCBlock::IsLoopLatch() const {
    return region != nullptr && region->IsWhileLoop() && static_cast<const WhileLoop*>(region)->latch == this;
}

bool SCBlock::IsIfHeader() const { return IsIfRegion(region) && region->header == this; }

bool SCBlock::IsIfJoinBlock() const { return IsIfRegion(region) && region->closing == this; }

// Asks the block's own region, so an arm that begins with an inner region's header is judged by
// that inner region.
bool SCBlock::IsIfSecondArm() const { return IsIfRegion(region) && region->header->GetSuccessorOrNull(1) == this; }

SCBlock* SCBlock::IfHeaderSecondSuccessor() const {
    if (IsIfHeader() && SuccessorCount() > 1) return Successor(1);
    return nullptr;
}

bool SCBlock::HasLoopLatchSuccessor() const {
    for (uint32_t i = 0; i < SuccessorCount(); ++i)
        if (Successor(i)->IsLoopLatch()) return true;
    return false;
}

bool SCBlock::IsLoopBreakSource() const {
    // A block entered straight from a loop header does not count, nor does one with several ways
    // in.
    if (PredecessorCount() != 1 || Predecessor(0)->IsLoopHeader()) return false;
    for (uint32_t i = 0; i < SuccessorCount(); ++i) {
        const SCBlock* s = Successor(i);
        if (s->region != nullptr && s->region->IsWhileLoop() && s->region->closing == s) return true;
    }
    return false;
}

bool SCBlock::BeginsWithMarker() const {
    const SCInst* first = FirstInst();
    return first != nullptr && first->opcode == 279 && first->GetMiscKind() != 0;
}

bool SCBlock::DominatesFuncExit() const {
    const CFRegion* r = region;
    while (r != nullptr && !r->IsFunc()) r = r->parent;
    if (r == nullptr) return false;
    // Climbs from the function's exit towards its entry. A block counts as dominating itself, and
    // the entry is compared with this block before the walk gives up there.
    for (const SCBlock* b = r->closing; b != nullptr; b = b->Idom()) {
        if (b == this) return true;
        if (b == r->header) return false;
    }
    return false;
}

SCBlock* SCBlock::EnclosingConstructHeader() const {
    // Starts at the immediate dominator, so a header gets the construct around it and not its own.
    const SCBlock* b = Idom();
    while (b != nullptr) {
        const CFRegion* r = b->region;
        const bool construct = r != nullptr && (r->IsIfThenElse() || r->IsIfWithBreak() || r->IsWhileLoop());
        if (construct && r->header == b) return const_cast<SCBlock*>(b);
        // Reaching a closing block means the construct lies wholly before this one, so the walk
        // skips it. For an if headed by A and joined at J, a block after J continues from A's
        // dominator, not from A.
        if (construct && r->closing == b)
            b = r->header->Idom();
        else
            b = b->Idom();
    }
    return nullptr;
}

// --- editing -------------------------------------------------------------------

SCBlock* SCBlock::SplitEdgeTo(SCBlock* succ, bool placeAfterThis) {
    SCBlock* fresh = placeAfterThis ? cfg->NewBlockAfter(this) : cfg->NewBlockBefore(succ);
    fresh->sourceLocation[0] = sourceLocation[0];
    fresh->sourceLocation[1] = sourceLocation[1];
    cfg->NoteEdgeEdit();
    fresh->predecessors.PushBack(this);
    fresh->successors.PushBack(succ);
    // Both ends keep their slots, so the order of arms and of predecessors survives the split.
    ReplaceSuccessor(succ, fresh);
    succ->ReplacePredecessor(this, fresh);

    if (succ->Idom() == this) {
        for (SCBlock** link = &DomFirstChild(); *link != nullptr; link = &(*link)->DomNextSibling()) {
            if (*link == succ) {
                *link = fresh;
                break;
            }
        }
        fresh->DomNextSibling() = succ->DomNextSibling();
        fresh->Idom() = this;
        fresh->DomFirstChild() = succ;
        succ->DomNextSibling() = nullptr;
        succ->Idom() = fresh;
    } else if (Idom() != nullptr && succ->Idom() != nullptr) {
        // This block is the only predecessor of `fresh`, and so its immediate dominator.
        SetIdom(this, fresh);
    }

    if (Ipdom() == succ) {
        for (SCBlock** link = &succ->PdomFirstChild(); *link != nullptr; link = &(*link)->PdomNextSibling()) {
            if (*link == this) {
                *link = fresh;
                break;
            }
        }
        fresh->PdomNextSibling() = PdomNextSibling();
        fresh->Ipdom() = succ;
        fresh->PdomFirstChild() = this;
        PdomNextSibling() = nullptr;
        Ipdom() = fresh;
    } else if (Ipdom() != nullptr && succ->Ipdom() != nullptr) {
        // `succ` is the only successor of `fresh`, and so its immediate post-dominator.
        SetPostIdom(succ, fresh);
    }
    return fresh;
}

void SCBlock::RemoveFromFuncRegion() {
    // Blocks without a function region pass through, so a second call does nothing.
    if (funcRegion != nullptr) RemoveEntry(funcRegion->callSites, this);
    funcRegion = nullptr;
}

// Comparing stamps lets a new walk start by changing the graph's stamp, with no need to clear a
// flag in each block.
bool SCBlock::IsVisited() const { return visitStamp == cfg->visitStamp; }

} // namespace sc
