#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCBlock;
class SCCFG;

// The blocks in the reverse of the order SCCFG::CollectPostOrderAll gives
// (the main function's entry first), as a pass that walked the graph that
// way left them, with what the walk was a function of: the edges it
// followed (plain or alternate), the edit counts of the edges and of the
// block list, and each function's entry and exit. While those stand a walk
// now would give the same order, so a pass run after it, with no edge
// edited between, reads the order from this array where its own walk
// would chase every block's record and edge list through memory again.
class SCKeptPostOrder {
public:
    // A kept block's marks (SingleEdges): one edge out, one edge in.
    static constexpr uint8_t kOneSuccessor = 1, kOnePredecessor = 2;

    explicit SCKeptPostOrder(Arena* arena) : blocks_(arena), ends_(arena), singleEdges_(arena) {}

    // Whether the kept blocks are the order a walk of these edges would
    // give now.
    bool Current(const SCCFG& graph, bool useAlternate) const;
    // The array to fill, entry first, emptied; no order is current until
    // Keep.
    ArenaVector<SCBlock*>& Start(uint32_t room);
    // Records the graph the order filled since Start was walked over.
    void Keep(const SCCFG& graph, bool useAlternate);
    void Forget() { kept_ = false; }

    uint32_t Size() const { return blocks_.Size(); }
    SCBlock* const* Data() const { return blocks_.Data(); }

    // Each kept block's marks by its place in the order, over the alternate
    // edges: a pass that took the order with every block's edge counts at
    // hand fills them between Start and Keep, and a pass after it that asks
    // only whether a block has one edge out or in reads a byte a block in
    // place of each block's edge lists, a line or two of a record that lies
    // anywhere. Null unless filled for every kept block over the alternate
    // edges.
    ArenaVector<uint8_t>& SingleEdgesToFill() { return singleEdges_; }
    // The marks of a block with these counts of edges out and in.
    static uint8_t SingleEdgesOf(uint32_t successors, uint32_t predecessors) {
        return static_cast<uint8_t>((successors == 1 ? kOneSuccessor : 0) | (predecessors == 1 ? kOnePredecessor : 0));
    }
    const uint8_t* SingleEdges() const {
        return alternate_ && singleEdges_.Size() == blocks_.Size() ? singleEdges_.Data() : nullptr;
    }

private:
    static bool Alternate(const SCCFG& graph, bool useAlternate);

    bool kept_ = false;
    bool alternate_ = false;
    uint32_t edgeEdits_ = 0;
    uint32_t listEdits_ = 0;
    int32_t blockCount_ = 0;
    ArenaVector<SCBlock*> blocks_;
    // Every function's entry and exit, first to last.
    ArenaVector<SCBlock*> ends_;
    ArenaVector<uint8_t> singleEdges_;
};

} // namespace sc
