#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "api/PlacedObject.h"
#include "core/Queue.h"
#include "gr/GrApi.h"

#include <mutex>

namespace Gr {

class Device;
class Fence;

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
class Queue : public PlacedObject<Platform::Queue> {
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
    Platform::Queue* PlatformQueue() const { return platform_; }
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

private:
    // Says which command buffer made the platform refuse a submission.
    void ExplainRefusal(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers);
    // Writes references into the array from `first` on; stops at the first
    // bad one.
    GR_RESULT ConvertReferences(uint32_t first, GR_UINT32 count, const GR_MEMORY_REF* pMemRefs, const char* function);
    GR_RESULT Init();

    GR_ENUM queueType_;
    Platform::GpuMemoryRef* refs_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t globalCount_ = 0;
    // Submissions on one queue are ordered; the platform queue and the
    // reference array are not safe for two threads at once.
    std::mutex lock_;
};

} // namespace Gr
