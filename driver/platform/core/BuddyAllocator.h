#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

// Splits one pool into power-of-two blocks. Each level keeps a list of its
// blocks in which the two halves of a split block sit side by side (upper
// half first), so a freed block finds its buddy next to it.
class BuddyAllocator {
public:
    BuddyAllocator(const AllocCallbacks& callbacks, uint32_t levelCount, uint32_t minLevel);
    ~BuddyAllocator() { Destroy(); }
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    Result Init();
    Result Allocate(uint64_t size, uint64_t alignment, uint64_t* offset);
    Result AllocateBlock(uint32_t level, uint64_t* offset);
    Result FreeBlock(uint32_t level, uint64_t offset);
    void Destroy();

    uint32_t MinLevel() const { return minLevel_; }
    uint32_t AllocationCount() const { return allocationCount_; }
    void DropAllocationCount() {
        if (allocationCount_ > 0) {
            --allocationCount_;
        }
    }
    // Number of free blocks at a level (for inspection).
    uint32_t FreeBlocksAt(uint32_t level) const;

private:
    struct Entry {
        bool free;
        uint64_t offset;
        Entry* prev;
        Entry* next;
    };
    struct LevelList {
        Entry* head;
        uint32_t count;
    };

    Result PushFront(uint32_t level, bool free, uint64_t offset);
    void Remove(uint32_t level, Entry* entry);
    LevelList& ListOf(uint32_t level) { return levels_[level - minLevel_]; }

    AllocCallbacks callbacks_;
    uint32_t levelCount_;
    uint32_t minLevel_;
    LevelList* levels_ = nullptr;
    uint32_t allocationCount_ = 0;
};

} // namespace Platform
