#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "api/PlacedObject.h"
#include "core/Fence.h"
#include "core/GpuEvent.h"
#include "core/QueueSemaphore.h"
#include "gr/GrApi.h"

#include <mutex>

namespace Gr {

class Device;

// A fence that a queue signals when a submission completes.
class Fence : public PlacedObject<Platform::IFence> {
public:
    Fence(Device* device, GR_OBJECT handle) : PlacedObject(device, handle) {}
    uint32_t GetType() const override { return GR_OBJECT_TYPE_FENCE; }
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override;

    GR_RESULT GetStatus();
    // The platform's status, read under the fence's lock.
    Platform::Result PlatformStatus();
    Platform::IFence* PlatformFence() const { return platform_; }

    static const DispatchBlock& Block();

private:
    std::mutex lock_;
};

// A GPU event that command buffers and the CPU set and reset.
class Event : public PlacedObject<Platform::IGpuEvent> {
public:
    Event(Device* device, GR_OBJECT handle) : PlacedObject(device, handle) {}
    uint32_t GetType() const override { return GR_OBJECT_TYPE_EVENT; }
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    // Events need no memory of the application's.
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_SUCCESS; }

    GR_RESULT GetStatus();
    GR_RESULT Set();
    GR_RESULT Reset();
    // The event below every debug layer, which command buffers write.
    Platform::GpuEvent* PlatformEvent() const { return platform_->BaseGpuEvent(); }

    static const DispatchBlock& Block();

private:
    GR_RESULT Checked(int32_t platformResult, const char* function);
};

// A semaphore one queue signals and another waits on (counts 0 to 31).
class QueueSemaphore : public PlacedObject<Platform::IQueueSemaphore> {
public:
    QueueSemaphore(Device* device, GR_OBJECT handle) : PlacedObject(device, handle) {}
    uint32_t GetType() const override { return GR_OBJECT_TYPE_QUEUE_SEMAPHORE; }
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override;
    // Whether queues wait on the semaphore (asked only by the validation
    // layer: without it the call succeeds and writes nothing), and its share
    // and kernel handles for other APIs.
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;

    Platform::IQueueSemaphore* PlatformSemaphore() const { return platform_; }
};

struct QueueSemaphoreCreateInfo {
    GR_UINT32 initialCount;
    GR_FLAGS flags;
};
inline constexpr uint32_t QueueSemaphoreMaxCount = 31;
inline constexpr GR_FLAGS QueueSemaphoreShareable = 1u << 1;

// A fence wait's timeout in seconds as the platform waits it, in
// nanoseconds computed in 32-bit floating point: a negative or unordered
// timeout waits not at all, one past the 64-bit range (infinity among
// them) waits for ever (all ones).
uint64_t FenceTimeoutNanoseconds(float seconds);

// The device's entries that make and wait for them.
GR_RESULT CreateFenceEntry(GR_DEVICE device, const GR_FLAGS* pCreateInfo, GR_FENCE* pFence);
GR_RESULT WaitForFencesEntry(GR_DEVICE device, GR_UINT32 fenceCount, const GR_FENCE* pFences, GR_BOOL waitAll,
                             float timeout);
GR_RESULT CreateEventEntry(GR_DEVICE device, const GR_FLAGS* pCreateInfo, GR_EVENT* pEvent);
GR_RESULT CreateQueueSemaphoreEntry(GR_DEVICE device, const QueueSemaphoreCreateInfo* pCreateInfo,
                                    GR_QUEUE_SEMAPHORE* pSemaphore);

// grCalibrateGpuTimestamp (device extension slot 23): the platform device's two
// calibrated clock values, in its order; a null output is explained
// (message 10, naming no object).
GR_RESULT CalibrateGpuTimestampEntry(GR_DEVICE device, GR_UINT64* pCalibrationData);

// grOpenSharedQueueSemaphore's open information: another device's semaphore.
struct QueueSemaphoreOpenInfo {
    GR_QUEUE_SEMAPHORE sharedSemaphore;
};
// grOpenSharedQueueSemaphore (device slot 16): a semaphore the platform
// refuses as not shareable is explained (message 351) and answered
// unavailable; one of a device it cannot be opened on is explained
// (message 353).
GR_RESULT OpenSharedQueueSemaphoreEntry(GR_DEVICE device, const QueueSemaphoreOpenInfo* pOpenInfo,
                                        GR_QUEUE_SEMAPHORE* pSemaphore);

} // namespace Gr
