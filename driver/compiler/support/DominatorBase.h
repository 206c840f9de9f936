#pragma once

#include "Arena.h"

#include <cstdint>
#include <cstring>

namespace sc {

// Lengauer-Tarjan dominators (path compression and balanced linking, near
// linear in the edges) over a graph that subclasses present through their edge and root operations. The
// result is handed block by block to LinkIdom, which writes it into the
// blocks; the object itself is scratch in the pass arena.
template <typename Node> class DominatorBase {
public:
    DominatorBase(Arena* arena, int32_t capacity);
    virtual ~DominatorBase() = default;

    virtual void Compute(bool flag);
    virtual void NumberBlocksDFS();
    virtual int32_t NumberedCount() const { return numbered; }
    virtual Node** PostOrderBlocks() = 0;
    virtual void Compress(uint32_t v);
    virtual uint32_t Eval(uint32_t v);
    void Link(uint32_t v, uint32_t w);
    virtual uint32_t GetNumber(const Node* block) const = 0;
    virtual void SetNumber(const Node* block, uint32_t number) = 0;
    virtual void LinkIdom(Node* idomBlock, Node* block, bool flag) = 0;
    virtual Node* FirstRoot() const = 0;
    virtual Node* NextRoot(const Node* root) const = 0;
    virtual uint32_t NewVisitStamp() = 0;
    virtual uint32_t CurrentVisitStamp() const = 0;
    virtual bool IsVisited(const Node* block) const = 0;
    virtual uint32_t SuccessorCount(const Node* block) const = 0;
    virtual uint32_t PredecessorCount(const Node* block) const = 0;
    virtual const char* NodeKindName() const = 0;
    virtual Node* Successor(const Node* block, int32_t i) const = 0;
    virtual Node* Predecessor(const Node* block, int32_t i) const = 0;

    static constexpr uint32_t kUnnumbered = 0x7FFFFFFF;

    // The working state, indexed by depth-first number (0 stands for "no
    // vertex"): plain 32-bit arrays carved from a few contiguous blocks, so
    // the evaluation and linking loops read a few bytes per vertex and never
    // touch a block.
    uint32_t* parent;
    uint32_t* semi;
    uint32_t* idom = nullptr;
    uint32_t* ancestor = nullptr;
    // The link forest's balance: tree sizes and the chain of children.
    uint32_t* child = nullptr;
    uint32_t* size = nullptr;
    // The vertices whose semi-dominator is a vertex, as a list per vertex:
    // its first member, and each member's next one (0 ends a list).
    uint32_t* bucketHead = nullptr;
    uint32_t* bucketNext = nullptr;
    Node** vertex;
    Node** postOrder;
    uint32_t* label;
    int32_t capacity;
    int32_t numbered = 0;
    Arena* arena;

protected:
    // Each numbered block's predecessors by number, read while the numbering
    // walk has the block at hand. A predecessor not numbered yet is entered
    // as kPendingEntry plus an index into `pending`, which keeps a handle of
    // the block; once the walk is done every such entry is replaced by the
    // number the block has by then (kUnnumbered for a block never reached).
    static constexpr uint32_t kPendingEntry = 0x80000000u;
    struct PendingPredecessor {
        uint32_t entry;
        uintptr_t handle;
    };
    // The handle of a block not numbered yet and the number it has by now.
    // A graph that keeps its numbers in a table by block id hands out the id,
    // so the lookup reads the table instead of the block again.
    virtual uintptr_t PendingHandle(const Node* block) const { return reinterpret_cast<uintptr_t>(block); }
    virtual uint32_t PendingNumber(uintptr_t handle) const { return GetNumber(reinterpret_cast<const Node*>(handle)); }
    uint32_t* predecessorEntries = nullptr;
    uint32_t* predecessorStart = nullptr;
    uint32_t predecessorCapacity = 0;
    PendingPredecessor* pending = nullptr;
    uint32_t pendingCount = 0;
    uint32_t pendingCapacity = 0;
    void RecordPredecessors(Node* block, uint32_t number);
    void ResolvePendingPredecessors();

    uint32_t* compressStack = nullptr;
    virtual void StampVisited(Node* block) = 0;
};

// Grows an arena array of `used` live entries to at least `needed`,
// doubling; the old storage stays behind in the arena.
template <typename T> T* GrowArenaArray(Arena* arena, T* data, uint32_t used, uint32_t needed, uint32_t& capacity) {
    if (needed <= capacity) return data;
    if (capacity == 0) capacity = 16;
    while (needed > capacity) capacity *= 2;
    auto* grown = static_cast<T*>(arena->Alloc(sizeof(T) * capacity));
    if (used != 0) std::memcpy(static_cast<void*>(grown), data, sizeof(T) * used);
    return grown;
}

template <typename Node> DominatorBase<Node>::DominatorBase(Arena* a, int32_t cap) : capacity(cap), arena(a) {
    const size_t n = static_cast<size_t>(cap) + 1;
    auto* numbers = static_cast<uint32_t*>(arena->AllocZeroed(3 * n, sizeof(uint32_t)));
    semi = numbers;
    label = numbers + n;
    parent = numbers + 2 * n;
    auto** blocks = static_cast<Node**>(arena->AllocZeroed(2 * n, sizeof(Node*)));
    vertex = blocks;
    postOrder = blocks + n;
}

template <typename Node> void DominatorBase<Node>::RecordPredecessors(Node* block, uint32_t number) {
    uint32_t used = predecessorStart[number];
    const uint32_t count = PredecessorCount(block);
    predecessorEntries = GrowArenaArray(arena, predecessorEntries, used, used + count, predecessorCapacity);
    for (uint32_t j = 0; j < count; ++j) {
        Node* v = Predecessor(block, static_cast<int32_t>(j));
        if (v == nullptr) continue;
        const uint32_t k = GetNumber(v);
        if (k == kUnnumbered) {
            pending = GrowArenaArray(arena, pending, pendingCount, pendingCount + 1, pendingCapacity);
            pending[pendingCount] = PendingPredecessor{used, PendingHandle(v)};
            predecessorEntries[used++] = kPendingEntry | pendingCount++;
        } else {
            predecessorEntries[used++] = k;
        }
    }
    predecessorStart[number + 1] = used;
}

template <typename Node> void DominatorBase<Node>::ResolvePendingPredecessors() {
    for (uint32_t p = 0; p < pendingCount; ++p) predecessorEntries[pending[p].entry] = PendingNumber(pending[p].handle);
    pendingCount = 0;
}

// Each block's successors are copied onto an edge stack when the walk first
// reaches it, and its frame keeps a cursor into them: a block deep in a long
// chain is not read again when the walk returns to it, and its list is not
// scanned from the start for every child. Visits only grow, so the first
// unvisited successor past the cursor is the first unvisited one of all.
template <typename Node> void DominatorBase<Node>::NumberBlocksDFS() {
    NewVisitStamp();
    uint32_t next = 1;
    uint32_t postIndex = 1;
    struct Frame {
        Node* block;
        uint32_t cursor;
        uint32_t end;
    };
    auto* stack = static_cast<Frame*>(arena->Alloc(sizeof(Frame) * (static_cast<size_t>(capacity) + 1)));
    uint32_t edgeCapacity = static_cast<uint32_t>(capacity) * 2 + 2;
    auto* edges = static_cast<Node**>(arena->Alloc(sizeof(Node*) * edgeCapacity));
    predecessorCapacity = static_cast<uint32_t>(capacity) * 2 + 2;
    predecessorEntries = static_cast<uint32_t*>(arena->Alloc(sizeof(uint32_t) * predecessorCapacity));
    predecessorStart = static_cast<uint32_t*>(arena->AllocZeroed(static_cast<size_t>(capacity) + 2, sizeof(uint32_t)));
    int32_t top = -1;
    auto enter = [&](Node* block) {
        const uint32_t begin = top < 0 ? 0 : stack[top].end;
        const uint32_t count = SuccessorCount(block);
        edges = GrowArenaArray(arena, edges, begin, begin + count, edgeCapacity);
        for (uint32_t i = 0; i < count; ++i) edges[begin + i] = Successor(block, static_cast<int32_t>(i));
        stack[++top] = Frame{block, begin, begin + count};
    };
    for (Node* root = FirstRoot(); root != nullptr; root = NextRoot(root)) {
        SetNumber(root, next);
        parent[next] = 0;
        vertex[next] = root;
        semi[next] = next;
        label[next] = next;
        ++next;
        ++numbered;
        RecordPredecessors(root, next - 1);
        enter(root);
        while (top >= 0) {
            Frame& frame = stack[top];
            Node* s = nullptr;
            while (frame.cursor < frame.end) {
                Node* candidate = edges[frame.cursor++];
                if (candidate != nullptr && !IsVisited(candidate)) {
                    s = candidate;
                    break;
                }
            }
            if (s != nullptr && GetNumber(s) == kUnnumbered) {
                const uint32_t from = GetNumber(frame.block);
                SetNumber(s, next);
                parent[next] = from;
                vertex[next] = s;
                StampVisited(s);
                semi[next] = next;
                label[next] = next;
                ++next;
                ++numbered;
                RecordPredecessors(s, next - 1);
                enter(s);
            } else if (s != nullptr) {
                // A root reached again from inside its own tree keeps its number.
                StampVisited(s);
            } else {
                postOrder[postIndex++] = stack[top--].block;
            }
        }
    }
    ResolvePendingPredecessors();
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
    auto* state = static_cast<uint32_t*>(arena->AllocZeroed(6 * n, sizeof(uint32_t)));
    idom = state;
    ancestor = state + n;
    child = state + 2 * n;
    size = state + 3 * n;
    bucketHead = state + 4 * n;
    bucketNext = state + 5 * n;
    NumberBlocksDFS();
    // Entry 0 stands for "no vertex": size, label and semi stay 0.
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i) size[i] = 1;

    for (uint32_t i = static_cast<uint32_t>(numbered); i >= 2; --i) {
        for (uint32_t j = predecessorStart[i]; j < predecessorStart[i + 1]; ++j) {
            const uint32_t k = predecessorEntries[j];
            if (k == kUnnumbered) continue;
            const uint32_t u = Eval(k);
            if (semi[u] < semi[i]) semi[i] = semi[u];
        }
        bucketNext[i] = bucketHead[semi[i]];
        bucketHead[semi[i]] = i;
        // A later root of the forest hangs below nothing.
        if (parent[i] != 0) Link(parent[i], i);
        for (uint32_t v = bucketHead[parent[i]]; v != 0; v = bucketNext[v]) {
            const uint32_t u = Eval(v);
            idom[v] = semi[u] < semi[v] ? u : parent[i];
        }
        bucketHead[parent[i]] = 0;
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

} // namespace sc
