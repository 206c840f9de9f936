#pragma once
#include "core/Deque.h"
#include "core/IntrusiveList.h"
#include "core/PresentScheduler.h"
#include "core/Result.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Platform {

class CmdBuffer;
class ICmdBuffer;
class IPrivateScreen;
class PrivateScreen;
class CmdStream;
class Device;
class Engine;
class Fence;
class IFence;
class GpuMemory;
class IGpuMemory;
class IImage;
class IQueueSemaphore;
class QueueSemaphore;
class SubmissionContext;

// One range of a remap: the virtual memory's pages from virtualOffset on
// take the real memory's pages from realOffset on, or, without a real
// memory, lose their backing (flags 1: no access, 2: read as zero).
struct VirtualMemoryRemapRange {
    IGpuMemory* virtualMemory;
    uint64_t virtualOffset;
    IGpuMemory* realMemory;
    uint64_t realOffset;
    uint64_t size;
    uint32_t flags;
};

struct QueueCreateInfo {
    uint32_t queueType;
    uint32_t engineType;
    uint32_t engineIndex;
    uint32_t overrideValue;
    uint32_t priority;
    uint32_t flags;
    uint32_t engineKindValue;
    uint32_t ceRamOffset;
    uint32_t ceRamSizeDwords;
};

// Submissions and residency name objects of the layer they are given to:
// each debug layer hands the queue or device below the objects below it, so
// the hardware layer sees only its own.
struct GpuMemoryRef {
    uint32_t flags;
    IGpuMemory* memory;
};

// A command buffer's per-submission option, beside its command buffer:
// bit 0 of flags asks for it, and only then does it name a memory.
struct CmdBufferOption {
    uint32_t flags;
    IGpuMemory* memory;
};
static_assert(sizeof(CmdBufferOption) == 16);

struct SubmitInfo {
    uint32_t cmdBufferCount;
    ICmdBuffer* const* cmdBuffers;
    const CmdBufferOption* cmdBufferInfos;
    uint32_t memoryRefCount;
    const GpuMemoryRef* memoryRefs;
    uint32_t secondaryRefCount;
    const GpuMemoryRef* secondaryRefs;
    uint8_t passThrough[16];
    uint32_t limitedMemoryCount;
    IGpuMemory* const* limitedMemory;
    IFence* fence;
};

// What the queue's context adds to a submission: streams that run before
// the command buffers and after them, in array order.
struct InternalSubmitInfo {
    static constexpr uint32_t MaxPreambleStreams = 3;
    static constexpr uint32_t MaxPostambleStreams = 2;
    uint32_t counts[2];
    void* pointer;
    bool layerQuery;
    uint8_t hardwareData[64];
    CmdStream* preambleStreams[MaxPreambleStreams];
    uint32_t preambleCount;
    CmdStream* postambleStreams[MaxPostambleStreams];
    uint32_t postambleCount;
    // The context's internal command allocator stamp; the queue keeps the
    // largest of it and its command buffers'.
    uint64_t allocatorStamp;
    // Some command buffer of the submission ran vertex work on the geometry
    // stage.
    bool usesGsVertexPipelines;
};

struct PresentDirectInfo {
    uint32_t presentMode;
    // Bit 0: the present must not wait.
    uint32_t flags;
    // The image of the layer the present is given to; the destination is
    // the window, or the screen of a full-screen flip.
    const IImage* sourceImage;
    void* destination;
    uint64_t values[4];
    // Vertical blanks a full-screen flip waits for.
    uint32_t syncInterval;
};

inline constexpr uint32_t PresentModeFullscreen = 1;
inline constexpr uint32_t MaxLimitedMemory = 16;

// The hardware layer's per-queue context; timer queues use the base as is.
class QueueContext {
public:
    virtual Result PreProcessSubmit(InternalSubmitInfo* internalInfo, const SubmitInfo& submitInfo);
    virtual void PostProcessSubmit() {}
    virtual ~QueueContext() = default;
};

// One engine instance of a device and the queues that run on it.
class Engine {
public:
    Engine(Device* device, uint32_t engineType, uint32_t index)
        : device_(device), engineType_(engineType), index_(index) {}
    virtual ~Engine() = default;
    virtual Result Init() { return Success; }

    std::recursive_mutex& Lock() { return lock_; }
    IntrusiveList<class Queue>& Queues() { return queues_; }
    uint32_t Type() const { return engineType_; }
    uint32_t Index() const { return index_; }
    Device* GetDevice() const { return device_; }

private:
    Device* device_;
    uint32_t engineType_;
    uint32_t index_;
    IntrusiveList<class Queue> queues_;
    std::recursive_mutex lock_;
};

