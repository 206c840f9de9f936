#pragma once
// The present scheduler a Windows swap chain owns: a present that the
// calling queue may carry out at once runs there; any other becomes a job
// for the scheduler's worker thread, which waits until the GPU has finished
// the image and presents it on the scheduler's own queue, so the
// application never blocks on the present. Images go back to their swap
// chain when their present has run (a flipped image when the next flip
// replaces it on screen).
#include "core/PresentScheduler.h"
#include "core/Result.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Platform {
class IFence;
class Image;
class Queue;
class SwapChain;
} // namespace Platform

namespace Wddm {

class Device;

namespace SwapChainPresentFlag {
// The present does not wait for vertical blank.
inline constexpr uint32_t Immediate = 1u << 0;
} // namespace SwapChainPresentFlag

// One present of a swap chain's image; kind 0 blits into the window,
// any other flips.
struct SwapChainPresentInfo {
    uint32_t presentKind;
    ::Platform::Image* image;
    ::Platform::SwapChain* swapChain;
    uint32_t imageIndex;
    uint32_t flags;
};

class PresentScheduler final : public ::Platform::PresentScheduler {
public:
    // The scheduler, its fence and its two queues.
    static size_t GetPlacementSize(Device* device);

    // synchronised: the swap chain's presents wait for vertical blank.
    PresentScheduler(HWND window, bool synchronised, Device* device);
    ~PresentScheduler();
    PresentScheduler(const PresentScheduler&) = delete;
    PresentScheduler& operator=(const PresentScheduler&) = delete;

    // memory: behind the object, for the fence and the queues.
    ::Platform::Result Init(void* memory);
    void Destroy() override { this->~PresentScheduler(); }
    // Returns once every queued present has run and both queues are idle.
    ::Platform::Result WaitIdle() override;
    ::Platform::Result SignalOnAcquire(::Platform::QueueSemaphore* imageSemaphore,
                                       ::Platform::QueueSemaphore* semaphore, ::Platform::IFence* fence) override;
    // Runs the present at once on queue when it can, else queues it for the
    // worker behind queue's rendering of the image. A present that cannot be
    // queued gives its image back.
    ::Platform::Result Submit(const SwapChainPresentInfo& info, ::Platform::Queue* queue);
    // A present of the core's queues: full screen flips, the rest blit.
    ::Platform::Result SubmitPresent(const ::Platform::PresentSwapChainInfo& info, ::Platform::Queue* queue) override;

    ::Platform::Queue* SignalQueue() const { return signalQueue_; }
    ::Platform::Queue* PresentQueue() const { return presentQueue_; }
    bool WorkerRunning() const { return workerRunning_; }

private:
    enum class JobType : uint32_t { Exit = 0, Flush = 1, Present = 2 };
    struct Job {
        Job* next;
        JobType type;
        ::Platform::IFence* fence;
        SwapChainPresentInfo present;
    };

    bool CanPresentNow(const SwapChainPresentInfo& info, const ::Platform::Queue* queue) const;
    ::Platform::Result PresentNow(const SwapChainPresentInfo& info, ::Platform::Queue* queue);
    // Presents the image and gives back the image a flip held on screen.
    ::Platform::Result PresentAndReleaseHeld(const SwapChainPresentInfo& info, uint32_t presentMode,
                                             ::Platform::Queue* queue, bool sync);
    ::Platform::Result BlitPresent(const SwapChainPresentInfo& info, ::Platform::Queue* queue, bool sync);
    ::Platform::Result FlipPresent(const SwapChainPresentInfo& info, ::Platform::Queue* queue, bool wait);
    ::Platform::Result WaitForFlip(const SwapChainPresentInfo& info, ::Platform::Queue* queue);
    // -1 when the window is gone, else the kernel's answer.
    ::Platform::Result WaitForVerticalBlank();
    ::Platform::Result ReleaseImage(const SwapChainPresentInfo& info, ::Platform::Queue* queue);
    // Ends the hold of the flipped image; true when there was one.
    bool TakeHeld(SwapChainPresentInfo* held);
    ::Platform::Result SubmitFence(::Platform::Queue* queue, Job* job);
    ::Platform::Result StartWorker();
    Job* TakeJob();
    void ReturnJob(Job* job);
    void PostJob(Job* job);
    static DWORD WINAPI WorkerMain(LPVOID self);
    void RunWorker();
    ::Platform::Result CreateQueue(uint32_t queueType, uint32_t engineType, void** memory, ::Platform::Queue** queue);

    Device* device_;
    HWND window_;
    bool synchronised_;
    ::Platform::IFence* fence_ = nullptr;
    ::Platform::Queue* signalQueue_ = nullptr;
    ::Platform::Queue* presentQueue_ = nullptr;
    std::mutex freeLock_;
    Job* freeJobs_ = nullptr;
    std::mutex workLock_;
    Job* workHead_ = nullptr;
    Job* workTail_ = nullptr;
    HANDLE workSemaphore_ = nullptr;
    HANDLE doneSemaphore_ = nullptr;
    HANDLE thread_ = nullptr;
    Job* exitJob_ = nullptr;
    std::atomic<bool> workerRunning_{false};
    // The image on screen after a flip, given back at the next one.
    std::mutex heldLock_;
    SwapChainPresentInfo held_ = {};
    bool holding_ = false;
};

} // namespace Wddm
