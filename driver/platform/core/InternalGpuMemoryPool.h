/*
 * Keeps two linked lists, each with its own lock: the pools under lock_ and the dedicated nodes
 * under dedicatedLock_. AllocateGpuMemory relies on the caller's Lock(), while FreeGpuMemory takes
 * lock_ itself. Where both are held, lock_ comes first, an order that new code has to keep. The
 * destructor frees whatever is still on the lists.
 */
#pragma once
#include "core/BuddyAllocator.h"
#include "core/GpuMemory.h"
#include "core/Result.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace Platform {

class Device;

// Sub-allocates the driver's own small GPU memory requests from 256 KiB pools
// keyed by memory properties, and creates dedicated memory for large requests.
class InternalGpuMemoryPool {
public:
    static constexpr uint64_t PoolSize = 256 * 1024;
    // Half of PoolSize. With an offset to fill in, a request of 128 KiB is still pooled and one
    // byte more is not.
    static constexpr uint64_t MaxPooledSize = 128 * 1024;
    // 2^18 bytes is 256 KiB, so this has to change together with PoolSize.
    static constexpr uint32_t PoolLevels = 18;
    static constexpr uint32_t MinLevel = 4;
    static constexpr uint32_t PoolMemoryFlag = 0x400;

    explicit InternalGpuMemoryPool(Device* device) : device_(device) {}
    InternalGpuMemoryPool(const InternalGpuMemoryPool&) = delete;
    InternalGpuMemoryPool& operator=(const InternalGpuMemoryPool&) = delete;
    ~InternalGpuMemoryPool();

    // The caller holds Lock().
    Result AllocateGpuMemory(const GpuMemoryCreateInfo& createInfo, const GpuMemoryInternalCreateInfo& internalInfo,
                             GpuMemory** memory, uint64_t* offset);
    Result CreateInternalGpuMemory(const GpuMemoryCreateInfo& createInfo,
                                   const GpuMemoryInternalCreateInfo& internalInfo, GpuMemory** memory);
    Result FreeGpuMemory(GpuMemory* memory, uint64_t offset);
    Result FreeDedicated(GpuMemory* memory);
    void FreeAll();

    std::recursive_mutex& Lock() { return lock_; }
    uint64_t PoolCount() const { return poolCount_; }
    uint64_t DedicatedCount() const { return dedicatedCount_; }
    uint32_t ChangeCounter() const { return changeCounter_; }

    // Iterates the dedicated list for the residency code of the OS layer.
    template <typename F> void ForEachDedicated(F&& f) {
        // f runs under dedicatedLock_, which is not recursive, so it must not create or free
        // dedicated memory through this class.
        std::unique_lock guard(dedicatedLock_);
        for (DedicatedNode* n = dedicatedHead_; n != nullptr; n = n->next) {
            f(n->memory);
        }
    }

    static uint64_t PoolKey(const GpuMemoryCreateInfo& createInfo, const GpuMemoryInternalCreateInfo& internalInfo);

private:
    // A pool owns its buddy allocator but not its memory, which is destroyed through the dedicated
    // list.
    struct Pool {
        GpuMemory* memory;
        bool flag;
        uint64_t key;
        uint64_t heapCount;
        uint32_t heaps[MaxGpuMemoryHeaps];
        uint32_t vaRange;
        uint32_t internalValue;
        BuddyAllocator* buddy;
        Pool* prev;
        Pool* next;
    };
    struct DedicatedNode {
        GpuMemory* memory;
        bool flag;
        DedicatedNode* prev;
        DedicatedNode* next;
    };

    Device* device_;
    std::recursive_mutex lock_;
    uint64_t poolCount_ = 0;
    Pool* poolHead_ = nullptr;
    uint64_t dedicatedCount_ = 0;
    DedicatedNode* dedicatedHead_ = nullptr;
    std::shared_mutex dedicatedLock_;
    // Goes up by one for each node linked or unlinked under dedicatedLock_; FreeAll leaves it
    // alone.
    uint32_t changeCounter_ = 0;
};

} // namespace Platform
