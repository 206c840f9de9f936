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
    explicit SCKeptPostOrder(Arena* arena) : blocks_(arena), ends_(arena) {}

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
};

} // namespace sc
