#pragma once
#include "core/AllocCallbacks.h"
#include "core/Deque.h"
#include "core/Result.h"

#include <cstdint>
#include <mutex>

namespace Platform {

class Device;
class Queue;

struct QueueSemaphoreCreateInfo {
    uint32_t flags;
    uint32_t maxCount;
    uint32_t initialCount;
};

struct ExternalQueueSemaphoreOpenInfo {
    uint32_t flags;
    uint64_t handle;
};

inline constexpr uint32_t SemaphoreShareable = 1u << 0;
inline constexpr uint32_t SemaphoreNtHandle = 1u << 1;
inline constexpr uint32_t SemaphoreExternal = 1u << 2;

// The queue semaphore as the API core and the debug layers see it. The
// client-data word belongs to the layer above.
class IQueueSemaphore {
public:
    virtual void Destroy() = 0;
    virtual ~IQueueSemaphore() = default;
    virtual bool HasStalledQueues() = 0;
    virtual uint64_t GetShareHandle() const = 0;
    virtual uint32_t GetKernelHandle() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

// Orders work between queues through a kernel semaphore. A wait that comes
// before its signal is not sent to the kernel: the waiting queue stalls until
// the signal arrives. The device and queues below every layer only ever see
// semaphores of their own kind.
class QueueSemaphore : public IQueueSemaphore {
public:
    explicit QueueSemaphore(Device* device) : device_(device) {}

    static QueueSemaphore* Of(IQueueSemaphore* semaphore) { return static_cast<QueueSemaphore*>(semaphore); }
    static const QueueSemaphore* Of(const IQueueSemaphore* semaphore) {
        return static_cast<const QueueSemaphore*>(semaphore);
    }

    void Destroy() override { this->~QueueSemaphore(); }
    ~QueueSemaphore() override;
    uint64_t GetShareHandle() const override;
    uint32_t GetKernelHandle() const override { return kernelHandle_; }
    virtual Result OpenFromSameProcess(QueueSemaphore* semaphore);
    virtual Result OpenFromOutsideHandle(const ExternalQueueSemaphoreOpenInfo& info);
    virtual Result Signal(Queue* queue) = 0;
    virtual Result Wait(Queue* queue, bool* stalled) = 0;
    virtual Result CreateKernelObject(const QueueSemaphoreCreateInfo& info);
    virtual Result SignalKernel(Queue* queue);
    virtual Result WaitKernel(Queue* queue);
    // The process-local semaphore that tracks waits for this one, if any.
    virtual class LocalQueueSemaphore* Owner() { return nullptr; }

    uint32_t Flags() const { return flags_; }
    Device* GetDevice() const { return device_; }

    static constexpr uint32_t FlagShareable = 1u << 0;
    static constexpr uint32_t FlagOpened = 1u << 1;
    static constexpr uint32_t FlagExternal = 1u << 2;
    static constexpr uint32_t FlagNtSharing = 1u << 3;

protected:
    bool Untracked() const { return (flags_ & (FlagShareable | FlagExternal)) != 0; }

    Device* device_;
    uint32_t kernelHandle_ = 0;
    uint64_t shareHandle_ = 0;
    uint32_t flags_ = 0;
};

class LocalQueueSemaphore : public QueueSemaphore {
public:
    explicit LocalQueueSemaphore(Device* device);
    ~LocalQueueSemaphore() override;

    bool HasStalledQueues() override;
    Result Signal(Queue* queue) override;
    Result Wait(Queue* queue, bool* stalled) override;
    LocalQueueSemaphore* Owner() override { return this; }
    virtual Result Init(const QueueSemaphoreCreateInfo& info);

    // The wait through an alias names the alias as the object waited on.
    Result WaitThrough(Queue* queue, QueueSemaphore* waitedOn, bool* stalled);
    bool HasStalledQueuesThrough(const QueueSemaphore* waitedOn);
    void ResetAfterOpen() { signalCount_ = 0; }

    uint64_t SignalCount() const { return signalCount_; }
    uint64_t WaitCount() const { return waitCount_; }

private:
    struct StalledEntry {
        Queue* queue;
        QueueSemaphore* waitedOn;
        uint64_t waitNumber;
    };

    Result ReleaseStalledQueues();

    std::recursive_mutex lock_;
    Deque<StalledEntry, 256> stalled_;
    AllocCallbacks callbacks_;
    uint64_t signalCount_ = 0;
    uint64_t waitCount_ = 0;
};

class OpenedQueueSemaphore : public QueueSemaphore {
public:
    explicit OpenedQueueSemaphore(Device* device) : QueueSemaphore(device) {}

    bool HasStalledQueues() override;
    Result OpenFromSameProcess(QueueSemaphore* semaphore) override;
    Result Signal(Queue* queue) override;
    Result Wait(Queue* queue, bool* stalled) override;
    LocalQueueSemaphore* Owner() override { return target_; }

private:
    LocalQueueSemaphore* target_ = nullptr;
};

} // namespace Platform
