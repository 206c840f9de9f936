/*
 * Carries next-use distances across a block by adding the block's recorded length to each one as
 * the map is merged into the target. The length has to be recorded before the transfer.
 */
#include "SCUseDistanceState.h"

#include "SCUseDistanceMap.h"
#include "support/Arena.h"

#include <cassert>

namespace sc {

// The position stays unset: every block sets it before counting.
SCUseDistanceState::SCUseDistanceState()
    : blockLengths(ArenaAllocator<std::pair<const uint32_t, uint32_t>>(Arena::OwnerOf(this))) {}

ArenaVector<uint64_t>& SCUseDistanceState::GetScratchList(const SCUseDistanceMap& map) {
    if (scratch == nullptr) {
        Arena* arena = map.StorageArena();
        scratch = arena->New<ArenaVector<uint64_t>>(arena);
        // Sized once, from the universe of the first map passed in; later calls return the same
        // list whatever their map.
        scratch->Reserve(map.Universe());
    }
    return *scratch;
}

bool SCUseDistanceState::TransferBlock(const SCUseDistanceMap& map, SCUseDistanceMap& target, const HybridBitSet& defs,
                                       uint32_t block) {
    const auto found = blockLengths.find(block);
    assert(found != blockLengths.end() && "a block is measured before its distances move");
    const uint32_t length = found == blockLengths.end() ? 0 : found->second;
    return map.TransferInto(target, defs, length, GetScratchList(map));
}

} // namespace sc
