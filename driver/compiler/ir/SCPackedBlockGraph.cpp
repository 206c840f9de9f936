#include "SCPackedBlockGraph.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"

namespace sc {

namespace {

// Blocks whose edge targets are asked for, ahead of the one being packed:
// their lists' storage was asked for kBlockTargetsAhead blocks ahead.
constexpr uint32_t kEdgeTargetsAhead = 4;

// Always inlined, as every helper that only asks for lines (SCBlockLayout.h).
[[gnu::always_inline]] inline void PrefetchEdgeTargets(const SCEdgeList& edges) {
    for (uint32_t i = 0; i < edges.Size(); ++i)
        if (const SCBlock* target = edges.At(i)) __builtin_prefetch(&target->id);
}

} // namespace

SCPackedBlockGraph::SCPackedBlockGraph(Arena& arena, SCCFG& cfg, bool useAlternate)
    : arena_(arena), cfg_(cfg), blocks_(&arena), positionById_(&arena, true), succStart_(&arena), succ_(&arena),
      predStart_(&arena), pred_(&arena) {
    const bool alternate = useAlternate && cfg.flagWord.test(SCCFG::kStateWaveLowered);
    // The graph's kept layout: a pass run after another that took it and
    // before any list edit walks no link and leaves no array of its own in
    // the instruction arena.
    const SCBlockLayout& layout = cfg.Layout();
    const uint32_t made = cfg.madeBlocks.Size();
    if (made > 0) positionById_[made - 1] = 0;
    blocks_.Reserve(layout.Size());
    for (uint32_t i = 0; i < layout.Size(); ++i) PositionOf(layout[i]);
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f)) {
        PositionOf(f->header);
        PositionOf(f->closing);
    }
    succStart_.Reserve(blocks_.Size() + 1);
    predStart_.Reserve(blocks_.Size() + 1);
    // Blocks an edge reaches outside the list take positions past the end
    // as they are met, and are packed in turn.
    for (uint32_t at = 0; at < blocks_.Size(); ++at) {
        PrefetchBlocksAbove(blocks_.Data(), blocks_.Size(), at);
        if (at + kEdgeTargetsAhead < blocks_.Size()) {
            const SCBlock* ahead = blocks_.At(at + kEdgeTargetsAhead);
            PrefetchEdgeTargets(alternate ? ahead->altSuccessors : ahead->successors);
            PrefetchEdgeTargets(alternate ? ahead->altPredecessors : ahead->predecessors);
        }
        SCBlock* b = blocks_.At(at);
        const SCEdgeList& succs = alternate ? b->altSuccessors : b->successors;
        const SCEdgeList& preds = alternate ? b->altPredecessors : b->predecessors;
        succStart_.PushBack(succ_.Size());
        for (uint32_t i = 0; i < succs.Size(); ++i) succ_.PushBack(PositionOf(succs.At(i)));
        predStart_.PushBack(pred_.Size());
        for (uint32_t i = 0; i < preds.Size(); ++i) pred_.PushBack(PositionOf(preds.At(i)));
    }
    succStart_.PushBack(succ_.Size());
    predStart_.PushBack(pred_.Size());
}

uint32_t SCPackedBlockGraph::PositionOf(SCBlock* block) {
    if (block == nullptr) return kNone;
    // Positions are kept one up, so the zero fill reads as none.
    uint32_t& slot = positionById_[block->id];
    if (slot == 0) {
        blocks_.PushBack(block);
        slot = blocks_.Size();
    }
    return slot - 1;
}

uint32_t SCPackedBlockGraph::PostOrderAll(ArenaVector<uint32_t>& out) const {
    struct Walk {
        uint32_t start;
        uint32_t stop;
    };
    ArenaVector<Walk> walks(&arena_);
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f))
        walks.PushBack({positionById_.At(f->header->id) - 1, positionById_.At(f->closing->id) - 1});

    // Each function's walk marks with a number of its own, as each walk of
    // the blocks takes a fresh stamp: a block two functions reach is
    // appended by both.
    ArenaVector<uint32_t> mark(&arena_, true);
    if (Size() > 0) mark[Size() - 1] = 0;
    struct Frame {
        uint32_t at;
        // The successors before it are visited: a mark, once made, stays.
        const uint32_t* next;
    };
    ArenaVector<Frame> stack(&arena_);
    uint32_t count = 0;
    for (uint32_t w = walks.Size(); w-- > 0;) {
        const uint32_t stamp = walks.Size() - w;
        const Walk walk = walks.At(w);
        stack.PushBack({walk.start, SuccessorsBegin(walk.start)});
        mark.At(walk.start) = stamp;
        while (!stack.Empty()) {
            Frame& top = stack.Back();
            if (top.at != walk.stop) {
                const uint32_t* end = SuccessorsEnd(top.at);
                while (top.next != end && (*top.next == kNone || mark.At(*top.next) == stamp)) ++top.next;
                if (top.next != end) {
                    const uint32_t next = *top.next;
                    mark.At(next) = stamp;
                    stack.PushBack({next, SuccessorsBegin(next)});
                    continue;
                }
            }
            out.PushBack(top.at);
            ++count;
            stack.PopBack();
        }
    }
    return count;
}

} // namespace sc
