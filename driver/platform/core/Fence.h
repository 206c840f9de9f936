#pragma once
#include "core/Result.h"

#include <atomic>
#include <cstdint>

namespace Platform {

class Device;
class SubmissionContext;

struct FenceCreateInfo {
    uint32_t flags;
    const char16_t* eventName;
};

struct FenceOpenInfo {
    uint32_t flags;
    uint64_t eventHandle;
    const char16_t* eventName;
};

inline constexpr uint32_t FenceCreateSignaled = 1u << 0;
inline constexpr uint32_t FenceCreateInheritable = 1u << 1;
// Open: the caller keeps the handle; the fence never closes it.
inline constexpr uint32_t FenceOpenHandleNotOwned = 1u << 0;

// The fence as the API core and the debug layers see it. The client-data
// word belongs to the layer above: a decorator keeps its own address there.
class IFence {
public:
    virtual void Destroy() = 0;
    virtual ~IFence() = default;
    virtual Result GetStatus() const = 0;
    virtual Result Reset() = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

// CPU-visible completion of a submission: tied to a queue's submission
// context and one of its timestamps, with a manual-reset event that the
// kernel sets when the submission completes. The device and queues below
// every layer only ever see fences of their own kind: the layers hand down
// the fence they wrap.
class Fence : public IFence {
public:
    Fence() = default;

    static Fence* Of(IFence* fence) { return static_cast<Fence*>(fence); }
    static const Fence* Of(const IFence* fence) { return static_cast<const Fence*>(fence); }

    void Destroy() override { this->~Fence(); }
    ~Fence() override;
    Result GetStatus() const override;
    virtual Result Create(const FenceCreateInfo& info, bool makeEvent);
    virtual Result Open(const FenceOpenInfo& info);
    Result Reset() override;
    virtual Result Wait(Device* device, uint32_t count, IFence* const* fences, bool waitAll, uint64_t timeoutNs) const;

    // Ties the fence to a submission context as a pending submission.
    void Associate(SubmissionContext* context);
    // Waits for the context's newest submission.
    Result Stamp();
    void SetTimestamp(uint64_t timestamp) { timestamp_.exchange(timestamp); }
    uint64_t Timestamp() const { return timestamp_.load(); }
    SubmissionContext* Context() const { return context_; }
    // The event the kernel sets when the fence's submission completes; 0 when none.
    uint64_t EventHandle() const { return eventHandle_; }
    uint32_t Flags() const { return flags_; }

    static constexpr uint64_t PendingTimestamp = ~uint64_t{0};
    // Timeouts are whole milliseconds, rounded up; this many nanoseconds and
    // more wait the longest finite time, only all ones waits for ever.
    static constexpr uint64_t LongestFiniteWaitMs = 0xFFFFFFFEull;
    static constexpr uint64_t WaitForever = ~uint64_t{0};

private:
    bool NeverAttached() const;
    bool IsDone() const;

    uint32_t flags_ = 0x2;
    SubmissionContext* context_ = nullptr;
    std::atomic<uint64_t> timestamp_{0};
    uint64_t eventHandle_ = 0;
    bool handleNotOwned_ = false;
};

} // namespace Platform
