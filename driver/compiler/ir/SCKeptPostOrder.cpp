/*
 * Decides whether a stored block order still holds by comparing the edge choice, the edit counts
 * and each function's header and closing block with the graph's present ones. Start withdraws the
 * order before it is refilled, and Keep makes it current again.
 */
#include "SCKeptPostOrder.h"

#include "CFRegion.h"
#include "SCCFG.h"

namespace sc {

bool SCKeptPostOrder::Alternate(const SCCFG& graph, bool useAlternate) {
    return useAlternate && graph.flagWord.test(SCCFG::kStateWaveLowered);
}

bool SCKeptPostOrder::Current(const SCCFG& graph, bool useAlternate) const {
    if (!kept_ || alternate_ != Alternate(graph, useAlternate) || graph.edgeEdits != edgeEdits_ ||
        graph.listEdits != listEdits_ || graph.blockCount != blockCount_)
        return false;
    // A function made or one whose ends moved starts another walk.
    uint32_t at = 0;
    for (FuncRegion* f = graph.FirstFunction(); f != nullptr; f = graph.NextFunction(f), at += 2)
        if (at + 1 >= ends_.Size() || ends_.At(at) != f->header || ends_.At(at + 1) != f->closing) return false;
    // The loop catches added functions, and this catches removed ones: two recorded functions
    // leave four entries in ends_, so a graph now holding just the first stops at 2 and the order
    // is stale.
    return at == ends_.Size();
}

ArenaVector<SCBlock*>& SCKeptPostOrder::Start(uint32_t room) {
    kept_ = false;
    blocks_.Clear();
    blocks_.Reserve(room);
    singleEdges_.Clear();
    return blocks_;
}

void SCKeptPostOrder::Keep(const SCCFG& graph, bool useAlternate) {
    alternate_ = Alternate(graph, useAlternate);
    edgeEdits_ = graph.edgeEdits;
    listEdits_ = graph.listEdits;
    blockCount_ = graph.blockCount;
    ends_.Clear();
    for (FuncRegion* f = graph.FirstFunction(); f != nullptr; f = graph.NextFunction(f)) {
        ends_.PushBack(f->header);
        ends_.PushBack(f->closing);
    }
    kept_ = true;
}

} // namespace sc
