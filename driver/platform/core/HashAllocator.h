#pragma once
#include "core/AllocCallbacks.h"

#include <cstdint>

namespace Platform {

// Hands out zero-filled 128-byte groups for the overflow chains of the hash
// maps, from blocks that double in size (block i holds 2^i groups). Blocks
// are never freed one by one; Reset returns every group but keeps the
// blocks, so a map emptied and refilled allocates nothing once warm.
class HashAllocator {
public:
    static constexpr uint64_t GroupBytes = 128;
    static constexpr uint32_t MaxBlocks = 32;

    HashAllocator(const AllocCallbacks* callbacks, uint32_t kind) : callbacks_(callbacks), kind_(kind) {}
    HashAllocator(const HashAllocator&) = delete;
    HashAllocator& operator=(const HashAllocator&) = delete;
    ~HashAllocator() { FreeBlocks(); }

    // One zeroed group, or null. A block that could not be allocated stays
    // the next one asked for, so a later request retries it.
    void* Allocate();
    void Reset();
    void FreeBlocks();

    int32_t CurrentBlock() const { return current_; }
    bool HasBlock(uint32_t index) const { return index < MaxBlocks && blocks_[index].memory != nullptr; }
    const AllocCallbacks* Callbacks() const { return callbacks_; }
    uint32_t Kind() const { return kind_; }

private:
    struct Block {
        uint8_t* memory;
        uint32_t capacity;
        uint32_t used;
    };
    static uint64_t CapacityOf(uint32_t index) { return uint64_t{1} << index; }

    Block blocks_[MaxBlocks] = {};
    int32_t current_ = -1;
    const AllocCallbacks* callbacks_;
    uint32_t kind_;
};

} // namespace Platform
