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
    // Hands every numbered block its immediate dominator through LinkIdom,
    // in number order.
    virtual void LinkTree(bool flag);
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
    // Numbers stay below kUnnumbered, so the top bit of an immediate
    // dominator entry is free while the steps run: it marks an entry that
    // names the vertex whose dominator it takes.
    static constexpr uint32_t kDeferredIdom = 0x80000000u;
    // An empty slot of an edge list mirrored by block id.
    static constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

    // NumberBlocksDFS's walk over edge lists mirrored in arrays by block id:
    // the same roots, edges, order and marks, so every block gets the
    // number and post-order place the walk over the blocks' lists gives it,
    // but no block is read. `edgesOf(id, begin, end)` gives a block's stretch
    // of target ids, `nextRoot()` the id of the next root (kNoTarget ends),
    // `number` (0 for none, one per id) takes the numbers, and `idOfNumber`
    // (if given, one entry per number past 0) the id of each number.
    template <typename EdgesOf, typename Roots>
    void NumberOverIndex(Node* const* blockById, int32_t* number, EdgesOf edgesOf, Roots nextRoot,
                         uint32_t* idOfNumber = nullptr);

    // A root whose turn came after an earlier root's walk had numbered it
    // (another function's blocks reach its entry, or it is listed twice).
    // Its tree would number it a second time and overrun the tables sized
    // to one number per block, so the numbering stops there and nothing is
    // linked; the caller reports the graph.
    const Node* renumberedRoot = nullptr;

    // The working state, indexed by depth-first number (0 stands for "no
    // vertex"): plain 32-bit arrays carved from one allocation made with the
    // object, so the evaluation and linking loops read a few bytes per vertex
    // and never touch a block. Nothing is cleared: the numbering walk writes
    // every entry a vertex's later steps read when it numbers the vertex
    // (OpenVertex), and the constructor writes entry 0.
    uint32_t* parent;
    uint32_t* idom = nullptr;
    // What the evaluation and linking steps read of a vertex together, in
    // one record: its semi-dominator, its label and link in the forest, and
    // the forest's balance (tree size and the chain of children). A graph
    // past the cache then costs those steps one line per vertex they visit,
    // not one per field.
    struct ForestEntry {
        uint32_t semi;
        uint32_t label;
        uint32_t ancestor;
        uint32_t child;
        uint32_t size;
    };
    ForestEntry* forest = nullptr;
    // Once Compute has the immediate dominators the tables of its steps are
    // dead: the buckets (all empty again, so every numbered head reads 0),
    // their chain links, the predecessor heads, the compression stack and
    // the forest, whose storage is `forestWords` plain words from the start,
    // kForestWords for each of capacity + 2 vertices. A caller's per-number
    // tables built after the steps take them instead of memory of their own.
    static constexpr size_t kForestWords = 5;
    uint32_t* forestWords = nullptr;
    // The vertices whose semi-dominator is a vertex, as a list per vertex:
    // its first member, and each member's next one (0 ends a list).
    uint32_t* bucketHead = nullptr;
    uint32_t* bucketNext = nullptr;
    Node** vertex;
    // Blocks in the order the numbering walk leaves them; a subclass whose
    // callers ask no post order sets it to null, and the walks keep none.
    Node** postOrder;
    uint32_t* label;
    int32_t capacity;
    int32_t numbered = 0;
    Arena* arena;

