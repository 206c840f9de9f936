#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "api/PlacedObject.h"
#include "core/Queue.h"
#include "core/VirtualLinearAllocator.h"
#include "gr/GrApi.h"

#include <mutex>

namespace Platform {
class Fence;
class GpuMemory;
} // namespace Platform

namespace Gr {

class Device;
class Fence;

// Memories of presentable images that one submission may name.
inline constexpr uint32_t MaxPresentableMemories = 16;
// Memories whose residency one fence releases.
inline constexpr uint32_t ReferenceBatchSize = 64;

// One object to move: where it is bound now, where it goes, and how many
// bytes it takes.
struct Migration {
    Object* object;
    GR_GPU_MEMORY currentMemory;
    uint64_t currentOffset;
    GR_GPU_MEMORY newMemory;
    uint64_t newOffset;
    uint64_t size;
};

// A queue the device makes at its creation over the platform's queue of the
// same type; the application only borrows it through grGetDeviceQueue.
class Queue : public PlacedObject<Platform::IQueue> {
public:
    Queue(Device* device, GR_OBJECT handle, GR_ENUM queueType) : PlacedObject(device, handle), queueType_(queueType) {}
    ~Queue() override;
    uint32_t GetType() const override { return GR_OBJECT_TYPE_QUEUE; }
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    // The device owns its queues: the application cannot destroy one.
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

    GR_ENUM QueueType() const { return queueType_; }
    // 0 universal, 1 compute (dedicated ones too), 2 DMA, 3 timer: the
    // recording index of the command buffers it runs.
    uint32_t Kind() const;
    Platform::IQueue* PlatformQueue() const { return platform_; }
    uint32_t ReferenceCapacity() const { return capacity_; }
    uint32_t GlobalReferenceCount() const { return globalCount_; }

    // The references travel with each submission: the global ones first,
    // then the submission's own.
    GR_RESULT Submit(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers, GR_UINT32 memRefCount,
                     const GR_MEMORY_REF* pMemRefs, GR_FENCE fence);
    GR_RESULT SetGlobalMemReferences(GR_UINT32 memRefCount, const GR_MEMORY_REF* pMemRefs);
    GR_RESULT WaitIdle();
    GR_RESULT Delay(float delay);
    // Waits after the vertical sync of a private display (timer queues).
    GR_RESULT DelayAfterVsync(float delay, GR_OBJECT display);
    // Copies each object's memory to its new place on this queue and binds
    // it there.
    GR_RESULT MigrateObjects(uint32_t count, const Migration* migrations, Fence* fence);
    // Only compute queues of a GPU that offers queue priorities have one.
    GR_RESULT SetExecutionPriority(GR_ENUM priority);

    // Made and ended by the device only.
    static GR_RESULT Create(Device* device, GR_ENUM queueType, GR_QUEUE* pQueue);
    static void Release(GR_QUEUE queue);

    static const DispatchBlock& Block();
    static const ExtensionTable& Table();

    // Whether the kernel learns a submission's memories from the submission
    // itself; otherwise they are made resident on the queue around it.
    bool ReferencesTravel() const;
    // Per-submission references still waiting for their fence.
    uint32_t PendingReferenceBatches() const;
    // The memory is being freed: its residency ends with it, so no batch
    // may name it any more.
    void ForgetMemory(Platform::IGpuMemory* memory);

private:
    // The references of one global set and the submission behind it, as
    // the platform takes them, and the presentable memories among them.
    struct ReferenceHalf {
        Platform::GpuMemoryRef* refs = nullptr;
        Platform::IGpuMemory** memories = nullptr;
        Platform::IGpuMemory* presentable[MaxPresentableMemories] = {};
        uint32_t presentableCount = 0;
    };
    // Memories whose residency ends when the fence behind the record signals.
    struct ReferenceBatch {
        Platform::IFence* fence;
        ReferenceBatch* next;
        uint32_t count;
        bool fromHost;
        Platform::IGpuMemory* memories[ReferenceBatchSize];
    };

    // Says which command buffer made the platform refuse a submission.
    void ExplainRefusal(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers);
    // Writes references into a half from `first` on, with the presentable
    // ones behind the half's first `presentableBase`; stops at the first bad
    // one.
    GR_RESULT ConvertReferences(ReferenceHalf& half, uint32_t first, uint32_t presentableBase, GR_UINT32 count,
                                const GR_MEMORY_REF* pMemRefs, const char* function);
    GR_RESULT Init();
    // Residency batches, under the queue lock.
    void RetireBatches();
    void DeferRemoval(Platform::IGpuMemory* const* memories, uint32_t count);
    ReferenceBatch* AcquireBatch();
    void RemoveNow(Platform::IGpuMemory* const* memories, uint32_t count);
    void FreeBatches(ReferenceBatch* list);

    // The command buffers and fence of one migration (QueueMigrations.cpp):
    // the copies, then, when the caller brought a fence of its own, an empty
    // command buffer whose completion the set's fence tracks.
    struct MigrationSet {
        GR_CMD_BUFFER copies = nullptr;
        GR_CMD_BUFFER tracker = nullptr;
        GR_FENCE fence = nullptr;
        MigrationSet* next = nullptr;
    };
    GR_RESULT AcquireMigrationSet(MigrationSet** set);
    // Sets whose fence has signalled, and every older one, become free.
    void RecycleMigrationSets();
    GR_RESULT MakeMigrationCmdBuffer(GR_CMD_BUFFER* cmdBuffer) const;
    // Records and submits the copies into a set, then the tracker.
    GR_RESULT SubmitMigration(MigrationSet* set, uint32_t count, const Migration* migrations, uint32_t refCount,
                              const GR_MEMORY_REF* refs, Fence* fence);
    static void DestroyMigrationSet(MigrationSet* set);
    static void DestroyMigrationSets(MigrationSet* list);

    GR_ENUM queueType_;
    uint32_t capacity_ = 0;
    uint32_t globalCount_ = 0;
    ReferenceHalf halves_[2];
    uint32_t current_ = 0;
    size_t fenceSize_ = 0;
    ReferenceBatch* pendingHead_ = nullptr;
    ReferenceBatch* pendingTail_ = nullptr;
    ReferenceBatch* freeBatches_ = nullptr;
    // Migrations in flight, newest first, and the sets free for the next.
    MigrationSet* migrationsInFlight_ = nullptr;
    MigrationSet* freeMigrationSets_ = nullptr;
    // The reference arrays and the batch records: committed as they are
    // taken, released with the queue.
    Platform::VirtualLinearAllocator arrays_{0x300000};
    // Per-submission arrays: taken under the queue lock and given back when
    // the submission ends, so submitting allocates nothing from the host.
    Platform::VirtualLinearAllocator scratch_{256000};
    // Submissions on one queue are ordered; the platform queue and the
    // reference arrays are not safe for two threads at once.
    mutable std::mutex lock_;
};

} // namespace Gr
