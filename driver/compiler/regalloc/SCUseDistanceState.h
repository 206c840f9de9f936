#pragma once
#include "support/ArenaAllocator.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace sc {

class Arena;
class HybridBitSet;
class SCUseDistanceMap;

// What the next-use solver carries from block to block: the position counter
// of the block being measured, each block's length in counted instructions,
// and one scratch list that every merge shares, so no merge allocates.
// Made with Arena::New: the arena in front of the record holds its map.
class SCUseDistanceState {
public:
    SCUseDistanceState();
    SCUseDistanceState(const SCUseDistanceState&) = delete;
    SCUseDistanceState& operator=(const SCUseDistanceState&) = delete;

    // The shared scratch list, made on the first call in the arena of `map`
    // with room for its universe.
    ArenaVector<uint64_t>& GetScratchList(const SCUseDistanceMap& map);
    // Keeps the first length measured for a block.
    void RecordBlockLength(uint32_t block, uint32_t length) { blockLengths.emplace(block, length); }
    bool HasBlockLength(uint32_t block) const { return blockLengths.count(block) != 0; }
    // target = pointwise min(target, map + the block's length) over the units
    // not in defs; true when target changed. The block was measured first.
    bool TransferBlock(const SCUseDistanceMap& map, SCUseDistanceMap& target, const HybridBitSet& defs, uint32_t block);

    ArenaVector<uint64_t>* scratch = nullptr;
    // Counted instructions of the block being measured so far; set by the
    // solver at each block's start, unset before.
    uint32_t position;
    std::unordered_map<uint32_t, uint32_t, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       ArenaAllocator<std::pair<const uint32_t, uint32_t>>>
        blockLengths;
};

} // namespace sc
