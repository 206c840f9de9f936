/*
 * Counts signals and waits inside the process so that a wait on a tracked semaphore reaches the
 * kernel only when a signal covers it; until then its queue is parked in a first-in, first-out
 * list. A signal goes to the kernel first and then releases the parked queues it covers. A
 * semaphore opened from the same process forwards to the local one that holds the counts, so its
 * aliases share one list and one lock. Shareable and external semaphores bypass the counting and
 * go straight to the kernel.
 */
#include "core/QueueSemaphore.h"

#include "core/Device.h"
#include "core/KernelStatus.h"
#include "core/KernelThunks.h"
#include "core/Queue.h"

namespace Platform {

namespace {
constexpr uint32_t ShareAttributesInheritable = 2;
constexpr uint32_t ShareAccessReadWrite = 0xC0000000;
} // namespace

QueueSemaphore::~QueueSemaphore() {
    // A semaphore opened in the same process shares its creator's handle, so destroying it here
    // would pull the object from under the creator. Handle 0 means no kernel object was made.
    if (kernelHandle_ != 0 && (flags_ & FlagOpened) == 0) {
        const KernelThunks* thunks = device_->GetKernelThunks();
        if (thunks != nullptr && thunks->destroySynchronizationObject != nullptr) {
            thunks->destroySynchronizationObject(thunks->context, kernelHandle_);
        }
        kernelHandle_ = 0;
    }
}

uint64_t QueueSemaphore::GetShareHandle() const {
    const KernelThunks* thunks = device_->GetKernelThunks();
    // An NT handle is requested from the kernel on each call and is not kept; 0 reports failure.
    // Other semaphores return the value stored at creation or opening.
    if ((flags_ & FlagNtSharing) != 0 && thunks != nullptr && thunks->shareObjects != nullptr) {
        uint64_t ntHandle = 0;
        if (thunks->shareObjects(thunks->context, kernelHandle_, ShareAttributesInheritable, ShareAccessReadWrite,
                                 &ntHandle) == 0) {
            return ntHandle;
        }
        return 0;
    }
    return shareHandle_;
}

Result QueueSemaphore::OpenFromSameProcess(QueueSemaphore* semaphore) {
    flags_ |= FlagOpened;
    kernelHandle_ = semaphore->GetKernelHandle();
    return Success;
}

Result QueueSemaphore::OpenFromOutsideHandle(const ExternalQueueSemaphoreOpenInfo& info) {
    flags_ |= FlagOpened | FlagExternal;
    if ((info.flags & (SemaphoreShareable | SemaphoreNtHandle)) == 0) {
        kernelHandle_ = static_cast<uint32_t>(info.handle);
        return Success;
    }
    const KernelThunks* thunks = device_->GetKernelThunks();
    if (thunks == nullptr) {
        return Unsupported;
    }
    uint32_t handle = 0;
    uint32_t status = 0;
    if ((info.flags & SemaphoreNtHandle) != 0) {
        status = thunks->openSyncObjectFromNtHandle(thunks->context, info.handle, &handle);
        shareHandle_ = 0;
    } else {
        status = thunks->openSynchronizationObject(thunks->context, info.handle, &handle);
        shareHandle_ = info.handle;
    }
    const Result result = MapKernelStatus(status);
    if (result == Success) {
        kernelHandle_ = handle;
    }
    return result;
}

Result QueueSemaphore::CreateKernelObject(const QueueSemaphoreCreateInfo& info) {
    // These two bits have the same positions in the create flags and in flags_. SemaphoreNtHandle
    // does not: its bit 1 is FlagOpened here, which would stop the destructor from destroying the
    // object, so it is translated to FlagNtSharing.
    flags_ |= info.flags & (SemaphoreShareable | SemaphoreExternal);
    if ((info.flags & SemaphoreNtHandle) != 0) {
        flags_ |= FlagNtSharing;
    }
    const KernelThunks* thunks = device_->GetKernelThunks();
    if (thunks == nullptr || thunks->createSynchronizationObject2 == nullptr) {
        return Unsupported;
    }
    KernelSyncObjectDesc desc = {KernelSyncObjectSemaphore, info.maxCount, info.initialCount,
                                 (info.flags & SemaphoreShareable) != 0, (info.flags & SemaphoreNtHandle) != 0};
    uint32_t handle = 0;
    uint64_t shared = 0;
    const Result result =
        MapKernelStatus(thunks->createSynchronizationObject2(thunks->context, &desc, &handle, &shared));
    if (result == Success) {
        kernelHandle_ = handle;
        shareHandle_ = shared;
    }
    return result;
}

Result QueueSemaphore::SignalKernel(Queue* queue) { return queue->OsSignalQueueSemaphore(kernelHandle_); }

Result QueueSemaphore::WaitKernel(Queue* queue) { return queue->OsWaitQueueSemaphore(kernelHandle_); }

LocalQueueSemaphore::LocalQueueSemaphore(Device* device)
    : QueueSemaphore(device), stalled_(&callbacks_), callbacks_(device->GetAllocCallbacks()) {}

// The entries are freed in the body because callbacks_ is destroyed before stalled_.
LocalQueueSemaphore::~LocalQueueSemaphore() { stalled_.FreeAll(); }

Result LocalQueueSemaphore::Init(const QueueSemaphoreCreateInfo& info) {
    // The initial count stands for signals already given: with 2, waits 1 and 2 pass at once and
    // wait 3 stalls.
    signalCount_ = info.initialCount;
    if (!device_->IsNullDevice()) {
        const Result result = CreateKernelObject(info);
        if (result != Success) {
            return result;
        }
    }
    return Success;
}

bool LocalQueueSemaphore::HasStalledQueues() {
    if ((flags_ & FlagExternal) != 0) {
        return false;
    }
    std::lock_guard guard(lock_);
    return !stalled_.IsEmpty();
}

bool LocalQueueSemaphore::HasStalledQueuesThrough(const QueueSemaphore* waitedOn) {
    std::lock_guard guard(lock_);
    bool found = false;
    // Rotate through the entries once to look at each without losing order.
    const uint64_t n = stalled_.Count();
    for (uint64_t i = 0; i < n; ++i) {
        StalledEntry entry = stalled_.PopFront();
        // The loop runs on after a match, since stopping early would leave the deque rotated.
        found = found || entry.waitedOn == waitedOn;
        stalled_.PushBack(entry);
    }
    return found;
}

Result LocalQueueSemaphore::Signal(Queue* queue) {
    if (device_->IsNullDevice()) {
        return Success;
    }
    if (Untracked()) {
        return SignalKernel(queue);
    }
    std::lock_guard guard(lock_);
    ++signalCount_;
    // The kernel must have the signal before the waits it releases are submitted below.
    Result result = SignalKernel(queue);
    if (result == Success) {
        result = ReleaseStalledQueues();
    }
    return result;
}

Result LocalQueueSemaphore::Wait(Queue* queue, bool* stalled) { return WaitThrough(queue, this, stalled); }

Result LocalQueueSemaphore::WaitThrough(Queue* queue, QueueSemaphore* waitedOn, bool* stalled) {
    if (device_->IsNullDevice()) {
        return Success;
    }
    if (Untracked()) {
        return WaitKernel(queue);
    }
    std::lock_guard guard(lock_);
    ++waitCount_;
    // Wait number n needs n signals. With no signals yet, the first wait gets number 1 and is
    // parked; the next signal raises the count to 1, and 1 > 1 is false, so it is released.
    const bool deferred = waitCount_ > signalCount_;
    *stalled = deferred;
    if (!deferred) {
        return WaitKernel(queue);
    }
    const Result result = stalled_.PushBack(StalledEntry{queue, waitedOn, waitCount_});
    if (result == Success) {
        queue->SetStalledOn(this);
    }
    return result;
}

Result LocalQueueSemaphore::ReleaseStalledQueues() {
    Result result = Success;
    while (!stalled_.IsEmpty() && result == Success) {
        StalledEntry entry = stalled_.PopFront();
        // Wait numbers grow from front to back, so the first entry not yet covered ends the search
        // and goes back to the front.
        if (entry.waitNumber > signalCount_) {
            result = stalled_.PushFront(entry);
            break;
        }
        result = WaitKernel(entry.queue);
        if (result == Success) {
            // Cleared before the queue resumes, so that a new stall set during the resume is not
            // wiped out.
            entry.queue->SetStalledOn(nullptr);
            result = entry.queue->ReleaseFromStalledState();
        }
    }
    return result;
}

bool OpenedQueueSemaphore::HasStalledQueues() { return target_ != nullptr && target_->HasStalledQueuesThrough(this); }

Result OpenedQueueSemaphore::OpenFromSameProcess(QueueSemaphore* semaphore) {
    QueueSemaphore::OpenFromSameProcess(semaphore);
    // Opening an alias yields that alias's own target, so chains collapse to one local semaphore.
    // The pointer is not owned, and the target must outlive this object.
    target_ = semaphore->Owner();
    if (target_ == nullptr) {
        return ErrorInvalidValue;
    }
    return Success;
}

Result OpenedQueueSemaphore::Signal(Queue* queue) {
    return target_ == nullptr ? ErrorUnavailable : target_->Signal(queue);
}

Result OpenedQueueSemaphore::Wait(Queue* queue, bool* stalled) {
    return target_ == nullptr ? ErrorUnavailable : target_->WaitThrough(queue, this, stalled);
}

} // namespace Platform