struct BatchedQueueCommand {
    enum Kind : uint32_t {
        Submit = 0,
        WaitSemaphore = 1,
        SignalSemaphore = 2,
        PresentDirect = 3,
        Delay = 4,
        AssociateFence = 5,
        KeyedMutexAcquire = 6,
        KeyedMutexRelease = 7,
    };
    uint32_t kind;
    union {
        struct {
            SubmitInfo submitInfo;
            InternalSubmitInfo internalInfo;
            void* arrays;
        } submit;
        QueueSemaphore* semaphore;
        PresentDirectInfo present;
        float delay;
        IFence* fence;
        struct {
            GpuMemory* memory;
            uint64_t key;
            uint32_t timeout;
        } keyedMutex;
    };
};

// The queue as the API core and the debug layers see it, in its binding
// order. The client-data word belongs to the layer above.
class IQueue {
public:
    virtual void Destroy() = 0;
    virtual ~IQueue() = default;
    virtual Result Submit(const SubmitInfo& submitInfo) = 0;
    virtual Result WaitIdle() = 0;
    virtual Result SignalQueueSemaphore(IQueueSemaphore* semaphore) = 0;
    virtual Result WaitQueueSemaphore(IQueueSemaphore* semaphore) = 0;
    virtual Result KeyedMutexAcquireSync(IGpuMemory* memory, uint64_t key, uint32_t timeout) = 0;
    virtual Result KeyedMutexReleaseSync(IGpuMemory* memory, uint64_t key) = 0;
    virtual Result SendOsNotification(const char16_t* a, const char16_t* b) = 0;
    virtual Result PresentDirect(const PresentDirectInfo& info) = 0;
    virtual Result PresentSwapChain(const PresentSwapChainInfo& info) = 0;
    virtual Result Delay(float delay) = 0;
    // A timer queue's wait of `delay` microseconds after the screen's next
    // vertical blank.
    virtual Result DelayAfterVsync(float delay, const IPrivateScreen* screen) = 0;
    // Remaps every range in one call; with a fence, the fence is reached
    // once the remap is done.
    virtual Result RemapVirtualMemoryPages(uint32_t count, const VirtualMemoryRemapRange* ranges, IFence* fence) = 0;
    virtual Result CopyVirtualMemoryPageMappings() = 0;
    virtual Result AssociateFenceWithLastSubmit(IFence* fence) = 0;
    virtual void SetExecutionPriority(uint32_t priority) = 0;
    virtual Result QueryAllocationCount(uint64_t* count) const = 0;
    virtual uint32_t GetQueueType() const = 0;
    virtual uint32_t GetEngineType() const = 0;
    virtual Result QueryKernelContextInfo(void* out) const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

// Base of every hardware queue. A queue that waits on a semaphore whose
// signal has not been submitted becomes stalled: its later operations are
// recorded in order and replayed when the semaphore releases it. The device
// below every layer only ever sees queues of its own kind.
class Queue : public IQueue {
public:
    Queue(Device* device, const QueueCreateInfo& createInfo);

    static Queue* Of(IQueue* queue) { return static_cast<Queue*>(queue); }

