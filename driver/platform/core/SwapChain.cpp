/*
 * Hands out swap chain images and takes them back. When the chain owns its images, a FIFO list
 * under a lock says which indices are free and a Win32 semaphore counts them, so an acquire can
 * sleep until one returns. Init must succeed before the first acquire, as it makes that semaphore
 * and one queue semaphore per image. An acquired image's queue semaphore goes to the scheduler,
 * and PresentDone signals it on the presenting queue. With OS images none of these semaphores
 * exist: the OS wait picks the index and presents are only recorded.
 */
#include "core/SwapChain.h"

#include "core/Device.h"
#include "core/PresentScheduler.h"
#include "core/Queue.h"
#include "core/QueueSemaphore.h"

#include <windows.h>

namespace Platform {

SwapChain::SwapChain(Device* device, const SwapChainCreateInfo& info, bool osReleasesOnPresent)
    : info_(info), device_(device) {
    // With the flag cleared, PresentDone returns the image itself instead of leaving that to a
    // separate ReleaseImage call.
    if (osReleasesOnPresent) {
        info_.fields[0] &= ~SwapChainReleaseOnQueue;
    }
    // A constructor cannot report an error, so the count is only clamped to keep the fill inside
    // the array; Init refuses the bad count.
    const uint32_t n = info_.ImageCount() < MaxImages ? info_.ImageCount() : MaxImages;
    for (uint32_t i = 0; i < n; ++i) {
        free_[i] = i;
    }
    freeCount_ = n;
}

SwapChain::~SwapChain() {
    if (scheduler_ != nullptr) {
        scheduler_->Destroy();
        scheduler_ = nullptr;
    }
    // Only semaphores that were created are counted, so this also cleans up after an Init that
    // stopped halfway.
    for (uint32_t i = 0; i < semaphoreCount_; ++i) {
        imageSemaphores_[i]->Destroy();
    }
    if (freeImages_ != nullptr) {
        CloseHandle(freeImages_);
    }
}

uint32_t SwapChain::TimeoutToMilliseconds(uint64_t timeoutNs) {
    if (timeoutNs == ~uint64_t{0}) {
        return INFINITE;
    }
    // Rounds up so a short wait does not become a poll: 1 ns gives 1 ms, and 1500000 ns gives 2
    // ms.
    const uint64_t ms = timeoutNs / 1000000 + (timeoutNs % 1000000 != 0 ? 1 : 0);
    // A long finite timeout stays one below INFINITE, which would otherwise wait forever.
    return ms >= INFINITE ? INFINITE - 1 : static_cast<uint32_t>(ms);
}

Result SwapChain::Init(void* placement) {
    const uint32_t n = info_.ImageCount();
    // The lists hold 16 images; more would write past them.
    if (n == 0 || n > MaxImages) {
        return ErrorInvalidValue;
    }
    if (info_.PresentMode() == PresentModeOsImages) {
        return Success;
    }
    freeImages_ = CreateSemaphoreW(nullptr, static_cast<LONG>(n), static_cast<LONG>(n), nullptr);
    if (freeImages_ == nullptr) {
        return ErrorInitializationFailed;
    }
    const QueueSemaphoreCreateInfo create{0, device_->MaxQueueSemaphoreCount(), 1};
    Result sizeResult = Success;
    const size_t size = device_->GetQueueSemaphoreSize(create, &sizeResult);
    if (sizeResult != Success) {
        return sizeResult;
    }
    // The caller's memory must hold n objects of this size back to back, and must outlive the swap
    // chain.
    auto* place = static_cast<char*>(placement);
    for (uint32_t i = 0; i < n; ++i) {
        IQueueSemaphore* semaphore = nullptr;
        const Result result = device_->CreateQueueSemaphore(create, place + i * size, &semaphore);
        if (result != Success) {
            return result;
        }
        imageSemaphores_[semaphoreCount_++] = QueueSemaphore::Of(semaphore);
    }
    return Success;
}

void SwapChain::PushFree(uint32_t index) {
    std::lock_guard guard(freeLock_);
    if (freeCount_ < MaxImages) {
        free_[freeCount_++] = index;
    }
}

Result SwapChain::AcquireNextImage(const AcquireNextImageInfo& info, uint32_t* index) {
    if (index == nullptr) {
        return ErrorInvalidPointer;
    }
    const bool osImages = info_.PresentMode() == PresentModeOsImages;
    uint32_t taken = 0;
    if (osImages) {
        const Result result = OsWaitForImage(info.timeoutNs, &taken);
        if (result != Success) {
            return result;
        }
    } else {
        // The wait claims one list entry before the lock is taken; sleeping under the lock would
        // block the PushFree that ends the wait.
        if (WaitForSingleObject(freeImages_, TimeoutToMilliseconds(info.timeoutNs)) != WAIT_OBJECT_0) {
            return Timeout;
        }
        std::lock_guard guard(freeLock_);
        // The longest-free image goes first: from 0, 1, 2 this takes 0 and leaves 1, 2, and a
        // later release of 0 gives 1, 2, 0.
        taken = free_[0];
        for (uint32_t i = 1; i < freeCount_; ++i) {
            free_[i - 1] = free_[i];
        }
        --freeCount_;
    }
    OnImageAcquired(taken);
    Result result = ErrorUnavailable;
    if (scheduler_ != nullptr && taken < semaphoreCount_) {
        result = scheduler_->SignalOnAcquire(imageSemaphores_[taken], info.semaphore, info.fence);
    } else if (scheduler_ != nullptr && osImages) {
        result = scheduler_->SignalOnAcquire(nullptr, info.semaphore, info.fence);
    }
    if (result != Success) {
        // The image was never handed out: it is free again, at the end.
        PushFree(taken);
        if (!osImages) {
            ReleaseSemaphore(freeImages_, 1, nullptr);
        }
        return result;
    }
    *index = taken;
    return Success;
}

Result SwapChain::WaitIdle() { return scheduler_ != nullptr ? scheduler_->WaitIdle() : Success; }

Result SwapChain::PresentDone(Queue* queue, uint32_t index) {
    if (info_.PresentMode() == PresentModeOsImages) {
        std::lock_guard guard(completedLock_);
        if (completedCount_ < MaxImages) {
            completed_[completedCount_++] = index;
        }
        return Success;
    }
    if (index >= semaphoreCount_ || queue == nullptr) {
        return ErrorInvalidValue;
    }
    const Result result = queue->SignalQueueSemaphore(imageSemaphores_[index]);
    // The image goes back even when the signal failed, so a failed present does not shrink the
    // pool.
    if ((info_.Flags() & SwapChainReleaseOnQueue) == 0) {
        ReleaseImage(index);
    }
    return result;
}

Result SwapChain::ReleaseImage(uint32_t index) {
    if (index >= MaxImages) {
        return ErrorInvalidValue;
    }
    // The index must be listed before the count rises, or a woken acquire could find the list
    // empty.
    PushFree(index);
    if (info_.PresentMode() != PresentModeOsImages) {
        ReleaseSemaphore(freeImages_, 1, nullptr);
    }
    return Success;
}

uint32_t SwapChain::FreeCount() {
    std::lock_guard guard(freeLock_);
    return freeCount_;
}

uint32_t SwapChain::CompletedCount() {
    std::lock_guard guard(completedLock_);
    return completedCount_;
}

} // namespace Platform
