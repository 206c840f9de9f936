#pragma once
// What a swap chain asks of the operating-system layer's present scheduler,
// which owns a queue of its own and runs presents on a worker.
#include "core/Result.h"

namespace Platform {

class Fence;
class QueueSemaphore;

class PresentScheduler {
public:
    // Ends the scheduler and frees it the way its maker allocated it.
    virtual void Destroy() = 0;
    // Returns once every present handed to the scheduler has run.
    virtual Result WaitIdle() = 0;
    // On the scheduler's queue: wait for the image's semaphore, then signal
    // the application's semaphore and submit the application's fence (either
    // may be null), so neither is reached before the image is free on the GPU.
    virtual Result SignalOnAcquire(QueueSemaphore* imageSemaphore, QueueSemaphore* semaphore, Fence* fence) = 0;

protected:
    ~PresentScheduler() = default;
};

} // namespace Platform
