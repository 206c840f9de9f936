/*
 * Hands out power-of-two blocks as offsets into a pool of 1 << levelCount units, without touching
 * the pool itself. Init must succeed first. Allocation takes a free block of the right level or
 * splits one from the level above, and freeing joins halves back up the same way. Both work on the
 * per-level lists, whose order is what lets a block find its buddy.
 */
#include "core/BuddyAllocator.h"

namespace Platform {

BuddyAllocator::BuddyAllocator(const AllocCallbacks& callbacks, uint32_t levelCount, uint32_t minLevel)
    : callbacks_(callbacks), levelCount_(levelCount), minLevel_(minLevel) {}

Result BuddyAllocator::Init() {
    const uint32_t lists = levelCount_ - minLevel_;
    levels_ = static_cast<LevelList*>(AllocateZeroed(callbacks_, sizeof(LevelList) * lists, 8, AllocInternal));
    if (levels_ == nullptr) {
        return ErrorOutOfMemory;
    }
    // The top level starts as two halves that never merge with each other.
    const uint32_t top = levelCount_ - 1;
    // The block at 0 is pushed last, so it heads the list and is handed out first.
    Result result = PushFront(top, true, uint64_t{1} << top);
    if (result == Success) {
        result = PushFront(top, true, 0);
    }
    return result;
}

Result BuddyAllocator::PushFront(uint32_t level, bool free, uint64_t offset) {
    auto* e = static_cast<Entry*>(::Platform::Allocate(callbacks_, sizeof(Entry), 8, AllocInternal));
    if (e == nullptr) {
        return ErrorOutOfMemory;
    }
    LevelList& list = ListOf(level);
    e->free = free;
    e->offset = offset;
    e->prev = nullptr;
    e->next = list.head;
    if (list.head != nullptr) {
        list.head->prev = e;
    }
    list.head = e;
    ++list.count;
    return Success;
}

void BuddyAllocator::Remove(uint32_t level, Entry* e) {
    LevelList& list = ListOf(level);
    if (e->prev != nullptr) {
        e->prev->next = e->next;
    } else {
        list.head = e->next;
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    }
    --list.count;
    Release(callbacks_, e);
}

// Each block starts at a multiple of its own size, so taking the larger of size and alignment
// satisfies both: 5000 bytes aligned to 256 get a level 13 block of 8192.
Result BuddyAllocator::Allocate(uint64_t size, uint64_t alignment, uint64_t* offset) {
    uint64_t s = size > alignment ? size : alignment;
    uint32_t level = 0;
    if (s > 0) {
        while ((uint64_t{1} << level) < s) {
            ++level;
        }
    }
    if (level < minLevel_) {
        level = minLevel_;
    }
    const Result result = AllocateBlock(level, offset);
    // Only this entry point counts; AllocateBlock and FreeBlock leave the count alone, and
    // DropAllocationCount lowers it.
    if (result == Success) {
        ++allocationCount_;
    }
    return result;
}

Result BuddyAllocator::AllocateBlock(uint32_t level, uint64_t* offset) {
    if (level >= levelCount_) {
        return ErrorOutOfGpuMemory;
    }
    for (Entry* e = ListOf(level).head; e != nullptr; e = e->next) {
        if (e->free) {
            e->free = false;
            *offset = e->offset;
            return Success;
        }
    }
    // The parent stays in its list, marked used, while its halves live one level down. With
    // levelCount 4, a first request at level 1 splits 0 at levels 3 and 2, returns 0 and leaves 2
    // and 4 free.
    uint64_t parent = 0;
    Result result = AllocateBlock(level + 1, &parent);
    if (result != Success) {
        return result;
    }
    result = PushFront(level, false, parent);
    if (result == Success) {
        result = PushFront(level, true, parent + (uint64_t{1} << level));
    }
    if (result != Success) {
        return result;
    }
    *offset = parent;
    return Success;
}

Result BuddyAllocator::FreeBlock(uint32_t level, uint64_t offset) {
    // A split parent has a used entry at the same offset as its lower half, so the search runs
    // upward to meet the smallest block first.
    for (uint32_t d = level; d < levelCount_; ++d) {
        for (Entry* e = ListOf(d).head; e != nullptr; e = e->next) {
            if (e->offset != offset || e->free) {
                continue;
            }
            e->free = true;
            const bool lowerHalf = (offset & (uint64_t{1} << d)) == 0;
            Entry* buddy = lowerHalf ? e->prev : e->next;
            // The list neighbour may belong to another pair, so the offset is checked too: at
            // level 2 the buddy of 4 is 4 ^ 4 = 0.
            if (d < levelCount_ - 1 && buddy != nullptr && buddy->free &&
                buddy->offset == (offset ^ (uint64_t{1} << d))) {
                const uint64_t lower = offset < buddy->offset ? offset : buddy->offset;
                Remove(d, buddy);
                Remove(d, e);
                // The parent was marked used by the split, so freeing it here can merge further
                // up.
                return FreeBlock(d + 1, lower);
            }
            return Success;
        }
    }
    return ErrorInvalidValue;
}

uint32_t BuddyAllocator::FreeBlocksAt(uint32_t level) const {
    uint32_t n = 0;
    for (Entry* e = levels_[level - minLevel_].head; e != nullptr; e = e->next) {
        n += e->free ? 1 : 0;
    }
    return n;
}

void BuddyAllocator::Destroy() {
    if (levels_ == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < levelCount_ - minLevel_; ++i) {
        for (Entry* e = levels_[i].head; e != nullptr;) {
            Entry* next = e->next;
            Release(callbacks_, e);
            e = next;
        }
    }
    Release(callbacks_, levels_);
    // Makes the destructor's second call do nothing.
    levels_ = nullptr;
}

} // namespace Platform