protected:
    // Each numbered block's predecessors by number, gathered from the edges
    // the numbering walk follows (an edge u -> v is a predecessor u of v), so
    // no block's predecessor list is read: per block the first entry, per
    // entry the predecessor's number and the next entry (0 ends a list),
    // side by side, as the semi-dominator step reads them together.
    // Blocks no root reaches are no one's predecessors, as the semi-dominator
    // step would skip them anyway.
    struct PredecessorEntry {
        uint32_t from;
        uint32_t next;
    };
    uint32_t* predecessorHead = nullptr;
    PredecessorEntry* predecessors = nullptr;
    uint32_t predecessorCount = 0;
    uint32_t predecessorCapacity = 0;
    void RecordEdge(uint32_t from, uint32_t to);
    void AllocatePredecessors(uint32_t capacity);

    uint32_t* compressStack = nullptr;
    // Set before Compute by a subclass that wants each number's depth in its
    // tree (0 at a root): the pass that settles the immediate dominators
    // writes them there, in increasing number, where each dominator's depth
    // is already known. The compression stack, dead by then, may take it.
    int32_t* depthByNumber = nullptr;
    virtual void StampVisited(Node* block) = 0;
    // Numbers `block` `v` below the vertex numbered `parentNumber` (0 for a
    // root): every per-number entry the dominator steps read of `v` before
    // they write it is written here.
    void OpenVertex(uint32_t v, uint32_t parentNumber, Node* block);
    // Cleared by a subclass that reads each number's block through its own
    // index (the walk over it writes `idOfNumber`): that walk then leaves
    // the vertex table unwritten, a read of the index and a write of eight
    // bytes a block spared, and the subclass fills it before anything
    // that reads it.
    bool keepsVertices = true;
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
    // One more entry than vertices for entry 0, and one more again for the
    // predecessor heads, which the walks index up to the capacity plus one.
    const size_t n = static_cast<size_t>(cap) + 2;
    constexpr size_t kArrays = 6;
    static_assert(sizeof(ForestEntry) == kForestWords * sizeof(uint32_t), "the forest is plain words");
    auto* numbers = static_cast<uint32_t*>(arena->Alloc((kArrays + kForestWords) * n * sizeof(uint32_t)));
    uint32_t** arrays[kArrays] = {&parent, &idom, &bucketHead, &bucketNext, &predecessorHead, &compressStack};
    for (size_t k = 0; k < kArrays; ++k) {
        *arrays[k] = numbers + k * n;
        // "No vertex": no link and an empty bucket, which the linking
        // steps read.
        (*arrays[k])[0] = 0;
    }
    forestWords = numbers + kArrays * n;
    forest = reinterpret_cast<ForestEntry*>(forestWords);
    // "No vertex": no semi-dominator, label, size, link or child, which
    // the balancing and linking steps read.
    forest[0] = ForestEntry{0, 0, 0, 0, 0};
    auto** blocks = static_cast<Node**>(arena->Alloc(2 * n * sizeof(Node*)));
    vertex = blocks;
    postOrder = blocks + n;
    vertex[0] = nullptr;
    postOrder[0] = nullptr;
}

template <typename Node> void DominatorBase<Node>::OpenVertex(uint32_t v, uint32_t parentNumber, Node* block) {
    parent[v] = parentNumber;
    if (keepsVertices) vertex[v] = block;
    // Unlinked, a tree of one, an empty bucket, no predecessor yet: the
    // vertex's first edge is recorded after it is opened.
    forest[v] = ForestEntry{v, v, 0, 0, 1};
    bucketHead[v] = 0;
    predecessorHead[v] = 0;
}

template <typename Node> void DominatorBase<Node>::RecordEdge(uint32_t from, uint32_t to) {
    if (to == kUnnumbered) return;
    const uint32_t e = ++predecessorCount;
    if (e >= predecessorCapacity) predecessors = GrowArenaArray(arena, predecessors, e, e + 1, predecessorCapacity);
    predecessors[e] = PredecessorEntry{from, predecessorHead[to]};
    predecessorHead[to] = e;
}

template <typename Node> void DominatorBase<Node>::AllocatePredecessors(uint32_t count) {
    predecessorCapacity = count;
    predecessors = static_cast<PredecessorEntry*>(arena->Alloc(sizeof(PredecessorEntry) * count));
    predecessorCount = 0;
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
    // The number of each frame's block, so recording an edge reads no block.
    auto* frameNumber = static_cast<uint32_t*>(arena->Alloc(sizeof(uint32_t) * (static_cast<size_t>(capacity) + 1)));
    uint32_t edgeCapacity = static_cast<uint32_t>(capacity) * 2 + 2;
    auto* edges = static_cast<Node**>(arena->Alloc(sizeof(Node*) * edgeCapacity));
    AllocatePredecessors(static_cast<uint32_t>(capacity) * 2 + 2);
    int32_t top = -1;
    auto enter = [&](Node* block) {
        const uint32_t begin = top < 0 ? 0 : stack[top].end;
        const uint32_t count = SuccessorCount(block);
        edges = GrowArenaArray(arena, edges, begin, begin + count, edgeCapacity);
        for (uint32_t i = 0; i < count; ++i) edges[begin + i] = Successor(block, static_cast<int32_t>(i));
        stack[++top] = Frame{block, begin, begin + count};
    };
    for (Node* root = FirstRoot(); root != nullptr; root = NextRoot(root)) {
        if (GetNumber(root) != kUnnumbered) {
            renumberedRoot = root;
            return;
        }
        SetNumber(root, next);
        OpenVertex(next, 0, root);
        ++next;
        ++numbered;
        enter(root);
        frameNumber[top] = next - 1;
        while (top >= 0) {
            Frame& frame = stack[top];
            const uint32_t from = frameNumber[top];
            Node* s = nullptr;
            while (frame.cursor < frame.end) {
                Node* candidate = edges[frame.cursor++];
                if (candidate == nullptr) continue;
                if (!IsVisited(candidate)) {
                    s = candidate;
                    break;
                }
                RecordEdge(from, GetNumber(candidate));
            }
            if (s != nullptr && GetNumber(s) == kUnnumbered) {
                SetNumber(s, next);
                OpenVertex(next, from, s);
                StampVisited(s);
                RecordEdge(from, next);
                ++next;
                ++numbered;
                enter(s);
                frameNumber[top] = next - 1;
            } else if (s != nullptr) {
                // A root reached again from inside its own tree keeps its number.
                StampVisited(s);
                RecordEdge(from, GetNumber(s));
            } else {
                if (postOrder != nullptr) postOrder[postIndex++] = stack[top].block;
                --top;
            }
        }
    }
}

