#pragma once
#include "HybridBitSet.h"
#include "SCBlock.h"
#include "SCRegAllocData.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

// Asks memory ahead, along a walk over a block order, for the chain that
// reaches each block's live set `set`: the block, its data, the set, the
// set's storage and its first members lie in records scattered over the
// arenas. Each block walked takes one step of the chain for each of the
// next five blocks, the nearest block the last step, and a step reads only
// what the step before asked for: by the time the walk reaches a block its
// whole chain is in the caches instead of five memory round trips away.
class SCLiveSetAhead {
public:
    // With `positions` the walk visits the blocks of the order at those
    // positions, and an index counts within them.
    SCLiveSetAhead(const ArenaVector<SCBlock*>& order, uint32_t set, bool downwards,
                   const ArenaVector<uint32_t>* positions = nullptr)
        : order_(order), positions_(positions), set_(set), downwards_(downwards) {}

    // Before the walk handles the block at `index`. Always inlined: a call
    // that only reads memory and asks for lines counts as free of effects,
    // and the compiler drops it whole.
    [[gnu::always_inline]] void At(uint32_t index) const {
        if (const SCBlock* b = Ahead(index, 5)) __builtin_prefetch(&b->passData);
        if (const SCBlock* b = Ahead(index, 4)) {
            const char* data = reinterpret_cast<const char*>(BlockData(b));
            __builtin_prefetch(data);
            __builtin_prefetch(data + sizeof(SCBlockRegAllocData) - 1);
        }
        if (const SCBlock* b = Ahead(index, 3)) __builtin_prefetch(BlockData(b)->liveSets[set_]);
        if (const SCBlock* b = Ahead(index, 2)) __builtin_prefetch(BlockData(b)->liveSets[set_]->Storage());
        if (const SCBlock* b = Ahead(index, 1)) __builtin_prefetch(BlockData(b)->liveSets[set_]->Members());
    }

private:
    // The block `distance` places further along the walk, if any.
    const SCBlock* Ahead(uint32_t index, uint32_t distance) const {
        const uint32_t count = positions_ != nullptr ? positions_->Size() : order_.Size();
        if (downwards_ ? index < distance : index + distance >= count) return nullptr;
        const uint32_t at = downwards_ ? index - distance : index + distance;
        return order_.At(positions_ != nullptr ? positions_->At(at) : at);
    }

    const ArenaVector<SCBlock*>& order_;
    const ArenaVector<uint32_t>* positions_;
    uint32_t set_;
    bool downwards_;
};

} // namespace sc
