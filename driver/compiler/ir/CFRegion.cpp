/*
 * Answers structural questions about control flow regions and rebuilds regions over copied blocks.
 * A clone looks its blocks up in the map, makes a region of the same kind in the copied header's
 * arena and points the copied blocks at it. FindClone relies on that link, so it finds a region's
 * copy only once the region has been cloned. The parent link is not copied.
 */
#include "CFRegion.h"

#include "IRContext.h"
#include "support/PointerHashMap.h"
#include "SCBlock.h"

namespace sc {

CFRegion::CFRegion(SCBlock* headerBlock, SCBlock* closingBlock)
    : header(headerBlock), closing(closingBlock), firstBlockId(headerBlock != nullptr ? headerBlock->id : 0) {}

// Starts at the parent, as a loop answers for itself through its override. The nearest enclosing
// loop decides: a conditional inside a loop of depth 2 gives 2, and one outside loops gives 0.
int32_t CFRegion::LoopDepth() const {
    for (const CFRegion* r = parent; r != nullptr; r = r->parent)
        if (r->IsWhileLoop()) return static_cast<const WhileLoop*>(r)->loopDepth;
    return 0;
}

CFRegion* CFRegion::FindClone(const PointerHashMap& blockMap) const {
    SCBlock* copy = blockMap.Lookup<SCBlock>(header);
    return copy ? copy->region : nullptr;
}

// Counts edges into the closing block; a predecessor that passes both tests adds only one.
int CFRegion::CountBreakEdges() const {
    int count = 0;
    for (uint32_t i = 0; i < closing->PredecessorCount(); ++i) {
        SCBlock* pred = closing->Predecessor(i);
        if ((pred->region != nullptr && pred->region->IsIfWithBreak()) || pred->IsLoopBreakSource()) ++count;
    }
    return count;
}

namespace {

template <typename R> R* CloneOver(const CFRegion& from, const PointerHashMap& blockMap) {
    // The header must have a copy, since it supplies the arena; the closing block may be null.
    SCBlock* header = blockMap.Lookup<SCBlock>(from.header);
    SCBlock* closing = blockMap.Lookup<SCBlock>(from.closing);
    R* copy = ir::NewInArena<R>(*ir::OwningArena(header), header, closing);
    header->region = copy;
    if (closing != nullptr) closing->region = copy;
    return copy;
}

} // namespace

CFRegion* SESERegion::Clone(const PointerHashMap& blockMap) const { return CloneOver<SESERegion>(*this, blockMap); }

CFRegion* IfThenElse::Clone(const PointerHashMap& blockMap) const { return CloneOver<IfThenElse>(*this, blockMap); }

CFRegion* IfWithBreak::Clone(const PointerHashMap& blockMap) const { return CloneOver<IfWithBreak>(*this, blockMap); }

CFRegion* WhileLoop::Clone(const PointerHashMap& blockMap) const {
    SCBlock* h = blockMap.Lookup<SCBlock>(header);
    SCBlock* x = blockMap.Lookup<SCBlock>(closing);
    SCBlock* l = blockMap.Lookup<SCBlock>(latch);
    auto* copy = ir::NewInArena<WhileLoop>(*ir::OwningArena(h), h, x, l, loopDepth);
    // Unlike the other kinds, a loop also claims its latch.
    for (SCBlock* b : {h, x, l})
        if (b != nullptr) b->region = copy;
    return copy;
}

FuncRegion::FuncRegion(Arena* arena, SCBlock* entry, SCBlock* exit)
    : SESERegion(entry, exit), callSites(arena), listA(arena), listB(arena), orderedAccesses(arena),
      beginMarkers(arena) {}

// The index is a position in the call site list, not in layout order; -1 means absent.
int FuncRegion::IndexOfBlock(const SCBlock* block) const {
    for (uint32_t i = 0; i < callSites.Size(); ++i)
        if (callSites.Data()[i] == block) return static_cast<int>(i);
    return -1;
}

bool FuncRegion::HoldsBlock(const SCBlock* block) const {
    for (const SCBlock* b = header; b != nullptr; b = b->NextBlock()) {
        // Tested before the stop below, so the closing block itself counts as held.
        if (b == block) return true;
        if (b == closing) break;
    }
    return false;
}

JumpTableRegion::JumpTableRegion(Arena* arena, SCBlock* headerBlock, SCBlock* joinBlock)
    : SESERegion(headerBlock, joinBlock), caseValues(arena) {}

int32_t JumpTableRegion::GetCaseValue(uint32_t n) { return caseValues[n]; }

void JumpTableRegion::SetCaseValue(uint32_t n, int32_t value) { caseValues[n] = value; }

CFRegion* JumpTableRegion::Clone(const PointerHashMap& blockMap) const {
    SCBlock* h = blockMap.Lookup<SCBlock>(header);
    SCBlock* j = blockMap.Lookup<SCBlock>(closing);
    Arena* arena = ir::OwningArena(h);
    auto* copy = ir::NewInArena<JumpTableRegion>(*arena, arena, h, j);
    h->region = copy;
    if (j != nullptr) j->region = copy;
    auto& values = const_cast<ArenaVector<int32_t>&>(caseValues);
    // One value per successor of the original header: with three successors and values 5 and 9,
    // the copy gets 5, 9, 0.
    for (uint32_t i = 0; i < header->SuccessorCount(); ++i)
        copy->SetCaseValue(i, i < values.Size() ? values.Data()[i] : 0);
    return copy;
}

} // namespace sc
