/*
 * Serves GPU memory requests on two paths. AllocateGpuMemory places a small request in the first
 * matching pool whose buddy allocator has room, and makes a new pool when none has; a request that
 * is too large, or that comes without an offset to fill in, goes to CreateInternalGpuMemory for an
 * object of its own. The memory behind a pool comes from CreateInternalGpuMemory too, so it sits
 * on the dedicated list like the rest and is destroyed through it. A pool that becomes empty is
 * kept for later requests until FreeAll.
 */
#include "core/InternalGpuMemoryPool.h"

#include "core/Device.h"

namespace Platform {

namespace {

inline uint64_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

// An alignment of 0 means none and returns the value as it is. Dividing instead of masking also
// serves alignments that are not powers of two. Example: 5000 at 4096 gives 9095 / 4096 * 4096 =
// 8192.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

} // namespace

InternalGpuMemoryPool::~InternalGpuMemoryPool() { FreeAll(); }

// Packs the flags that must agree for two requests to share a pool; flags left out here do not
// separate pools. Bit 15 is set in every key. With only bit 3 of the create flags set, the key is
// 0x8002.
uint64_t InternalGpuMemoryPool::PoolKey(const GpuMemoryCreateInfo& ci, const GpuMemoryInternalCreateInfo& ii) {
    const uint32_t f = ci.flags;
    const uint32_t g = ii.flags;
    return (Bit(f, 3) << 1) | (Bit(f, 4) << 2) | (Bit(f, 1) << 4) | (Bit(f, 2) << 5) | (Bit(g, 2) << 6) |
           (Bit(g, 3) << 7) | (Bit(g, 5) << 9) | (Bit(g, 8) << 12) | (Bit(g, 9) << 14) | (uint64_t{1} << 15) |
           (Bit(f, 11) << 28);
}

Result InternalGpuMemoryPool::AllocateGpuMemory(const GpuMemoryCreateInfo& ci, const GpuMemoryInternalCreateInfo& ii,
                                                GpuMemory** memory, uint64_t* offset) {
    // Without an offset the caller could not find its part of a pool, so it gets an object of its
    // own.
    if (offset == nullptr) {
        return CreateInternalGpuMemory(ci, ii, memory);
    }
    if (ci.size > MaxPooledSize || ci.alignment > MaxPooledSize) {
        // Alignments above a top-level block could never be served by a pool.
        *offset = 0;
        return CreateInternalGpuMemory(ci, ii, memory);
    }
    if (memory == nullptr) {
        return ErrorInvalidPointer;
    }
    const uint64_t key = PoolKey(ci, ii);
    for (Pool* pool = poolHead_; pool != nullptr; pool = pool->next) {
        if (pool->key != key || pool->heapCount != ci.heapCount || pool->vaRange != ci.vaRange || pool->flag ||
            pool->internalValue != ii.osValue32) {
            continue;
        }
        bool heapsMatch = true;
        // Heaps are compared in order, so the same heaps listed differently lead to another pool.
        for (uint32_t i = 0; i < ci.heapCount && i < MaxGpuMemoryHeaps; ++i) {
            heapsMatch = heapsMatch && pool->heaps[i] == ci.heaps[i];
        }
        // A pool without room fails here, and the search goes on to the next match.
        if (heapsMatch && pool->buddy->Allocate(ci.size, ci.alignment, offset) == Success) {
            *memory = pool->memory;
            return Success;
        }
    }

    GpuMemoryCreateInfo poolInfo = ci;
    poolInfo.size = PoolSize;
    GpuMemoryInternalCreateInfo poolInternal = ii;
    poolInternal.flags |= PoolMemoryFlag;
    GpuMemory* poolMemory = nullptr;
    Result result = CreateInternalGpuMemory(poolInfo, poolInternal, &poolMemory);
    if (result != Success) {
        return result;
    }
    const AllocCallbacks& callbacks = device_->GetAllocCallbacks();
    auto* buddy = New<BuddyAllocator>(callbacks, AllocInternal, callbacks, PoolLevels, MinLevel);
    result = buddy == nullptr ? ErrorOutOfMemory : buddy->Init();
    if (result == Success) {
        // The first request is served before the pool is listed, so a failure leaves no half-built
        // pool behind.
        result = buddy->Allocate(ci.size, ci.alignment, offset);
    }
    auto* pool =
        result == Success ? static_cast<Pool*>(AllocateZeroed(callbacks, sizeof(Pool), 8, AllocInternal)) : nullptr;
    if (result == Success && pool == nullptr) {
        result = ErrorOutOfMemory;
    }
    // buddy is null here if its own allocation failed. FreeDedicated also takes the pool memory
    // off the dedicated list, where CreateInternalGpuMemory put it.
    if (result != Success) {
        Delete(callbacks, buddy);
        FreeDedicated(poolMemory);
        return result;
    }
    pool->memory = poolMemory;
    pool->key = key;
    pool->heapCount = ci.heapCount;
    for (uint32_t i = 0; i < ci.heapCount && i < MaxGpuMemoryHeaps; ++i) {
        pool->heaps[i] = ci.heaps[i];
    }
    pool->vaRange = ci.vaRange;
    pool->internalValue = ii.osValue32;
    pool->buddy = buddy;
    pool->next = poolHead_;
    if (poolHead_ != nullptr) {
        poolHead_->prev = pool;
    }
    poolHead_ = pool;
    ++poolCount_;
    *memory = poolMemory;
    return Success;
}

Result InternalGpuMemoryPool::CreateInternalGpuMemory(const GpuMemoryCreateInfo& ci,
                                                      const GpuMemoryInternalCreateInfo& ii, GpuMemory** memory) {
    const uint64_t pageSize = device_->GetMemoryProperties().pageSize;
    GpuMemoryCreateInfo info = ci;
    info.size = RoundUp(info.size, pageSize);
    info.alignment = RoundUp(info.alignment, pageSize);
    if (memory == nullptr) {
        return ErrorInvalidPointer;
    }
    const AllocCallbacks& callbacks = device_->GetAllocCallbacks();
    const size_t size = device_->GetGpuMemoryObjectSize();
    void* placement = Allocate(callbacks, size, 8, AllocInternal);
    if (placement == nullptr) {
        return ErrorOutOfMemory;
    }
    GpuMemory* object = device_->ConstructGpuMemoryObject(placement);
    const Result result = object->Init(info, ii);
    // Only a negative result is a failure; a positive status from Init still ends in Success.
    if (result < 0) {
        object->Destroy();
        Release(callbacks, placement);
        return result;
    }
    auto* node = static_cast<DedicatedNode*>(AllocateZeroed(callbacks, sizeof(DedicatedNode), 8, AllocInternal));
    if (node == nullptr) {
        object->DestroyInternal();
        return ErrorOutOfMemory;
    }
    {
        std::unique_lock guard(dedicatedLock_);
        node->memory = object;
        node->next = dedicatedHead_;
        if (dedicatedHead_ != nullptr) {
            dedicatedHead_->prev = node;
        }
        dedicatedHead_ = node;
        ++dedicatedCount_;
        ++changeCounter_;
    }
    *memory = object;
    return Success;
}

Result InternalGpuMemoryPool::FreeGpuMemory(GpuMemory* memory, uint64_t offset) {
    if (memory == nullptr) {
        return ErrorInvalidPointer;
    }
    // The lock is recursive, so a caller that already holds Lock() can free as well.
    std::lock_guard guard(lock_);
    if (memory->IsPooled()) {
        for (Pool* pool = poolHead_; pool != nullptr; pool = pool->next) {
            if (pool->memory == memory) {
                // Allocations in one pool share its memory object, so only the offset tells which
                // block to free.
                pool->buddy->FreeBlock(MinLevel, offset);
                pool->buddy->DropAllocationCount();
                return Success;
            }
        }
        return ErrorInvalidValue;
    }
    return FreeDedicated(memory);
}

// An object that is not on the list is destroyed as well, but the answer is then
// ErrorInvalidValue.
Result InternalGpuMemoryPool::FreeDedicated(GpuMemory* memory) {
    Result result = ErrorInvalidValue;
    {
        std::unique_lock guard(dedicatedLock_);
        for (DedicatedNode* n = dedicatedHead_; n != nullptr; n = n->next) {
            if (n->memory != memory) {
                continue;
            }
            if (n->prev != nullptr) {
                n->prev->next = n->next;
            } else {
                dedicatedHead_ = n->next;
            }
            if (n->next != nullptr) {
                n->next->prev = n->prev;
            }
            Release(device_->GetAllocCallbacks(), n);
            --dedicatedCount_;
            ++changeCounter_;
            result = Success;
            // n has been released, so the loop must not go on to read n->next.
            break;
        }
    }
    memory->DestroyInternal();
    return result;
}

// Takes neither lock, so no other thread may be using the lists. The first loop destroys the
// pools' memory too, which is why the second frees only the buddy allocators and the pool records.
void InternalGpuMemoryPool::FreeAll() {
    const AllocCallbacks& callbacks = device_->GetAllocCallbacks();
    for (DedicatedNode* n = dedicatedHead_; n != nullptr;) {
        DedicatedNode* next = n->next;
        n->memory->DestroyInternal();
        Release(callbacks, n);
        n = next;
    }
    dedicatedHead_ = nullptr;
    dedicatedCount_ = 0;
    for (Pool* p = poolHead_; p != nullptr;) {
        Pool* next = p->next;
        Delete(callbacks, p->buddy);
        Release(callbacks, p);
        p = next;
    }
    poolHead_ = nullptr;
    poolCount_ = 0;
}

} // namespace Platform
