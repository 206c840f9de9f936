/*
 * Serves groups from the current block and moves to the next, twice as large, when it is full: the
 * fourth request opens block 2. The index advances only once the block has memory.
 */
#include "core/HashAllocator.h"

#include <cstring>

namespace Platform {

void* HashAllocator::Allocate() {
    if (current_ < 0 || blocks_[current_].used == blocks_[current_].capacity) {
        const int32_t next = current_ + 1;
        if (next >= static_cast<int32_t>(MaxBlocks)) {
            return nullptr;
        }
        Block& block = blocks_[next];
        // A block kept by Reset comes back already zeroed, so it needs neither allocation nor
        // clearing.
        if (block.memory == nullptr) {
            const uint64_t bytes = CapacityOf(static_cast<uint32_t>(next)) * GroupBytes;
            block.memory = static_cast<uint8_t*>(Platform::Allocate(*callbacks_, bytes, 8, kind_));
            if (block.memory == nullptr) {
                return nullptr;
            }
            std::memset(block.memory, 0, bytes);
            block.capacity = uint32_t{1} << next;
            block.used = 0;
        }
        current_ = next;
    }
    Block& block = blocks_[current_];
    return block.memory + uint64_t{block.used++} * GroupBytes;
}

void HashAllocator::Reset() {
    // Blocks past current_ have handed out nothing since they were last cleared.
    for (int32_t i = 0; i <= current_; ++i) {
        if (blocks_[i].memory != nullptr) {
            std::memset(blocks_[i].memory, 0, CapacityOf(static_cast<uint32_t>(i)) * GroupBytes);
        }
        blocks_[i].used = 0;
    }
    current_ = -1;
}

void HashAllocator::FreeBlocks() {
    // Blocks are allocated in index order, so the first empty one ends the list.
    for (uint32_t i = 0; i < MaxBlocks && blocks_[i].memory != nullptr; ++i) {
        Release(*callbacks_, blocks_[i].memory);
        blocks_[i] = {};
    }
    current_ = -1;
}

} // namespace Platform
