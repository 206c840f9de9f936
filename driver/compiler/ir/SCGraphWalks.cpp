// Depth-first post-order of the blocks. The walk keeps its own stack in the
// pass arena (shaders reach hundreds of thousands of blocks, far beyond what
// recursion could hold) and marks visited blocks with a fresh graph stamp, so
// a walk never sees the marks of the one before it.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"

#include <algorithm>

namespace sc {

namespace {

const SCEdgeList& FollowedEdges(const SCBlock* block, bool alternate) {
    return alternate ? block->altSuccessors : block->successors;
}

// With the loop body first, a loop header pushes its body block before the
// exit, so the exit finishes first and the reversed order places the body
// ahead of the code after the loop.
SCBlock* UnvisitedLoopBody(const SCBlock* top, const SCEdgeList& edges, uint32_t stamp) {
    const CFRegion* region = top->region;
    if (region == nullptr || !region->IsWhileLoop() || region->header != top || top->SuccessorCount() < 2)
        return nullptr;
    for (uint32_t i = 0; i < edges.Size(); ++i) {
        SCBlock* next = edges.At(i);
        if (next != nullptr && next->visitStamp != stamp && next->region == region) return next;
    }
    return nullptr;
}

SCBlock* FirstUnvisited(const SCEdgeList& edges, uint32_t stamp) {
    for (uint32_t i = 0; i < edges.Size(); ++i) {
        SCBlock* next = edges.At(i);
        if (next != nullptr && next->visitStamp != stamp) return next;
    }
    return nullptr;
}

} // namespace

uint32_t SCCFG::CollectPostOrder(bool useAlternate, SCBlock* start, SCBlock* stop, ArenaVector<SCBlock*>& out,
                                 bool loopBodyFirst, IdRange* ids) {
    SCCFG& graph = *start->cfg;
    const uint32_t stamp = graph.NewVisitStamp();
    const bool alternate = useAlternate && graph.flagWord.test(SCCFG::kStateWaveLowered);
    SCBlock* const* byId = graph.madeBlocks.Data();
    const uint32_t made = graph.madeBlocks.Size();
    ArenaVector<SCBlock*> stack(&ir::PassArena(*graph.compiler));
    stack.PushBack(start);
    start->visitStamp = stamp;
    uint32_t count = 0;
    while (!stack.Empty()) {
        SCBlock* top = stack.Back();
        if (top != stop) {
            const SCEdgeList& edges = FollowedEdges(top, alternate);
            bool pushedBody = false;
            if (loopBodyFirst) {
                if (SCBlock* body = UnvisitedLoopBody(top, edges, stamp)) {
                    stack.PushBack(body);
                    body->visitStamp = stamp;
                    pushedBody = true;
                }
            }
            if (SCBlock* next = FirstUnvisited(edges, stamp)) {
                stack.PushBack(next);
                next->visitStamp = stamp;
                // Blocks are mostly reached in the order they were made,
                // which is their order in memory: the walk learns of a block
                // only once the lines of the one before it arrived, so the
                // lines it reads of the one made some blocks after this one
                // (its stamp and the edges followed) are asked for now.
                if (next->id + kBlocksAhead < made) {
                    const SCBlock* ahead = byId[next->id + kBlocksAhead];
                    __builtin_prefetch(&ahead->visitStamp);
                    __builtin_prefetch(&FollowedEdges(ahead, alternate));
                }
                continue;
            }
            if (pushedBody) continue;
        }
        out.PushBack(top);
        if (ids != nullptr) {
            ids->lowest = std::min(ids->lowest, top->id);
            ids->highest = std::max(ids->highest, top->id);
        }
        ++count;
        stack.PopBack();
    }
    return count;
}

uint32_t SCCFG::CollectPostOrderAll(bool useAlternate, SCCFG& graph, ArenaVector<SCBlock*>& out, bool loopBodyFirst) {
    // Later functions first, so that in the reversed order the main function
    // (the first) leads.
    ArenaVector<FuncRegion*> functions(&ir::PassArena(*graph.compiler));
    for (FuncRegion* f = graph.FirstFunction(); f != nullptr; f = graph.NextFunction(f)) functions.PushBack(f);
    uint32_t total = 0;
    for (uint32_t i = functions.Size(); i-- > 0;)
        total += CollectPostOrder(useAlternate, functions.At(i)->header, functions.At(i)->closing, out, loopBodyFirst);
    return total;
}

} // namespace sc
