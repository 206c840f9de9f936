#include "DominatorBase.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"

namespace sc {

template <typename Node> DominatorBase<Node>::DominatorBase(Arena* a, int32_t cap) : capacity(cap), arena(a) {
    const size_t n = static_cast<size_t>(cap) + 1;
    semi = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    label = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    parent = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    vertex = static_cast<Node**>(arena->AllocZeroed(n, sizeof(Node*)));
    postOrder = static_cast<Node**>(arena->AllocZeroed(n, sizeof(Node*)));
}

template <typename Node> void DominatorBase<Node>::NumberBlocksDFS() {
    const uint32_t stamp = NewVisitStamp();
    uint32_t next = 1;
    uint32_t postIndex = 1;
    Node** stack = static_cast<Node**>(arena->AllocZeroed(static_cast<size_t>(capacity) + 1, sizeof(Node*)));
    int32_t top = -1;
    for (Node* root = FirstRoot(); root != nullptr; root = NextRoot(root)) {
        SetNumber(root, next);
        parent[next] = 0;
        vertex[next] = root;
        semi[next] = next;
        label[next] = next;
        ++next;
        ++numbered;
        stack[++top] = root;
        while (top >= 0) {
            Node* current = stack[top];
            Node* s = NextUnvisitedSuccessor(current, stamp);
            if (s != nullptr && GetNumber(s) == kUnnumbered) {
                stack[++top] = s;
                SetNumber(s, next);
                parent[next] = GetNumber(current);
                vertex[next] = s;
                StampVisited(s);
                semi[next] = next;
                label[next] = next;
                ++next;
                ++numbered;
            } else if (s != nullptr) {
                // A root reached again from inside its own tree keeps its number.
                StampVisited(s);
            } else {
                postOrder[postIndex++] = stack[top--];
            }
        }
    }
}

// Path compression over the link forest, without recursion: the forest of
// a straight run of blocks is as deep as the run is long.
template <typename Node> void DominatorBase<Node>::Compress(uint32_t v) {
    if (compressStack == nullptr)
        compressStack = static_cast<uint32_t*>(arena->Alloc(sizeof(uint32_t) * (static_cast<size_t>(capacity) + 1)));
    uint32_t* stack = compressStack;
    int32_t top = -1;
    while (ancestor[ancestor[v]] != 0) {
        stack[++top] = v;
        v = ancestor[v];
    }
    while (top >= 0) {
        const uint32_t x = stack[top--];
        const uint32_t a = ancestor[x];
        if (semi[label[a]] < semi[label[x]]) label[x] = label[a];
        ancestor[x] = ancestor[a];
    }
}

// With balanced linking a tree's root keeps the label of its whole tree only
// up to its link: the answer is the lesser of the vertex's label and that of
// its root.
template <typename Node> uint32_t DominatorBase<Node>::Eval(uint32_t v) {
    if (ancestor[v] == 0) return label[v];
    Compress(v);
    const uint32_t up = label[ancestor[v]];
    return semi[up] >= semi[label[v]] ? label[v] : up;
}

// Links w below v, keeping the trees balanced by size so that evaluation
// stays near-linear in the edges (Lengauer and Tarjan's balanced linking).
template <typename Node> void DominatorBase<Node>::Link(uint32_t v, uint32_t w) {
    uint32_t s = w;
    while (semi[label[w]] < semi[label[child[s]]]) {
        if (size[s] + size[child[child[s]]] >= 2 * size[child[s]]) {
            ancestor[child[s]] = s;
            child[s] = child[child[s]];
        } else {
            size[child[s]] = size[s];
            ancestor[s] = child[s];
            s = child[s];
        }
    }
    label[s] = label[w];
    size[v] += size[w];
    if (size[v] < 2 * size[w]) {
        const uint32_t t = s;
        s = child[v];
        child[v] = t;
    }
    while (s != 0) {
        ancestor[s] = v;
        s = child[s];
    }
}

template <typename Node> void DominatorBase<Node>::Compute(bool flag) {
    const size_t n = static_cast<size_t>(capacity) + 1;
    idom = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    ancestor = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    child = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    size = static_cast<uint32_t*>(arena->AllocZeroed(n, sizeof(uint32_t)));
    buckets = static_cast<BucketNode**>(arena->AllocZeroed(n, sizeof(BucketNode*)));
    NumberBlocksDFS();
    // Entry 0 stands for "no vertex": size, label and semi stay 0.
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i) size[i] = 1;

