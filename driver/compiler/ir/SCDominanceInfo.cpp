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

namespace {

constexpr int32_t kRunShift = 5;
constexpr int32_t kRunLength = 1 << kRunShift;

int32_t FloorLog2(uint32_t x) { return 31 - __builtin_clz(x); }

} // namespace

void SCDominanceInfo::BuildAncestorTable() {
    const int32_t n = static_cast<int32_t>(tour->Size());
    const int32_t* d = tourDepth->Data();
    runMinima = static_cast<uint32_t*>(arena->AllocZeroed(static_cast<size_t>(n) + 1, sizeof(uint32_t)));
    runCount = (n + kRunLength - 1) >> kRunShift;
    const int32_t levels = runCount > 1 ? FloorLog2(static_cast<uint32_t>(runCount)) + 1 : 1;
    runTable = static_cast<int32_t*>(
        arena->AllocZeroed(static_cast<size_t>(runCount) * static_cast<size_t>(levels) + 1, sizeof(int32_t)));

    // A stack of the run's positions whose depth no later one undercuts,
    // kept as a mask; the deepest stacked positions leave as a shallower
    // one comes.
    for (int32_t run = 0; run < runCount; ++run) {
        const int32_t start = run << kRunShift;
        const int32_t stop = start + kRunLength < n ? start + kRunLength : n;
        uint32_t stack = 0;
        for (int32_t i = start; i < stop; ++i) {
            while (stack != 0) {
                const int32_t top = start + FloorLog2(stack);
                if (d[top] <= d[i]) break;
                stack &= ~(1u << (top - start));
            }
            stack |= 1u << (i - start);
            runMinima[i] = stack;
        }
        runTable[run] = start + __builtin_ctz(runMinima[stop - 1]);
    }
    for (int32_t k = 1; k < levels; ++k) {
        const int32_t* below = runTable + static_cast<size_t>(k - 1) * runCount;
        int32_t* level = runTable + static_cast<size_t>(k) * runCount;
        for (int32_t s = 0; s + (1 << k) <= runCount; ++s) {
            const int32_t a = below[s];
            const int32_t b = below[s + (1 << (k - 1))];
            level[s] = d[b] < d[a] ? b : a;
        }
    }
}

// The shallowest of the tour positions i..j-1, or i when the range holds i
// alone: the tour between the first visits of two blocks passes through
// their nearest common dominator before it reaches the later one.
int32_t SCDominanceInfo::RangeMinimum(int32_t i, int32_t j) {
    if (i > j) {
        const int32_t tmp = i;
        i = j;
        j = tmp;
    }
    if (j - i <= 1) return i;
    const int32_t last = j - 1;
    const int32_t* d = tourDepth->Data();
    const auto inRun = [this](int32_t from, int32_t to) {
        const int32_t start = from & ~(kRunLength - 1);
        return start + __builtin_ctz(runMinima[to] & (~0u << (from - start)));
    };
    const int32_t firstRun = i >> kRunShift;
    const int32_t lastRun = last >> kRunShift;
    if (firstRun == lastRun) return inRun(i, last);
    int32_t best = inRun(i, ((firstRun + 1) << kRunShift) - 1);
    const int32_t tail = inRun(lastRun << kRunShift, last);
    if (d[tail] < d[best]) best = tail;
    if (lastRun - firstRun > 1) {
        const int32_t from = firstRun + 1;
        const int32_t count = lastRun - from;
        const int32_t k = FloorLog2(static_cast<uint32_t>(count));
        const int32_t* level = runTable + static_cast<size_t>(k) * runCount;
        const int32_t a = level[from];
        const int32_t b = level[lastRun - (1 << k)];
        if (d[a] < d[best]) best = a;
        if (d[b] < d[best]) best = b;
    }
    return best;
}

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
