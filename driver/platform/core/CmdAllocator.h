#pragma once
#include "core/GpuMemory.h"
#include "core/IntrusiveList.h"
#include "core/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Platform {

class Device;
class VirtualLinearAllocator;
struct ChunkAllocation;

enum CmdAllocKind : uint32_t {
    CmdAllocCommandData = 0,
    CmdAllocEmbeddedData = 1,
    CmdAllocKindCount = 2,
};

struct CmdAllocatorCreateInfo {
    uint32_t flags;
    struct {
        uint32_t heap;
        uint64_t allocSize;
        uint64_t chunkSize;
    } kinds[CmdAllocKindCount];
};

inline constexpr uint32_t CmdAllocatorThreadSafe = 1u << 0;
inline constexpr uint32_t CmdAllocatorAutoReuse = 1u << 1;
inline constexpr uint32_t CmdAllocatorNoBusyTracking = 1u << 2;

// One chunk of command memory.
struct CmdStreamChunk {
    ChunkAllocation* allocation;
    ListNode<CmdStreamChunk> node;
    uint32_t* cpuAddr;
    uint32_t* writeAddr;
    uint64_t gpuOffset;
    std::atomic<uint32_t> refCount;
    uint32_t generation;
    CmdStreamChunk* root;
    uint32_t rootGenerationSeen;
    std::atomic<uint32_t> submitCount;
    const volatile uint32_t* busyTrackerAddr;
    uint64_t busyTrackerGpuAddr;
    uint32_t usedDwords;
    uint32_t finalDwords;
    uint32_t submittedDwords;
    uint32_t capacityDwords;

    // Resets the recording state; the reference count is the caller's business.
    void Reset();
    // Closes the chunk at the end of a recording: its busy tracking follows
    // root, its final size defaults to what was written, and a chunk written
    // through a system-memory shadow gets its commands and tail copied to
    // the GPU-visible memory.
    void Finalize(CmdStreamChunk* root);
    bool IsIdle() const;
    uint32_t ChunkSizeDwords() const;
    uint64_t GpuVirtAddr() const;
};

struct ChunkPoolDesc {
    GpuMemoryCreateInfo createInfo;
    GpuMemoryInternalCreateInfo internalInfo;
    uint64_t* pagingFence;
    uint32_t chunkSize;
    uint32_t chunksPerAllocation;
    bool shadow;
};

struct ChunkAllocation {
    ChunkPoolDesc desc;
    bool dummy;
    ListNode<ChunkAllocation> node;
    CmdStreamChunk* chunks;
    GpuMemory* gpuMemory;
    char* cpuAddr;
    char* shadow;
};

struct ChunkPool {
    IntrusiveList<ChunkAllocation> allocations;
    IntrusiveList<CmdStreamChunk> freeChunks;
    IntrusiveList<CmdStreamChunk> busyChunks;
    IntrusiveList<CmdStreamChunk> pendingChunks;
    ChunkPoolDesc desc;
};

// Where a recording writes when not even a dummy chunk can be had: a chunk of
// this thread's own that is rewound on every use. Its contents never reach
// the GPU; the recording has already failed with -4.
CmdStreamChunk* GetSinkChunk();

// The command allocator as the API core and the debug layers see it. The
// client-data word belongs to the layer above.
class ICmdAllocator {
public:
    virtual void Destroy() = 0;
    virtual ~ICmdAllocator() = default;
    virtual Result Reset() = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

// Carves GPU memory into command chunks for streams and hands out small
// linear allocators for recording scratch space. The device and command
// buffers below every layer only ever see allocators of their own kind.
class CmdAllocator : public ICmdAllocator {
public:
    enum PoolIndex : uint32_t { PoolCommandData = 0, PoolEmbeddedData = 1, PoolSystem = 2, PoolCount = 3 };

    CmdAllocator(Device* device, const CmdAllocatorCreateInfo& createInfo);

    static CmdAllocator* Of(ICmdAllocator* allocator) { return static_cast<CmdAllocator*>(allocator); }

    void Destroy() override { this->~CmdAllocator(); }
    ~CmdAllocator() override;
    Result Reset() override;

    static size_t GetSize(const CmdAllocatorCreateInfo& createInfo, Result* result);
    // Called by the device after construction.
    void InitLocks() { locksInitialised_ = true; }

    Result GetNewChunk(PoolIndex pool, CmdStreamChunk** chunk);
    CmdStreamChunk* GetDummyChunk();
    Result CreateAllocation(PoolIndex pool, bool dummy, CmdStreamChunk** chunk);
    // Gives a stream's chunks back; first is the stream's root chunk and
    // chunks[0..count) are all of them in recording order.
    void ReuseChunks(CmdAllocKind kind, bool systemMemory, CmdStreamChunk* const* chunks, uint32_t count);
    VirtualLinearAllocator* GetLinearAllocator();
    void ReturnLinearAllocator(VirtualLinearAllocator* allocator);

    // The chunk lock; a no-op guard when the allocator is not thread safe.
    class ChunkLockGuard {
    public:
        explicit ChunkLockGuard(CmdAllocator* allocator) : lock_(allocator->chunkLock_) {
            if (lock_ != nullptr) {
                lock_->lock();
            }
        }
        ~ChunkLockGuard() {
            if (lock_ != nullptr) {
                lock_->unlock();
            }
        }
        ChunkLockGuard(const ChunkLockGuard&) = delete;
        ChunkLockGuard& operator=(const ChunkLockGuard&) = delete;

    private:
        std::recursive_mutex* lock_;
    };

    bool ReuseEnabled() const { return (modeFlags_ & ModeReuse) != 0; }
    bool BusyTracking() const { return (modeFlags_ & ModeBusyTracking) != 0; }
    uint64_t LastPagingFence() const { return lastPagingFence_; }
    uint32_t ChunkSize(CmdAllocKind kind) const { return pools_[kind].desc.chunkSize; }
    Device* GetDevice() const { return device_; }
    ChunkPool& Pool(PoolIndex index) { return pools_[index]; }

    static constexpr uint32_t ModeReuse = 1u << 0;
    static constexpr uint32_t ModeBusyTracking = 1u << 1;
    static constexpr uint64_t LinearAllocatorSize = 64 * 1024;

private:
    Result InitAllocation(ChunkAllocation* allocation);
    void ReleaseAllocation(ChunkAllocation* allocation);
    void FreeAllAllocations();
    void DestroyLinearAllocators();

    Device* device_;
    uint32_t modeFlags_;
    std::recursive_mutex* chunkLock_;
    ChunkPool pools_[PoolCount];
    uint64_t lastPagingFence_ = 0;
    std::recursive_mutex* linearLock_;
    IntrusiveList<VirtualLinearAllocator> freeLinear_;
    IntrusiveList<VirtualLinearAllocator> usedLinear_;
    std::recursive_mutex chunkLockStorage_;
    std::recursive_mutex linearLockStorage_;
    bool locksInitialised_ = false;
};

} // namespace Platform