    for (uint32_t i = static_cast<uint32_t>(numbered); i >= 2; --i) {
        Node* w = vertex[i];
        const uint32_t predCount = PredecessorCount(w);
        for (uint32_t j = 0; j < predCount; ++j) {
            Node* v = Predecessor(w, static_cast<int32_t>(j));
            if (v == nullptr) continue;
            const uint32_t k = GetNumber(v);
            if (k == kUnnumbered) continue;
            const uint32_t u = Eval(k);
            if (semi[u] < semi[i]) semi[i] = semi[u];
        }
        auto* node = static_cast<BucketNode*>(arena->Alloc(sizeof(BucketNode)));
        node->number = i;
        node->next = buckets[semi[i]];
        buckets[semi[i]] = node;
        // A later root of the forest hangs below nothing.
        if (parent[i] != 0) Link(parent[i], i);
        for (BucketNode* b = buckets[parent[i]]; b != nullptr; b = b->next) {
            const uint32_t v = b->number;
            const uint32_t u = Eval(v);
            idom[v] = semi[u] < semi[v] ? u : parent[i];
        }
        buckets[parent[i]] = nullptr;
    }
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i) {
        if (parent[i] == 0)
            idom[i] = 0;
        else if (idom[i] != semi[i])
            idom[i] = idom[idom[i]];
    }
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i)
        LinkIdom(i == 1 ? nullptr : vertex[idom[i]], vertex[i], flag);
}

template class DominatorBase<SCBlock>;

// --- SCBlock graphs -------------------------------------------------------------

// Every block ever made has an id below the count of made blocks, which
// bounds the blocks a walk can number without a walk of the list.
static int32_t CountGraphBlocks(SCCFG& graph) { return graph.blockCount; }

SCDominatorCommon::SCDominatorCommon(SCCFG& g)
    : DominatorBase<SCBlock>(&ir::PassArena(*g.compiler), CountGraphBlocks(g)),
      numberStore(&ir::PassArena(*g.compiler)) {
    graph = &g;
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

SCBlock* SCDominatorCommon::NextUnvisitedSuccessor(const SCBlock* block, uint32_t) const {
    const uint32_t count = SuccessorCount(block);
    for (uint32_t i = 0; i < count; ++i) {
        SCBlock* s = Successor(block, static_cast<int32_t>(i));
        if (s != nullptr && !IsVisited(s)) return s;
    }
    return nullptr;
}

namespace {

SCBlock* EdgeAt(const ArenaVector<SCBlock*>& list, int32_t i) {
    return i < 0 || static_cast<uint32_t>(i) >= list.Size() ? nullptr : list.Data()[i];
}

const FuncRegion* FunctionOfRoot(const SCBlock* root) { return static_cast<const FuncRegion*>(root->region); }

} // namespace

void SCDominator::LinkIdom(SCBlock* idomBlock, SCBlock* block, bool flag) {
    if (!flag) SCBlock::SetIdom(idomBlock, block);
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
    if (!flag) SCBlock::SetPostIdom(idomBlock, block);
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
    if (idomBlock == nullptr) return;
    SCBlock** link = &idomBlock->altDomFirstChild;
    while (*link != nullptr) link = &(*link)->altDomNextSibling;
    *link = block;
    block->altDomNextSibling = nullptr;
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
