#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "gr/GrApi.h"

#include <mutex>

namespace Platform {
class Queue;
} // namespace Platform

namespace Gr {

class Device;

// A queue the device makes at its creation over the platform's queue of the
// same type; the application only borrows it through grGetDeviceQueue.
class Queue : public Object {
public:
    Queue(Device* device, GR_OBJECT handle, GR_ENUM queueType)
        : device_(device), handle_(handle), queueType_(queueType) {}
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_QUEUE; }
    Object* GetDevice() const override;
    // The device owns its queues: the application cannot destroy one.
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

    GR_ENUM QueueType() const { return queueType_; }
    Platform::Queue* PlatformQueue() const { return queue_; }
    GR_RESULT Submit(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers, GR_FENCE fence);
    GR_RESULT WaitIdle();

    // Made and ended by the device only.
    static GR_RESULT Create(Device* device, GR_ENUM queueType, GR_QUEUE* pQueue);
    static void Release(GR_QUEUE queue);

    static const DispatchBlock& Block();

private:
    // Says which command buffer made the platform refuse a submission.
    void ExplainRefusal(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers);

    Device* device_;
    GR_OBJECT handle_;
    GR_ENUM queueType_;
    Platform::Queue* queue_ = nullptr;
    // Submissions on one queue are ordered; the platform queue is not
    // safe for two threads at once.
    std::mutex lock_;
};

} // namespace Gr