    void Destroy() override;
    ~Queue() override;
    Result Submit(const SubmitInfo& submitInfo) override { return SubmitInternal(submitInfo, false); }
    Result WaitIdle() override;
    Result SignalQueueSemaphore(IQueueSemaphore* semaphore) override;
    Result WaitQueueSemaphore(IQueueSemaphore* semaphore) override;
    Result KeyedMutexAcquireSync(IGpuMemory* memory, uint64_t key, uint32_t timeout) override;
    Result KeyedMutexReleaseSync(IGpuMemory* memory, uint64_t key) override;
    Result SendOsNotification(const char16_t* a, const char16_t* b) override {
        (void)a;
        (void)b;
        return Unsupported;
    }
    Result PresentDirect(const PresentDirectInfo& info) override { return PresentDirectInternal(info, true); }
    // A swap chain's present goes to the swap chain's present scheduler
    // with this queue; never batched. A null image or swap chain is -8; an
    // image that is not presentable (flip-capable for full screen) or an
    // index past the swap chain's images is -9. Counted in every case.
    Result PresentSwapChain(const PresentSwapChainInfo& info) override;
    Result Delay(float delay) override;
    Result DelayAfterVsync(float delay, const IPrivateScreen* screen) override;
    Result RemapVirtualMemoryPages(uint32_t, const VirtualMemoryRemapRange*, IFence*) override { return Unsupported; }
    Result CopyVirtualMemoryPageMappings() override { return Unsupported; }
    Result AssociateFenceWithLastSubmit(IFence* fence) override;
    void SetExecutionPriority(uint32_t priority) override { executionPriority_ = priority; }
    Result QueryAllocationCount(uint64_t* count) const override;
    uint32_t GetQueueType() const override { return queueType_; }
    uint32_t GetEngineType() const override { return engineType_; }
    Result QueryKernelContextInfo(void* out) const override {
        (void)out;
        return ErrorUnavailable;
    }
    virtual Result Init(void* contextPlacement);
    virtual Result OsSubmit(const SubmitInfo& submitInfo, const InternalSubmitInfo& internalInfo) = 0;
    virtual Result OsWaitIdle() = 0;
    // screen: null for a plain delay, else the private screen whose vertical
    // blank the delay follows.
    virtual Result OsDelay(float delay, const PrivateScreen* screen) = 0;
    virtual Result OsPresentDirect(const PresentDirectInfo& info) = 0;
    virtual Result OsSignalQueueSemaphore(uint32_t kernelHandle) = 0;
    virtual Result OsWaitQueueSemaphore(uint32_t kernelHandle) = 0;

    Result SubmitInternal(const SubmitInfo& submitInfo, bool bypassBatching);
    Result SignalSemaphoreInternal(QueueSemaphore* semaphore, bool bypassBatching);
    Result WaitSemaphoreInternal(QueueSemaphore* semaphore, bool bypassBatching);
    Result PresentDirectInternal(const PresentDirectInfo& info, bool countPresent);
    Result ReleaseFromStalledState();
    Result LinkToEngine();

    bool IsStalled() const { return stalled_; }
    void SetStalledOn(QueueSemaphore* semaphore) { stalledOn_ = semaphore; }
    QueueSemaphore* StalledOn() const { return stalledOn_; }
    uint32_t PendingBatchedSubmits() const { return pendingBatchedSubmits_.load(); }
    uint64_t BatchedCount() const { return batch_.Count(); }
    Device* GetDevice() const { return device_; }
    Engine* GetEngine() const { return engine_; }
    SubmissionContext* GetSubmissionContext() const { return submissionContext_; }
    CmdBuffer* InternalCmdBuffer() const { return internalCmdBuffer_; }
    uint32_t EngineIndex() const { return engineIndex_; }
    uint32_t OverrideValue() const { return overrideValue_; }
    uint32_t DeviceMaskedValue() const { return deviceMaskedValue_; }
    uint32_t ExecutionPriority() const { return executionPriority_; }
    uint32_t CeRamOffset() const { return ceRamOffset_; }
    uint32_t CeRamSizeDwords() const { return ceRamSizeDwords_; }
    uint32_t Flags() const { return flags_; }

    ListNode<Queue> deviceNode;
    ListNode<Queue> engineNode;

protected:
    // The operating-system layer creates the context at initialisation.
    void SetSubmissionContext(SubmissionContext* context) { submissionContext_ = context; }

private:
    Result ValidateSubmit(const SubmitInfo& submitInfo) const;
    Result SubmitBatched(const SubmitInfo& submitInfo, const InternalSubmitInfo& internalInfo);
    Result AppendBatched(const BatchedQueueCommand& command);
    void TieFence(IFence* fence);
    Result AssociateFenceNow(IFence* fence);
    Result RunBatched(BatchedQueueCommand& command, bool* stillStalled);

    Device* device_;
    uint32_t queueType_;
    uint32_t engineType_;
    uint32_t engineIndex_;
    uint32_t overrideValue_;
    Engine* engine_ = nullptr;
    SubmissionContext* submissionContext_ = nullptr;
    CmdBuffer* internalCmdBuffer_ = nullptr;
    uint32_t flags_ = 0;
    uint32_t deviceMaskedValue_ = 0;
    uint32_t engineKindValue_ = 0;
    QueueContext* context_ = nullptr;
    volatile bool stalled_ = false;
    QueueSemaphore* stalledOn_ = nullptr;
    std::atomic<uint32_t> pendingBatchedSubmits_{0};
    Deque<BatchedQueueCommand, 256> batch_;
    std::recursive_mutex lock_;
    uint32_t executionPriority_ = 0;
    uint32_t ceRamOffset_ = 0;
    uint32_t ceRamSizeDwords_ = 0;
};

} // namespace Platform