template <typename Node>
template <typename EdgesOf, typename Roots>
void DominatorBase<Node>::NumberOverIndex(Node* const* blockById, int32_t* number, EdgesOf edgesOf, Roots nextRoot,
                                          uint32_t* idOfNumber) {
    const auto n = static_cast<size_t>(capacity);
    // Sixteen bytes a frame, as a straight run of blocks stacks one frame a
    // block: the edges not yet taken and the vertex, whose block the vertex
    // table holds, or without it the block of the vertex's id.
    struct Frame {
        const uint32_t* cursor;
        uint32_t remaining;
        uint32_t number;
    };
    static_assert(sizeof(Frame) == 16, "four frames a cache line");
    // Without the ids of the numbers only the vertex table names the blocks.
    if (idOfNumber == nullptr) keepsVertices = true;
    auto* stack = static_cast<Frame*>(arena->Alloc(sizeof(Frame) * (n + 1)));
    AllocatePredecessors(static_cast<uint32_t>(n) * 2 + 2);
    uint32_t next = 1;
    uint32_t postIndex = 1;
    int32_t top = -1;
    auto enter = [&](uint32_t id, uint32_t parentNumber) {
        number[id] = static_cast<int32_t>(next);
        if (idOfNumber != nullptr) idOfNumber[next] = id;
        OpenVertex(next, parentNumber, keepsVertices ? blockById[id] : nullptr);
        const uint32_t* begin = nullptr;
        const uint32_t* end = nullptr;
        edgesOf(id, begin, end);
        stack[++top] = Frame{begin, static_cast<uint32_t>(end - begin), next};
        ++next;
        ++numbered;
    };
    auto numberOf = [&](uint32_t id) { return number[id] == 0 ? kUnnumbered : static_cast<uint32_t>(number[id]); };
    for (uint32_t root = nextRoot(); root != kNoTarget; root = nextRoot()) {
        if (number[root] != 0) {
            renumberedRoot = blockById[root];
            return;
        }
        enter(root, 0);
        while (top >= 0) {
            Frame& frame = stack[top];
            const uint32_t from = frame.number;
            uint32_t s = kNoTarget;
            // A numbered block is one the walk has seen: a root reached again
            // from inside its own tree keeps its number, and its edge is
            // recorded as any other edge to a numbered block.
            while (frame.remaining != 0) {
                --frame.remaining;
                const uint32_t candidate = *frame.cursor++;
                if (candidate == kNoTarget) continue;
                if (number[candidate] == 0) {
                    s = candidate;
                    break;
                }
                RecordEdge(from, numberOf(candidate));
            }
            if (s != kNoTarget) {
                // The block's first edge, recorded once it is opened.
                const uint32_t v = next;
                enter(s, from);
                RecordEdge(from, v);
            } else {
                if (postOrder != nullptr)
                    postOrder[postIndex++] =
                        keepsVertices ? vertex[stack[top].number] : blockById[idOfNumber[stack[top].number]];
                --top;
            }
        }
    }
}

// Path compression over the link forest, without recursion: the forest of
// a straight run of blocks is as deep as the run is long.
template <typename Node> void DominatorBase<Node>::Compress(uint32_t v) {
    uint32_t* stack = compressStack;
    ForestEntry* f = forest;
    int32_t top = -1;
    while (f[f[v].ancestor].ancestor != 0) {
        stack[++top] = v;
        v = f[v].ancestor;
    }
    while (top >= 0) {
        ForestEntry& x = f[stack[top--]];
        const ForestEntry& a = f[x.ancestor];
        if (f[a.label].semi < f[x.label].semi) x.label = a.label;
        x.ancestor = a.ancestor;
    }
}

