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

SCDominatorCommon::SCDominatorCommon(SCCFG& g, bool keepPostOrder)
    : DominatorBase<SCBlock>(&ir::PassArena(*g.compiler), CountGraphBlocks(g)),
      numberStore(&ir::PassArena(*g.compiler)) {
    graph = &g;
    if (!keepPostOrder) postOrder = nullptr;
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
    DominatorBase<SCBlock>::Compute(flag);
    // The blocks keep the links they had; the compile ends with an internal
    // error naming the entry instead of running on a half-made tree.
    if (renumberedRoot != nullptr)
        graph->compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(renumberedRoot->id));
}

// The walk of DominatorBase::NumberBlocksDFS over the block index: the
// same roots, the same edges in the same order and the same marks, so every
// block gets the number and the post-order place the walk over the lists
// gives it. An index with an edge to an unlisted block, or a graph
// that grew since this computation was sized, takes the walk over the lists.
void SCDominatorCommon::NumberBlocksDFS() {
    const SCBlockIndex& index = graph->BlockIndex();
    const auto n = static_cast<uint32_t>(capacity);
    bool dense = index.Complete() && index.IdCount() == n;
    for (SCBlock* root = FirstRoot(); dense && root != nullptr; root = NextRoot(root))
        dense = root->id < n && index.BlockById(root->id) == root;
    if (!dense) {
        DominatorBase<SCBlock>::NumberBlocksDFS();
        return;
    }
    const SCBlockIndex::EdgeList list = WalkedEdges();
    idOfNumber = static_cast<uint32_t*>(arena->Alloc(sizeof(uint32_t) * (n + 1)));
    idOfNumber[0] = kNoTarget;
    // The links name each number's block through the index (LinkTree), so
    // the walk writes no vertex table; LinkTree fills it where it falls
    // back on the steps that read it.
    keepsVertices = false;
    SCBlock* root = nullptr;
    auto nextRoot = [&] {
        root = root == nullptr ? FirstRoot() : NextRoot(root);
        return root == nullptr ? kNoTarget : root->id;
    };
    NumberOverIndex(
        index.Blocks(), numberStore.Data(),
        [&](uint32_t id, const uint32_t*& begin, const uint32_t*& end) {
            begin = index.Edges(list, id);
            end = begin + index.EdgeCount(list, id);
        },
        nextRoot, idOfNumber);
}

SCBlockTreeLinks::Links* SCDominatorCommon::TreeLinks() const { return graph->treeLinks.Data(LinkedTree()); }

void SCDominatorCommon::ClearLinks(const SCBlockIndex& index) {
    SCBlockTreeLinks::Links* links = TreeLinks();
    for (uint32_t id = 0; id < index.IdCount(); ++id)
        if (index.BlockById(id) != nullptr) links[id] = {nullptr, nullptr, nullptr};
}

void SCDominatorCommon::LinkTree(bool flag) {
    const SCBlockIndex& index = graph->BlockIndex();
    // Each tree's LinkIdom does nothing with the flag set.
    if (flag) {
        if (clearsLinks) ClearLinks(index);
        return;
    }
    const auto n = static_cast<uint32_t>(capacity);
    const auto count = static_cast<uint32_t>(numbered);
    // No block is made while the tree links, so the array stays put.
    SCBlockTreeLinks::Links* links = TreeLinks();
    const int32_t* number = numberStore.Data();
    bool dense = index.Complete() && index.IdCount() == n;
    uint32_t matched = 0;
    // The ids of the numbers, for the links' ids: from the numbering walk
    // over this index, which opened every listed block it reached once,
    // under its own id; else gathered here, in the compression stack, free
    // once the immediate dominators are known.
    uint32_t* ids = idOfNumber;
    if (dense && ids != nullptr && clearsLinks) {
        matched = count;
    } else {
        FillVertices(index);
        ids = compressStack;
        ids[0] = kNoTarget;
        for (uint32_t id = 0; dense && id < n; ++id) {
            SCBlock* b = index.BlockById(id);
            const auto i = b == nullptr ? 0u : static_cast<uint32_t>(number[id]);
            if (i == 0 || vertex[i] != b) continue;
            ++matched;
            ids[i] = id;
            if (!clearsLinks) dense = links[id].first == nullptr;
        }
    }
    if (!dense || matched != count) {
        FillVertices(index);
        if (clearsLinks) ClearLinks(index);
        // Nothing but this computation edits the lists while it links.
        if (n > 0) lastChild = static_cast<SCBlock**>(arena->AllocZeroed(n, sizeof(SCBlock*)));
        DominatorBase<SCBlock>::LinkTree(flag);
        lastChild = nullptr;
        return;
    }
    // Children by number in number order, as the LinkIdom calls append
    // them: prepended from the last number down. The buckets are all empty
    // once the immediate dominators are known (DominatorBase::Compute), so
    // their heads serve as the child lists' heads with no clearing, and
    // their chain links, which nothing reads any more, as the siblings.
    uint32_t* head = bucketHead;
    uint32_t* sibling = bucketNext;
    sibling[1] = 0;
    for (uint32_t i = count; i >= 2; --i) {
        const uint32_t p = idom[i];
        sibling[i] = p == 0 ? 0 : head[p];
        if (p != 0) head[p] = i;
    }
    SCBlockTreeLinks::LinkIds* linkIds = graph->treeLinks.IdData(LinkedTree());
    // Entry 0 of the numbers is "no vertex": its id plus one is 0. A
    // number's block is the index's block of its id, the one the walk or
    // the gathering above opened under it.
    const auto idPlusOne = [ids](uint32_t i) { return ids[i] + 1; };
    SCBlock* const* blocks = index.Blocks();
    const auto blockOf = [ids, blocks](uint32_t i) { return i == 0 ? nullptr : blocks[ids[i]]; };
    for (uint32_t id = 0; id < n; ++id) {
        SCBlock* b = index.BlockById(id);
        if (b == nullptr) continue;
        const auto i = static_cast<uint32_t>(number[id]);
        SCBlockTreeLinks::Links& l = links[id];
        if (i == 0 || ids[i] != id) {
            if (clearsLinks) l = {nullptr, nullptr, nullptr};
            continue;
        }
        const uint32_t p = i == 1 ? 0 : idom[i];
        l.up = blockOf(p);
        linkIds[id].up = idPlusOne(p);
        if (head[i] != 0 || clearsLinks) {
            l.first = blockOf(head[i]);
            linkIds[id].first = idPlusOne(head[i]);
        }
        if (p != 0 || clearsLinks) {
            l.next = blockOf(sibling[i]);
            linkIds[id].next = idPlusOne(sibling[i]);
        }
    }
}

