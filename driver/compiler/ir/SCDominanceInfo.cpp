#include "SCDominanceInfo.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockIndex.h"
#include "SCCFG.h"

#include <cstring>

namespace sc {

SCDominanceInfo::SCDominanceInfo(Arena* a, SCCFG* g, bool post) : arena(a), graph(g), postDominators(post ? 1 : 0) {}

namespace {

template <typename T> ArenaVector<T>* Fresh(Arena* arena) { return ir::NewInArena<ArenaVector<T>>(*arena, arena); }

template <typename T> void ResetOrCreate(ArenaVector<T>*& v, Arena* arena) {
    if (v == nullptr)
        v = Fresh<T>(arena);
    else
        v->Clear();
}

// Sizes a vector indexed by block id to `count` zeroed entries and answers its storage.
template <typename T> T* ZeroedById(ArenaVector<T>& v, uint32_t count) {
    if (count == 0) return v.Data();
    v[count - 1] = T{};
    std::memset(static_cast<void*>(v.Data()), 0, sizeof(T) * count);
    return v.Data();
}

// The tree's links as block ids (plus one, zero for none), copied out of
// each block once when the walk first reaches it, so that the walk itself
// reads small dense arrays instead of the blocks.
struct TreeLinks {
    uint32_t firstChild;
    uint32_t nextSibling;
    uint32_t up;
    uint32_t state;
};

constexpr uint32_t kCaptured = 1;
constexpr uint32_t kVisited = 2;

} // namespace

void SCDominanceInfo::Build() {
    ResetOrCreate(preorder, arena);
    ResetOrCreate(subtreeSize, arena);
    ResetOrCreate(tour, arena);
    ResetOrCreate(tourDepth, arena);
    ResetOrCreate(firstPosition, arena);
    depth = Fresh<int32_t>(arena);

    preorderCounter = 0;
    const bool post = postDominators != 0;
    // Every block ever made has an id below the count of made blocks.
    const auto count = static_cast<uint32_t>(graph->blockCount);
    int32_t* pre = ZeroedById(*preorder, count);
    int32_t* sub = ZeroedById(*subtreeSize, count);
    int32_t* first = ZeroedById(*firstPosition, count);
    int32_t* dep = ZeroedById(*depth, count);
    if (count > 0) {
        // The tour of a tree of k blocks has 2k - 1 entries.
        (*tour)[2 * count] = nullptr;
        (*tourDepth)[2 * count] = 0;
        tour->Clear();
        tourDepth->Clear();
    }
    auto* links = static_cast<TreeLinks*>(arena->AllocZeroed(count, sizeof(TreeLinks)));
    auto** blockOf = static_cast<SCBlock**>(arena->AllocZeroed(count, sizeof(SCBlock*)));
    ArenaVector<uint32_t>& stack = *Fresh<uint32_t>(arena);

    auto idOf = [&blockOf](SCBlock* b) -> uint32_t {
        if (b == nullptr) return 0;
        blockOf[b->id] = b;
        return b->id + 1;
    };
    auto capture = [&](uint32_t id) {
        TreeLinks& l = links[id];
        if ((l.state & kCaptured) != 0) return;
        SCBlock* b = blockOf[id];
        l.firstChild = idOf(post ? b->pdomFirstChild : b->domFirstChild);
        l.nextSibling = idOf(post ? b->pdomNextSibling : b->domNextSibling);
        l.state |= kCaptured;
    };
    // The listed blocks' links are copied in id order, the order the blocks
    // were made in, before the walk follows the tree in an order of its own;
    // a tree block off the list is captured when the walk meets it.
    const SCBlockIndex& index = graph->BlockIndex();
    for (uint32_t id = 0; id < index.IdCount() && id < count; ++id) {
        SCBlock* b = index.BlockById(id);
        if (b == nullptr) continue;
        blockOf[id] = b;
        capture(id);
    }
    auto record = [&](uint32_t id) {
        tour->PushBack(blockOf[id]);
        tourDepth->PushBack(dep[id]);
    };

    for (FuncRegion* f = graph->FirstFunction(); f != nullptr; f = graph->NextFunction(f)) {
        SCBlock* root = post ? f->closing : f->header;
        if (root == nullptr) continue;
        const uint32_t rootId = idOf(root) - 1;
        capture(rootId);
        stack.PushBack(rootId);
        while (stack.Size() > 0) {
            const uint32_t node = stack.Back();
            TreeLinks& l = links[node];
            record(node);
            if ((l.state & kVisited) == 0) {
                first[node] = static_cast<int32_t>(tour->Size()) - 1;
                l.state |= kVisited;
                pre[node] = preorderCounter++;
            }
            int32_t children = 0;
            const uint32_t before = stack.Size();
            for (uint32_t c = l.firstChild; c != 0; c = links[c - 1].nextSibling) {
                const uint32_t child = c - 1;
                capture(child);
                ++children;
                if ((links[child].state & kVisited) != 0) {
                    sub[node] += sub[child];
                } else {
                    dep[child] = dep[node] + 1;
                    // The walk's own parent: the tree's lists and its
                    // parent links agree, and reading the parent link would
                    // visit one more block for its id.
                    links[child].up = node + 1;
                    stack.PushBack(child);
                }
            }
            if (stack.Size() == before) {
                sub[node] += children;
                stack.PopBack();
                const uint32_t up = links[node].up;
                if (up != 0 && (stack.Size() == 0 || up - 1 != stack.Back())) record(up - 1);
            }
        }
    }
}

void SCDominanceInfo::BuildAncestorTable() {
    minima.Build(arena, tourDepth->Data(), static_cast<int32_t>(tour->Size()));
}

int32_t SCDominanceInfo::RangeMinimum(int32_t i, int32_t j) { return minima.Query(i, j); }

SCBlock* SCDominanceInfo::NearestCommonDominator(SCBlock* a, SCBlock* b) {
    if (a == nullptr || a == b) return b;
    return tour->Data()[RangeMinimum((*firstPosition)[a->id], (*firstPosition)[b->id])];
}

bool SCDominanceInfo::Dominates(const SCBlock* a, const SCBlock* b) {
    const int32_t pa = (*preorder)[a->id];
    const int32_t pb = (*preorder)[b->id];
    return pa <= pb && pb <= pa + (*subtreeSize)[a->id];
}

int32_t SCDominanceInfo::TreeDepth(const SCBlock* block) { return (*depth)[block->id]; }

} // namespace sc
