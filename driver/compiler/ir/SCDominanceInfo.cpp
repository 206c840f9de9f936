#include "SCDominanceInfo.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"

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

} // namespace

void SCDominanceInfo::Build() {
    ResetOrCreate(preorder, arena);
    ResetOrCreate(subtreeSize, arena);
    ResetOrCreate(tour, arena);
    ResetOrCreate(tourDepth, arena);
    ResetOrCreate(firstPosition, arena);
    depth = Fresh<int32_t>(arena);

    const uint32_t stamp = graph->NewVisitStamp();
    preorderCounter = 0;
    int32_t t = -1;
    ArenaVector<SCBlock*>& stack = *Fresh<SCBlock*>(arena);
    const bool post = postDominators != 0;

    for (FuncRegion* f = graph->FirstFunction(); f != nullptr; f = graph->NextFunction(f)) {
        SCBlock* root = post ? f->closing : f->header;
        if (root == nullptr) continue;
        stack.PushBack(root);
        while (stack.Size() > 0) {
            SCBlock* node = stack.Data()[stack.Size() - 1];
            ++t;
            (*tour)[static_cast<uint32_t>(t)] = node;
            (*tourDepth)[static_cast<uint32_t>(t)] = (*depth)[node->id];
            if (node->visitStamp != stamp) {
                (*firstPosition)[node->id] = t;
                node->visitStamp = stamp;
                (*preorder)[node->id] = preorderCounter++;
            }
            int32_t children = 0;
            const uint32_t before = stack.Size();
            for (SCBlock* c = post ? node->pdomFirstChild : node->domFirstChild; c != nullptr;
                 c = post ? c->pdomNextSibling : c->domNextSibling) {
                ++children;
                if (c->visitStamp == stamp) {
                    (*subtreeSize)[node->id] += (*subtreeSize)[c->id];
                } else {
                    (*depth)[c->id] = (*depth)[node->id] + 1;
                    stack.PushBack(c);
                }
            }
            if (stack.Size() == before) {
                (*subtreeSize)[node->id] += children;
                stack.PopBack();
                SCBlock* up = post ? node->ipdom : node->idom;
                SCBlock* newTop = stack.Size() > 0 ? stack.Data()[stack.Size() - 1] : nullptr;
                if (up != nullptr && up != newTop) {
                    ++t;
                    (*tour)[static_cast<uint32_t>(t)] = up;
                    (*tourDepth)[static_cast<uint32_t>(t)] = (*depth)[up->id];
                }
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