void SCDominatorCommon::FillVertices(const SCBlockIndex& index) {
    if (keepsVertices) return;
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i) vertex[i] = index.BlockById(idOfNumber[i]);
    keepsVertices = true;
}

void SCDominatorCommon::LinkBelow(SCBlock* idomBlock, SCBlock* block) {
    SCBlockTreeLinks::Links* links = TreeLinks();
    links[block->id].up = idomBlock;
    if (idomBlock == nullptr) return;
    // Outside a computation (no table) the list is walked.
    SCBlock** last =
        lastChild != nullptr && idomBlock->id < static_cast<uint32_t>(capacity) ? &lastChild[idomBlock->id] : nullptr;
    SCBlock** link = nullptr;
    if (last != nullptr && *last != nullptr) {
        link = &links[(*last)->id].next;
    } else {
        // The first child this computation links: whatever the list held
        // before stays ahead of it.
        link = &links[idomBlock->id].first;
        while (*link != nullptr) link = &links[(*link)->id].next;
    }
    *link = block;
    links[block->id].next = nullptr;
    if (last != nullptr) *last = block;
}

namespace {

SCBlock* EdgeAt(const SCEdgeList& list, int32_t i) {
    return i < 0 || static_cast<uint32_t>(i) >= list.Size() ? nullptr : list.Data()[i];
}

const FuncRegion* FunctionOfRoot(const SCBlock* root) { return static_cast<const FuncRegion*>(root->region); }

} // namespace

SCBlockTreeLinks::Tree SCDominator::LinkedTree() const { return SCBlockTreeLinks::kDominators; }

void SCDominator::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (!flag) LinkBelow(idomBlock, block);
}

SCBlock* SCDominator::RootAfter(const SCCFG& graph, const SCBlock* root) {
    FuncRegion* f = root == nullptr ? graph.FirstFunction() : graph.NextFunction(FunctionOfRoot(root));
    return f ? f->header : nullptr;
}

SCBlock* SCDominator::FirstRoot() const { return RootAfter(*graph, nullptr); }

SCBlock* SCDominator::NextRoot(const SCBlock* root) const { return RootAfter(*graph, root); }

uint32_t SCDominator::SuccessorCount(const SCBlock* block) const { return block->successors.Size(); }

uint32_t SCDominator::PredecessorCount(const SCBlock* block) const { return block->predecessors.Size(); }

SCBlock* SCDominator::Successor(const SCBlock* block, int32_t i) const { return EdgeAt(block->successors, i); }

SCBlock* SCDominator::Predecessor(const SCBlock* block, int32_t i) const { return EdgeAt(block->predecessors, i); }

SCBlockTreeLinks::Tree SCPostDominator::LinkedTree() const { return SCBlockTreeLinks::kPostDominators; }

void SCPostDominator::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (!flag) LinkBelow(idomBlock, block);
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

SCBlockTreeLinks::Tree SCDominatorSeq::LinkedTree() const { return SCBlockTreeLinks::kAltDominators; }

void SCDominatorSeq::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (!flag) LinkBelow(idomBlock, block);
}

// The alternate edges start where the successor lists do: at each
// function's entry.
SCBlock* SCDominatorSeq::FirstRoot() const { return SCDominator::RootAfter(*graph, nullptr); }

SCBlock* SCDominatorSeq::NextRoot(const SCBlock* root) const { return SCDominator::RootAfter(*graph, root); }

uint32_t SCDominatorSeq::SuccessorCount(const SCBlock* block) const { return block->altSuccessors.Size(); }

uint32_t SCDominatorSeq::PredecessorCount(const SCBlock* block) const { return block->altPredecessors.Size(); }

SCBlock* SCDominatorSeq::Successor(const SCBlock* block, int32_t i) const { return EdgeAt(block->altSuccessors, i); }

SCBlock* SCDominatorSeq::Predecessor(const SCBlock* block, int32_t i) const {
    return EdgeAt(block->altPredecessors, i);
}

} // namespace sc
