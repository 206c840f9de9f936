#pragma once
// What a swap chain asks of the operating-system layer's present scheduler,
// which owns a queue of its own and runs presents on a worker.
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class IFence;
class IImage;
class ISwapChain;
class Image;
class Queue;
class QueueSemaphore;
class SwapChain;

// One present of a swap chain's image (present mode 1: full screen).
struct PresentSwapChainInfo {
    uint32_t presentMode;
    // The image and swap chain of the layer the present is given to.
    IImage* srcImage;
    ISwapChain* swapChain;
    uint32_t imageIndex;
    // Bit 0: the present does not wait for vertical blank.
    uint32_t flags;
};

class PresentScheduler {
public:
    // Ends the scheduler and frees it the way its maker allocated it.
    virtual void Destroy() = 0;
    // Returns once every present handed to the scheduler has run.
    virtual Result WaitIdle() = 0;
    // On the scheduler's queue: wait for the image's semaphore, then signal
    // the application's semaphore and submit the application's fence (either
    // may be null), so neither is reached before the image is free on the GPU.
    virtual Result SignalOnAcquire(QueueSemaphore* imageSemaphore, QueueSemaphore* semaphore, IFence* fence) = 0;
    // Runs the present on queue or queues it behind queue's rendering of
    // the image; the image goes back to its swap chain once presented.
    virtual Result SubmitPresent(const PresentSwapChainInfo& info, Queue* queue) = 0;

protected:
    ~PresentScheduler() = default;
};

} // namespace Platform
