#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "gr/GrApi.h"

#include <mutex>

namespace Platform {
class Fence;
class GpuEvent;
class QueueSemaphore;
} // namespace Platform

namespace Gr {

class Device;

// A fence that a queue signals when a submission completes.
class Fence : public Object {
public:
    Fence(Device* device, GR_OBJECT handle) : device_(device), handle_(handle) {}
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_FENCE; }
    Object* GetDevice() const override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override;

    GR_RESULT GetStatus();
    Platform::Fence* PlatformFence() const { return fence_; }
    void SetPlatformFence(Platform::Fence* fence) { fence_ = fence; }

    static const DispatchBlock& Block();

private:
    Device* device_;
    GR_OBJECT handle_;
    Platform::Fence* fence_ = nullptr;
    std::mutex lock_;
};

// A GPU event that command buffers and the CPU set and reset.
class Event : public Object {
public:
    Event(Device* device, GR_OBJECT handle) : device_(device), handle_(handle) {}
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_EVENT; }
    Object* GetDevice() const override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    // Events need no memory of the application's.
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_SUCCESS; }

    GR_RESULT GetStatus();
    GR_RESULT Set();
    GR_RESULT Reset();
    void SetPlatformEvent(Platform::GpuEvent* event) { event_ = event; }

    static const DispatchBlock& Block();

private:
    GR_RESULT Checked(int32_t platformResult, const char* function);

    Device* device_;
    GR_OBJECT handle_;
    Platform::GpuEvent* event_ = nullptr;
};

// A semaphore one queue signals and another waits on (counts 0 to 31).
class QueueSemaphore : public Object {
public:
    QueueSemaphore(Device* device, GR_OBJECT handle) : device_(device), handle_(handle) {}
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_QUEUE_SEMAPHORE; }
    Object* GetDevice() const override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override;

    Platform::QueueSemaphore* PlatformSemaphore() const { return semaphore_; }
    void SetPlatformSemaphore(Platform::QueueSemaphore* semaphore) { semaphore_ = semaphore; }

private:
    Device* device_;
    GR_OBJECT handle_;
    Platform::QueueSemaphore* semaphore_ = nullptr;
};

struct QueueSemaphoreCreateInfo {
    GR_UINT32 initialCount;
    GR_FLAGS flags;
};
inline constexpr uint32_t QueueSemaphoreMaxCount = 31;
inline constexpr GR_FLAGS QueueSemaphoreShareable = 1u << 1;

// The device's entries that make and wait for them.
GR_RESULT CreateFenceEntry(GR_DEVICE device, const GR_FLAGS* pCreateInfo, GR_FENCE* pFence);
GR_RESULT WaitForFencesEntry(GR_DEVICE device, GR_UINT32 fenceCount, const GR_FENCE* pFences, GR_BOOL waitAll,
                             float timeout);
GR_RESULT CreateEventEntry(GR_DEVICE device, const GR_FLAGS* pCreateInfo, GR_EVENT* pEvent);
GR_RESULT CreateQueueSemaphoreEntry(GR_DEVICE device, const QueueSemaphoreCreateInfo* pCreateInfo,
                                    GR_QUEUE_SEMAPHORE* pSemaphore);

} // namespace Gr
