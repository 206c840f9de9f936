#pragma once
// The blocks of a graph with their edges as positions in dense arrays, for a
// pass that walks the graph many times. A walk that follows the edges
// through the blocks reads a block's record and its edge list's storage, two
// lines in different places, at each step, in an order the memory system
// cannot guess: on a graph larger than the cache most steps wait a round
// trip. Packed once from the graph's layout (the blocks in list order, asked
// ahead), the walks then read a few bytes of each block in arrays that stay
// in the cache.
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class SCBlock;
class SCCFG;

class SCPackedBlockGraph {
public:
    // An edge to nothing (a list slot left null).
    static constexpr uint32_t kNone = ~0u;

    // The blocks of the list in list order, then any block an edge reaches
    // that the list does not hold; the alternate edges where asked for and
    // built, as the post-order walks follow them.
    SCPackedBlockGraph(Arena& arena, SCCFG& cfg, bool useAlternate);

    uint32_t Size() const { return blocks_.Size(); }
    SCBlock* Block(uint32_t at) const { return blocks_.At(at); }
    SCBlock* const* Blocks() const { return blocks_.Data(); }

    // The edge lists in their lists' order, null slots as kNone.
    const uint32_t* SuccessorsBegin(uint32_t at) const { return succ_.Data() + succStart_.At(at); }
    const uint32_t* SuccessorsEnd(uint32_t at) const { return succ_.Data() + succStart_.At(at + 1); }
    const uint32_t* PredecessorsBegin(uint32_t at) const { return pred_.Data() + predStart_.At(at); }
    const uint32_t* PredecessorsEnd(uint32_t at) const { return pred_.Data() + predStart_.At(at + 1); }

    // Appends the positions of the blocks in the order
    // SCCFG::CollectPostOrderAll gives them (every function, last to first,
    // entry to exit, the exit not walked through, loop bodies not put
    // first); answers how many.
    uint32_t PostOrderAll(ArenaVector<uint32_t>& out) const;

private:
    uint32_t PositionOf(SCBlock* block);

    Arena& arena_;
    SCCFG& cfg_;
    ArenaVector<SCBlock*> blocks_;
    // Position by block id; kNone where the block has none yet.
    ArenaVector<uint32_t> positionById_;
    ArenaVector<uint32_t> succStart_;
    ArenaVector<uint32_t> succ_;
    ArenaVector<uint32_t> predStart_;
    ArenaVector<uint32_t> pred_;
};

} // namespace sc