// With balanced linking a tree's root keeps the label of its whole tree only
// up to its link: the answer is the lesser of the vertex's label and that of
// its root.
template <typename Node> uint32_t DominatorBase<Node>::Eval(uint32_t v) {
    const ForestEntry* f = forest;
    if (f[v].ancestor == 0) return f[v].label;
    Compress(v);
    const uint32_t up = f[f[v].ancestor].label;
    return f[up].semi >= f[f[v].label].semi ? f[v].label : up;
}

// Links w below v, keeping the trees balanced by size so that evaluation
// stays near-linear in the edges (Lengauer and Tarjan's balanced linking).
template <typename Node> void DominatorBase<Node>::Link(uint32_t v, uint32_t w) {
    ForestEntry* f = forest;
    uint32_t s = w;
    const uint32_t wSemi = f[f[w].label].semi;
    while (wSemi < f[f[f[s].child].label].semi) {
        ForestEntry& c = f[f[s].child];
        if (f[s].size + f[c.child].size >= 2 * c.size) {
            c.ancestor = s;
            f[s].child = c.child;
        } else {
            c.size = f[s].size;
            f[s].ancestor = f[s].child;
            s = f[s].child;
        }
    }
    f[s].label = f[w].label;
    f[v].size += f[w].size;
    if (f[v].size < 2 * f[w].size) {
        const uint32_t t = s;
        s = f[v].child;
        f[v].child = t;
    }
    while (s != 0) {
        f[s].ancestor = v;
        s = f[s].child;
    }
}

// Every vertex from 2 up gets its immediate dominator in the bucket step:
// it enters the bucket of its semi-dominator s, a proper ancestor, at its own
// turn, and that bucket is emptied at the turn of s's child on the tree path
// to it, which is the same turn or a later one (turns run downwards). So
// every bucket is empty at the end, and the final pass reads only written
// entries; roots take 0 at their turn. The bucket step gives either the
// semi-dominator, final at once, or a vertex whose dominator the vertex
// shares, marked kDeferredIdom for the final pass.
template <typename Node> void DominatorBase<Node>::Compute(bool flag) {
    NumberBlocksDFS();
    if (renumberedRoot != nullptr) return;
    for (uint32_t i = static_cast<uint32_t>(numbered); i >= 2; --i) {
        // A later root of the forest hangs below nothing, and its bucket was
        // emptied at its children's turns: its own turn has nothing to do
        // (its semi-dominator is itself, as only its own tree and later ones
        // reach it).
        if (parent[i] == 0) {
            idom[i] = 0;
            continue;
        }
        uint32_t semi = forest[i].semi;
        for (uint32_t e = predecessorHead[i]; e != 0; e = predecessors[e].next) {
            const uint32_t k = predecessors[e].from;
            if (k == kUnnumbered) continue;
            const uint32_t u = Eval(k);
            if (forest[u].semi < semi) semi = forest[u].semi;
        }
        forest[i].semi = semi;
        bucketNext[i] = bucketHead[semi];
        bucketHead[semi] = i;
        Link(parent[i], i);
        for (uint32_t v = bucketHead[parent[i]]; v != 0; v = bucketNext[v]) {
            const uint32_t u = Eval(v);
            idom[v] = forest[u].semi < forest[v].semi ? (u | kDeferredIdom) : parent[i];
        }
        bucketHead[parent[i]] = 0;
    }
    idom[1] = 0;
    // A deferred vertex takes the dominator of its u, a proper ancestor,
    // so a smaller number whose entry is final by its turn. The marks spare
    // this pass a read of the forest for the semi-dominators.
    const auto n = static_cast<uint32_t>(numbered);
    if (depthByNumber == nullptr) {
        for (uint32_t i = 2; i <= n; ++i)
            if ((idom[i] & kDeferredIdom) != 0) idom[i] = idom[idom[i] & ~kDeferredIdom];
    } else {
        int32_t* depth = depthByNumber;
        depth[1] = 0;
        for (uint32_t i = 2; i <= n; ++i) {
            if ((idom[i] & kDeferredIdom) != 0) idom[i] = idom[idom[i] & ~kDeferredIdom];
            depth[i] = idom[i] == 0 ? 0 : depth[idom[i]] + 1;
        }
    }
    LinkTree(flag);
}

template <typename Node> void DominatorBase<Node>::LinkTree(bool flag) {
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i)
        LinkIdom(i == 1 ? nullptr : vertex[idom[i]], vertex[i], flag);
}

} // namespace sc
