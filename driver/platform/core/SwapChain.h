#pragma once
// Base of the swap chains: hands out image indices first in, first out,
// couples the application's semaphore and fence to each acquire through the
// present scheduler, and frees an index when its present is done (or, with
// create flag bit 1, as soon as the present is queued).
#include "core/ISwapChain.h"
#include "core/Result.h"

#include <cstdint>
#include <mutex>

namespace Platform {

class Device;
class IFence;
class PresentScheduler;
class Queue;
class QueueSemaphore;

struct SwapChainCreateInfo {
    uint32_t fields[16];
    uint32_t Flags() const { return fields[0]; }
    uint32_t ImageCount() const { return fields[7]; }
    uint32_t PresentMode() const { return fields[15]; }
};

inline constexpr uint32_t SwapChainReleaseOnQueue = 1u << 1;
// Present mode 1: the operating system supplies the available images.
inline constexpr uint32_t PresentModeOsImages = 1;

// The semaphore is the one below every layer; the fence is the one of the
// layer the acquire is given to.
struct AcquireNextImageInfo {
    uint64_t timeoutNs; // all ones: for ever
    QueueSemaphore* semaphore;
    IFence* fence;
};

class SwapChain : public ISwapChain {
public:
    static constexpr uint32_t MaxImages = 16;

    // osReleasesOnPresent: the operating-system layer keeps images until
    // their presents complete, so flag bit 1 is dropped.
    SwapChain(Device* device, const SwapChainCreateInfo& info, bool osReleasesOnPresent);

    void Destroy() override { this->~SwapChain(); }
    ~SwapChain() override;
    Result AcquireNextImage(const AcquireNextImageInfo& info, uint32_t* index) override;
    Result WaitIdle() override;
    SwapChain* BaseSwapChain() override { return this; }
    const SwapChain* BaseSwapChain() const override { return this; }
    // The swap chain below every layer of one of any layer; null stays null.
    static SwapChain* Of(ISwapChain* chain) { return chain == nullptr ? nullptr : chain->BaseSwapChain(); }
    virtual void OnImageAcquired(uint32_t index) { (void)index; }
    // placement holds the image semaphores: ImageCount × the device's
    // queue-semaphore size. An image count of 0 or above 16 is -9.
    virtual Result Init(void* placement);
    virtual Result OsWaitForImage(uint64_t timeoutNs, uint32_t* index) {
        (void)timeoutNs;
        (void)index;
        return ErrorUnavailable;
    }

    // The present scheduler's worker reports a present done on queue.
    Result PresentDone(Queue* queue, uint32_t index);
    Result ReleaseImage(uint32_t index);

    // Nanoseconds to the milliseconds a wait takes, rounded up; all ones is
    // for ever and nothing else is (the rounding saturates below it).
    static uint32_t TimeoutToMilliseconds(uint64_t timeoutNs);

    const SwapChainCreateInfo& CreateInfo() const { return info_; }
    PresentScheduler* GetPresentScheduler() const { return scheduler_; }
    uint32_t FreeCount();
    uint32_t CompletedCount();

protected:
    // The operating-system layer's Init makes the scheduler before this Init.
    void SetPresentScheduler(PresentScheduler* scheduler) { scheduler_ = scheduler; }

private:
    void PushFree(uint32_t index);

    SwapChainCreateInfo info_;
    Device* device_;
    PresentScheduler* scheduler_ = nullptr;
    uint32_t free_[MaxImages] = {};
    uint32_t freeCount_ = 0;
    std::mutex freeLock_;
    uint32_t completed_[MaxImages] = {};
    uint32_t completedCount_ = 0;
    std::mutex completedLock_;
    QueueSemaphore* imageSemaphores_[MaxImages] = {};
    uint32_t semaphoreCount_ = 0;
    void* freeImages_ = nullptr; // the Windows semaphore counting free images
};

} // namespace Platform
