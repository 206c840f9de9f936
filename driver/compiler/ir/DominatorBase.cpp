#include "DominatorBase.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"

namespace sc {

template class DominatorBase<SCBlock>;

// --- SCBlock graphs -------------------------------------------------------------

// Every block ever made has an id below the count of made blocks, which
// bounds the blocks a walk can number without a walk of the list.
static int32_t CountGraphBlocks(SCCFG& graph) { return graph.blockCount; }

SCDominatorCommon::SCDominatorCommon(SCCFG& g)
    : DominatorBase<SCBlock>(&ir::PassArena(*g.compiler), CountGraphBlocks(g)),
      numberStore(&ir::PassArena(*g.compiler)) {
    graph = &g;
    // Sized once to every id, so that numbering never grows the table.
    if (g.blockCount > 0) numberStore[static_cast<uint32_t>(g.blockCount) - 1] = 0;
}

uint32_t SCDominatorCommon::GetNumber(const SCBlock* block) const {
    auto& store = const_cast<ArenaVector<int32_t>&>(numberStore);
    if (block->id >= store.Size()) return kUnnumbered;
    const int32_t n = store.Data()[block->id];
    return n == 0 ? kUnnumbered : static_cast<uint32_t>(n);
}

void SCDominatorCommon::SetNumber(const SCBlock* block, uint32_t number) {
    numberStore[block->id] = static_cast<int32_t>(number);
}

uint32_t SCDominatorCommon::NewVisitStamp() { return graph->NewVisitStamp(); }

uint32_t SCDominatorCommon::CurrentVisitStamp() const { return graph->visitStamp; }

bool SCDominatorCommon::IsVisited(const SCBlock* block) const { return block->visitStamp == graph->visitStamp; }

void SCDominatorCommon::StampVisited(SCBlock* block) { block->visitStamp = graph->visitStamp; }

void SCDominatorCommon::Compute(bool flag) {
    // Nothing but this computation edits the lists while it links.
    const auto count = static_cast<uint32_t>(capacity);
    lastChild = count > 0 ? static_cast<SCBlock**>(arena->AllocZeroed(count, sizeof(SCBlock*))) : nullptr;
    DominatorBase<SCBlock>::Compute(flag);
    lastChild = nullptr;
}

void SCDominatorCommon::AppendChild(SCBlock* parent, SCBlock* child, SCBlock* SCBlock::*first,
                                    SCBlock* SCBlock::*next) {
    // Outside a computation (no table) the list is walked.
    SCBlock** last =
        lastChild != nullptr && parent->id < static_cast<uint32_t>(capacity) ? &lastChild[parent->id] : nullptr;
    SCBlock** link = nullptr;
    if (last != nullptr && *last != nullptr) {
        link = &((*last)->*next);
    } else {
        // The first child this computation links: whatever the list held
        // before stays ahead of it.
        link = &(parent->*first);
        while (*link != nullptr) link = &((*link)->*next);
    }
    *link = child;
    child->*next = nullptr;
    if (last != nullptr) *last = child;
}

namespace {

SCBlock* EdgeAt(const ArenaVector<SCBlock*>& list, int32_t i) {
    return i < 0 || static_cast<uint32_t>(i) >= list.Size() ? nullptr : list.Data()[i];
}

const FuncRegion* FunctionOfRoot(const SCBlock* root) { return static_cast<const FuncRegion*>(root->region); }

} // namespace

void SCDominator::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (flag) return;
    block->idom = idomBlock;
    if (idomBlock != nullptr) AppendChild(idomBlock, block, &SCBlock::domFirstChild, &SCBlock::domNextSibling);
}

SCBlock* SCDominator::FirstRoot() const {
    FuncRegion* f = graph->FirstFunction();
    return f ? f->header : nullptr;
}

SCBlock* SCDominator::NextRoot(const SCBlock* root) const {
    FuncRegion* f = graph->NextFunction(FunctionOfRoot(root));
    return f ? f->header : nullptr;
}

uint32_t SCDominator::SuccessorCount(const SCBlock* block) const { return block->successors.Size(); }

uint32_t SCDominator::PredecessorCount(const SCBlock* block) const { return block->predecessors.Size(); }

SCBlock* SCDominator::Successor(const SCBlock* block, int32_t i) const { return EdgeAt(block->successors, i); }

SCBlock* SCDominator::Predecessor(const SCBlock* block, int32_t i) const { return EdgeAt(block->predecessors, i); }

void SCPostDominator::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (flag) return;
    block->ipdom = idomBlock;
    if (idomBlock != nullptr) AppendChild(idomBlock, block, &SCBlock::pdomFirstChild, &SCBlock::pdomNextSibling);
}

SCBlock* SCPostDominator::FirstRoot() const {
    FuncRegion* f = graph->FirstFunction();
    return f ? f->closing : nullptr;
}

SCBlock* SCPostDominator::NextRoot(const SCBlock* root) const {
    FuncRegion* f = graph->NextFunction(FunctionOfRoot(root));
    return f ? f->closing : nullptr;
}

uint32_t SCPostDominator::SuccessorCount(const SCBlock* block) const { return block->predecessors.Size(); }

uint32_t SCPostDominator::PredecessorCount(const SCBlock* block) const { return block->successors.Size(); }

SCBlock* SCPostDominator::Successor(const SCBlock* block, int32_t i) const { return EdgeAt(block->predecessors, i); }

SCBlock* SCPostDominator::Predecessor(const SCBlock* block, int32_t i) const { return EdgeAt(block->successors, i); }

void SCDominatorSeq::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (flag) return;
    block->altIdom = idomBlock;
    if (idomBlock != nullptr) AppendChild(idomBlock, block, &SCBlock::altDomFirstChild, &SCBlock::altDomNextSibling);
}

SCBlock* SCDominatorSeq::FirstRoot() const {
    FuncRegion* f = graph->FirstFunction();
    return f ? f->header : nullptr;
}

SCBlock* SCDominatorSeq::NextRoot(const SCBlock* root) const {
    FuncRegion* f = graph->NextFunction(FunctionOfRoot(root));
    return f ? f->header : nullptr;
}

uint32_t SCDominatorSeq::SuccessorCount(const SCBlock* block) const { return block->altSuccessors.Size(); }

uint32_t SCDominatorSeq::PredecessorCount(const SCBlock* block) const { return block->altPredecessors.Size(); }

SCBlock* SCDominatorSeq::Successor(const SCBlock* block, int32_t i) const { return EdgeAt(block->altSuccessors, i); }

SCBlock* SCDominatorSeq::Predecessor(const SCBlock* block, int32_t i) const {
    return EdgeAt(block->altPredecessors, i);
}

} // namespace sc
