/*
 * Presents swap-chain images to a window, either at once on the calling thread or later on a
 * worker thread. Submit chooses: a present that need not wait for the blank and that the caller's
 * queue supports goes out directly, while any other becomes a job whose fence marks the end of the
 * caller's rendering. The worker takes jobs in posting order, waits for that fence and presents on
 * the scheduler's own queue. Jobs move between a free list and a work list, each under its own
 * lock. A flipped image is held in a slot shared by both threads until a later present or the
 * destructor releases it. Init must succeed before anything is submitted.
 */
#include "wddm/PresentScheduler.h"

#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/QueueSemaphore.h"
#include "core/Image.h"
#include "core/KernelStatus.h"
#include "core/Queue.h"
#include "core/SwapChain.h"
#include "d3dkmthk.h"
#include "wddm/Device.h"
#include "wddm/Platform.h"
#include "wddm/Queue.h"

#include <win32/monitor.h>

namespace Wddm {

namespace {

using ::Platform::Result;

// A worker's fence wait is bounded; a present follows whatever it returned.
constexpr uint64_t FenceWaitNs = 2'000'000'000;
constexpr LONG SemaphoreLimit = 0x7FFFFFFF;

// The present-support bits of a queue type: blit by the kernel, blit by
// copy (queues with flag bit 2), flip.
constexpr uint32_t PresentBlit = 1u << 0;
constexpr uint32_t PresentBlitByCopy = 1u << 1;
constexpr uint32_t PresentFlip = 1u << 2;

::Platform::QueueCreateInfo QueueRequest(uint32_t queueType, uint32_t engineType) {
    ::Platform::QueueCreateInfo info{};
    info.queueType = queueType;
    info.engineType = engineType;
    info.priority = 1;
    return info;
}

// Whether the device made the first engine of a type at finalisation.
bool HasEngine(const Device* device, uint32_t engineType) { return device->GetEngine(engineType, 0) != nullptr; }

// The signal queue is the DMA engine's where there is one, else compute,
// else universal; the worker presents on compute only where compute queues
// present as universal ones do.
void SignalQueueKind(const Device* device, uint32_t* queueType, uint32_t* engineType) {
    if (HasEngine(device, ::Platform::EngineTypeDma)) {
        *queueType = ::Platform::QueueTypeDma;
        *engineType = ::Platform::EngineTypeDma;
    } else if (HasEngine(device, ::Platform::EngineTypeCompute)) {
        *queueType = ::Platform::QueueTypeCompute;
        *engineType = ::Platform::EngineTypeCompute;
    } else {
        *queueType = ::Platform::QueueTypeUniversal;
        *engineType = ::Platform::EngineTypeUniversal;
    }
}

// Equal present modes are required, not merely some support: if universal queues can flip and
// compute queues cannot, the worker gets a universal queue.
void PresentQueueKind(const Device* device, uint32_t* queueType, uint32_t* engineType) {
    const bool compute =
        HasEngine(device, ::Platform::EngineTypeCompute) &&
        device->PresentModes(::Platform::QueueTypeCompute) == device->PresentModes(::Platform::QueueTypeUniversal);
    *queueType = compute ? ::Platform::QueueTypeCompute : ::Platform::QueueTypeUniversal;
    *engineType = compute ? ::Platform::EngineTypeCompute : ::Platform::EngineTypeUniversal;
}

// Sizes are rounded up to 16 so that the object placed next stays aligned: 100 bytes take 112. A
// failed size query counts as 0 bytes and its error is not passed on.
size_t QueueSize(Device* device, uint32_t queueType, uint32_t engineType) {
    Result r = ::Platform::Success;
    const size_t size = device->GetQueueSize(QueueRequest(queueType, engineType), &r);
    return r == ::Platform::Success ? (size + 15) / 16 * 16 : 0;
}

size_t FenceSize(Device* device) { return (device->GetFenceSize(nullptr) + 15) / 16 * 16; }

// The first failure of two.
Result Merge(Result a, Result b) { return a != ::Platform::Success ? a : b; }

} // namespace

// The sum covers the scheduler, its fence, the signal queue and the present queue. Init places the
// last three in this same order with the same size helpers, so a change to one must be made in the
// other.
size_t PresentScheduler::GetPlacementSize(Device* device) {
    uint32_t signalType = 0, signalEngine = 0, presentType = 0, presentEngine = 0;
    SignalQueueKind(device, &signalType, &signalEngine);
    PresentQueueKind(device, &presentType, &presentEngine);
    return (sizeof(PresentScheduler) + 15) / 16 * 16 + FenceSize(device) + QueueSize(device, signalType, signalEngine) +
           QueueSize(device, presentType, presentEngine);
}

PresentScheduler::PresentScheduler(HWND window, bool synchronised, Device* device)
    : device_(device), window_(window), synchronised_(synchronised) {}

// Builds a queue at *memory and moves *memory past it, so that consecutive calls lay queues end to
// end. On failure the address stays put and the queue pointer becomes null, which the destructor
// takes as nothing to destroy.
Result PresentScheduler::CreateQueue(uint32_t queueType, uint32_t engineType, void** memory,
                                     ::Platform::Queue** queue) {
    const ::Platform::QueueCreateInfo request = QueueRequest(queueType, engineType);
    ::Platform::IQueue* created = nullptr;
    const Result r = device_->CreateQueue(request, *memory, &created);
    if (r != ::Platform::Success) {
        *queue = nullptr;
        return r;
    }
    *queue = ::Platform::Queue::Of(created);
    *memory = static_cast<char*>(*memory) + QueueSize(device_, queueType, engineType);
    return ::Platform::Success;
}

Result PresentScheduler::Init(void* memory) {
    ::Platform::FenceCreateInfo fenceInfo{};
    Result r = device_->CreateFence(fenceInfo, memory, &fence_);
    if (r != ::Platform::Success) {
        // The destructor destroys any fence that is not null, so a failed creation must leave null
        // here.
        fence_ = nullptr;
        return r;
    }
    void* next = static_cast<char*>(memory) + FenceSize(device_);
    uint32_t type = 0, engine = 0;
    SignalQueueKind(device_, &type, &engine);
    r = CreateQueue(type, engine, &next, &signalQueue_);
    if (r != ::Platform::Success) {
        return r;
    }
    PresentQueueKind(device_, &type, &engine);
    r = CreateQueue(type, engine, &next, &presentQueue_);
    if (r != ::Platform::Success) {
        return r;
    }
    // Both semaphores start at 0: one counts posted jobs, the other counts flushes the worker has
    // reached.
    workSemaphore_ = CreateSemaphoreW(nullptr, 0, SemaphoreLimit, nullptr);
    doneSemaphore_ = CreateSemaphoreW(nullptr, 0, SemaphoreLimit, nullptr);
    return workSemaphore_ != nullptr && doneSemaphore_ != nullptr ? ::Platform::Success
                                                                  : ::Platform::ErrorInitializationFailed;
}

// The worker is ended first, because it uses the queues, fences and lists that are torn down after
// it.
PresentScheduler::~PresentScheduler() {
    if (workerRunning_ && thread_ != nullptr) {
        exitJob_->type = JobType::Exit;
        PostJob(exitJob_);
        // The posted job now belongs to the work list and the worker puts it on the free list.
        // Without this reset it would be returned a second time below.
        exitJob_ = nullptr;
        // The exit job stands behind everything posted earlier, so pending presents are still
        // carried out before the thread ends.
        WaitForSingleObject(thread_, INFINITE);
    }
    // Reached with a job when the exit job was taken but no worker ran, for example because the
    // thread could not be created.
    if (exitJob_ != nullptr) {
        ReturnJob(exitJob_);
    }
    if (thread_ != nullptr) {
        CloseHandle(thread_);
    }
    // An image still held from the last flip goes back to its swap chain while the present queue
    // it is released on still exists.
    SwapChainPresentInfo held{};
    if (TakeHeld(&held)) {
        ReleaseImage(held, presentQueue_);
    }
    for (::Platform::Queue* queue : {signalQueue_, presentQueue_}) {
        if (queue != nullptr) {
            queue->Destroy();
        }
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    for (Job* list : {freeJobs_, workHead_}) {
        while (list != nullptr) {
            Job* job = list;
            list = job->next;
            // The fence lies in the same allocation as its job, so it must be destroyed before
            // that block is freed.
            job->fence->Destroy();
            cb.free(cb.userData, job);
        }
    }
    for (HANDLE h : {workSemaphore_, doneSemaphore_}) {
        if (h != nullptr) {
            CloseHandle(h);
        }
    }
    if (fence_ != nullptr) {
        fence_->Destroy();
    }
}

// Runs on the signal queue in a fixed order: wait for the image's semaphore, signal the caller's
// semaphore, then submit the fence. Both are thus reached only after the image is available.
// Without an image semaphore the wait is left out.
Result PresentScheduler::SignalOnAcquire(::Platform::QueueSemaphore* imageSemaphore,
                                         ::Platform::QueueSemaphore* semaphore, ::Platform::IFence* fence) {
    if (imageSemaphore != nullptr) {
        const Result r = signalQueue_->WaitQueueSemaphore(imageSemaphore);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    // Only the wait decides: the signal and the submission report nothing.
    if (semaphore != nullptr) {
        (void)signalQueue_->SignalQueueSemaphore(semaphore);
    }
    ::Platform::SubmitInfo empty{};
    // The submission has no command buffers; it exists to carry the fence.
    empty.fence = fence;
    (void)signalQueue_->Submit(empty);
    return ::Platform::Success;
}

Result PresentScheduler::WaitIdle() {
    if (workerRunning_) {
        // The flush job queues behind all jobs posted before it, so when the worker answers it,
        // their presents have been issued. Only then does waiting for the queues cover that work.
        Job* flush = TakeJob();
        if (flush == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
        flush->type = JobType::Flush;
        PostJob(flush);
        if (WaitForSingleObject(doneSemaphore_, INFINITE) != WAIT_OBJECT_0) {
            return ::Platform::Timeout;
        }
    }
    const Result r = presentQueue_->WaitIdle();
    // The signal queue is waited for even when the first wait failed; the first error is the one
    // returned.
    return Merge(r, signalQueue_->WaitIdle());
}

// A present that must wait for the blank is never done on the caller's thread, since the wait
// would block it. Otherwise the caller's queue type must support the kind asked for.
bool PresentScheduler::CanPresentNow(const SwapChainPresentInfo& info, const ::Platform::Queue* queue) const {
    if (synchronised_ && (info.flags & SwapChainPresentFlag::Immediate) == 0) {
        return false;
    }
    const uint32_t type = queue->GetQueueType();
    // A queue type of 4 or above falls back to the modes of type 0.
    const uint32_t modes = device_->PresentModes(type < 4 ? type : 0);
    if (info.presentKind != 0) {
        return (modes & PresentFlip) != 0;
    }
    // For a blit, the queue's own flag bit 2 selects which support bit counts.
    return (modes & ((queue->Flags() & (1u << 2)) != 0 ? PresentBlitByCopy : PresentBlit)) != 0;
}

Result PresentScheduler::Submit(const SwapChainPresentInfo& info, ::Platform::Queue* queue) {
    if (CanPresentNow(info, queue)) {
        return PresentNow(info, queue);
    }
    Result r = StartWorker();
    Job* job = r == ::Platform::Success ? TakeJob() : nullptr;
    if (r == ::Platform::Success && job == nullptr) {
        r = ::Platform::ErrorOutOfMemory;
    }
    if (r == ::Platform::Success) {
        // The job's fence is reached when the caller's rendering of the
        // image is.
        r = SubmitFence(queue, job);
        if (r != ::Platform::Success) {
            // The job was never posted, so the worker does not know it and it can go straight back
            // to the free list.
            ReturnJob(job);
        }
    }
    if (r != ::Platform::Success) {
        // A present that could not be handed over still releases its image, or the swap chain
        // would not get it back. The earlier error takes precedence.
        return Merge(r, ReleaseImage(info, queue));
    }
    job->type = JobType::Present;
    job->present = info;
    // From here the job belongs to the worker, so its type and present data must be filled in
    // before this call.
    PostJob(job);
    return ::Platform::Success;
}

Result PresentScheduler::SubmitPresent(const ::Platform::PresentSwapChainInfo& info, ::Platform::Queue* queue) {
    // Kind 1 is a flip and is used only for full-screen mode; every other mode becomes kind 0, a
    // blit.
    const uint32_t kind = info.presentMode == ::Platform::PresentModeFullscreen ? 1 : 0;
    return Submit(
        {kind, info.srcImage->BaseImage(), ::Platform::SwapChain::Of(info.swapChain), info.imageIndex, info.flags},
        queue);
}

// A present waits for vertical blank when the swap chain presents
// synchronised, unless the present itself asks not to.
Result PresentScheduler::PresentNow(const SwapChainPresentInfo& info, ::Platform::Queue* queue) {
    const bool sync = synchronised_ && (info.flags & SwapChainPresentFlag::Immediate) == 0;
    return info.presentKind == 0 ? BlitPresent(info, queue, sync) : FlipPresent(info, queue, sync);
}

// Issues the present and only then releases the image held from an earlier flip, since that image
// may be on screen until it is replaced. The held image is released even when the present fails,
// and the first error is returned.
Result PresentScheduler::PresentAndReleaseHeld(const SwapChainPresentInfo& info, uint32_t presentMode,
                                               ::Platform::Queue* queue, bool sync) {
    ::Platform::PresentDirectInfo request{};
    request.presentMode = presentMode;
    // A synchronised flip waits for the next blank; any other flip must not
    // wait.
    if (presentMode == ::Platform::PresentModeFullscreen) {
        request.flags = sync ? 0u : 1u;
        request.syncInterval = sync ? 1u : 0u;
    }
    request.sourceImage = info.image;
    request.destination = window_;
    const Result r = static_cast<Queue*>(queue)->PresentUncounted(request);
    SwapChainPresentInfo held{};
    return TakeHeld(&held) ? Merge(r, ReleaseImage(held, queue)) : r;
}

Result PresentScheduler::BlitPresent(const SwapChainPresentInfo& info, ::Platform::Queue* queue, bool sync) {
    // With the desktop composed the blank is waited for after the present
    // (the queue's windowed presenter never waits itself); without, before
    // it, so the picture changes inside the blank.
    const bool composed =
        sync && device_->GetWddmPlatform() != nullptr && device_->GetWddmPlatform()->IsCompositionEnabled();
    const Result before = sync && !composed ? WaitForVerticalBlank() : ::Platform::Success;
    Result r = PresentAndReleaseHeld(info, 0, queue, sync);
    // No step stops the next: after a failed wait the present is still made, and the image is
    // released either way because a blit leaves nothing on screen that needs it. Only the wait
    // after the present depends on success.
    r = Merge(Merge(before, r), ReleaseImage(info, queue));
    return composed && r == ::Platform::Success ? WaitForVerticalBlank() : r;
}

Result PresentScheduler::FlipPresent(const SwapChainPresentInfo& info, ::Platform::Queue* queue, bool wait) {
    Result r = PresentAndReleaseHeld(info, ::Platform::PresentModeFullscreen, queue, wait);
    if (wait) {
        r = Merge(r, WaitForFlip(info, queue));
    }
    // The flipped image stays on screen until the next flip replaces it.
    std::lock_guard guard(heldLock_);
    // PresentAndReleaseHeld has emptied the slot by now. The image is held even when the flip
    // failed, so its release is left to the next present or the destructor.
    held_ = info;
    holding_ = true;
    return r;
}

// The queue's work before the flip, then a batch that references the
// flipped image's memory, each reached (or 2 s passed) before going on.
Result PresentScheduler::WaitForFlip(const SwapChainPresentInfo& info, ::Platform::Queue* queue) {
    // The same fence serves both submissions, so it is reset before each one.
    Result r = device_->ResetFences(1, &fence_);
    ::Platform::SubmitInfo alone{};
    alone.fence = fence_;
    r = Merge(r, queue->Submit(alone));
    if (r == ::Platform::Success) {
        (void)device_->WaitForFences(1, &fence_, true, FenceWaitNs);
    }
    r = Merge(r, device_->ResetFences(1, &fence_));
    ::Platform::ICmdBuffer* internal = queue->InternalCmdBuffer();
    // An image without bound memory gives an empty reference list, and the batch then only carries
    // the fence.
    const ::Platform::GpuMemoryRef reference{0, info.image != nullptr ? info.image->BoundMemory() : nullptr};
    ::Platform::SubmitInfo referencing{};
    referencing.cmdBufferCount = internal != nullptr ? 1 : 0;
    referencing.cmdBuffers = internal != nullptr ? &internal : nullptr;
    referencing.memoryRefCount = reference.memory != nullptr ? 1 : 0;
    referencing.memoryRefs = reference.memory != nullptr ? &reference : nullptr;
    referencing.fence = fence_;
    const Result submitted = queue->Submit(referencing);
    // After a failed submission nothing would signal the fence, and waiting would only use up the
    // full 2 seconds.
    if (submitted == ::Platform::Success) {
        (void)device_->WaitForFences(1, &fence_, true, FenceWaitNs);
    }
    return Merge(r, submitted);
}

// The blank of the display the window is on: its desktop's GDI name gives
// a display context, which gives the desktop's source; the wait runs on the
// device's own adapter.
Result PresentScheduler::WaitForVerticalBlank() {
    // The window belongs to the application and may be gone by the time the worker gets to the
    // present.
    if (!IsWindow(window_)) {
        return ::Platform::ErrorUnknown;
    }
    MONITORINFOEXA monitor{};
    // The size tells the system that this is the extended structure; without it the device name
    // used below would not be filled in.
    monitor.cbSize = sizeof monitor;
    // A window that lies on no display gives null here rather than the nearest monitor, and the
    // wait is refused.
    const HMONITOR handle = MonitorFromWindow(window_, MONITOR_DEFAULTTONULL);
    if (handle == nullptr || !GetMonitorInfoA(handle, &monitor)) {
        return ::Platform::ErrorUnknown;
    }
    const HDC dc = CreateDCA(monitor.szDevice, nullptr, nullptr, nullptr);
    if (dc == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    const KernelThunks& thunks = device_->Thunks();
    D3DKMT_OPENADAPTERFROMHDC open{};
    open.hDc = dc;
    const int32_t opened = thunks.Call(Thunk::OpenAdapterFromHdc, &open);
    DeleteDC(dc);
    if (opened != 0) {
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(opened));
    }
    // Opening the adapter served only to learn the source number, which stays in the structure
    // after the handle is closed.
    const D3DKMT_CLOSEADAPTER close{open.hAdapter};
    (void)thunks.Call(Thunk::CloseAdapter, &close);
    const D3DKMT_WAITFORVERTICALBLANKEVENT wait{device_->AdapterHandle(), 0, open.VidPnSourceId};
    return ::Platform::MapKernelStatus(static_cast<uint32_t>(thunks.Call(Thunk::WaitForVerticalBlankEvent, &wait)));
}

// Testing and clearing under one lock means that a held image is handed out once, even if the
// caller's thread and the worker present at the same time.
bool PresentScheduler::TakeHeld(SwapChainPresentInfo* held) {
    std::lock_guard guard(heldLock_);
    if (!holding_) {
        return false;
    }
    *held = held_;
    holding_ = false;
    return true;
}

Result PresentScheduler::ReleaseImage(const SwapChainPresentInfo& info, ::Platform::Queue* queue) {
    return info.swapChain != nullptr ? info.swapChain->PresentDone(queue, info.imageIndex) : ::Platform::Success;
}

// Job fences are reused, so the fence may still be signalled from an earlier present and must be
// reset first. The empty submission then signals it after the work already on the queue.
Result PresentScheduler::SubmitFence(::Platform::Queue* queue, Job* job) {
    Result r = device_->ResetFences(1, &job->fence);
    if (r != ::Platform::Success) {
        return r;
    }
    ::Platform::SubmitInfo empty{};
    empty.fence = job->fence;
    return queue->Submit(empty);
}

Result PresentScheduler::StartWorker() {
    if (workerRunning_) {
        return ::Platform::Success;
    }
    // A handle left from a thread that no longer runs is closed before it is overwritten.
    if (thread_ != nullptr) {
        CloseHandle(thread_);
    }
    // The job that ends the worker is taken now, so ending it never depends
    // on memory at destruction.
    if (exitJob_ == nullptr && (exitJob_ = TakeJob()) == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    thread_ = CreateThread(nullptr, 0, &WorkerMain, this, 0, nullptr);
    workerRunning_ = thread_ != nullptr;
    return workerRunning_ ? ::Platform::Success : ::Platform::ErrorInitializationFailed;
}

// Reuses a returned job when there is one, otherwise allocates one. A reused job keeps its old
// type and present data, so the caller must set the fields its type needs.
PresentScheduler::Job* PresentScheduler::TakeJob() {
    {
        std::lock_guard guard(freeLock_);
        if (freeJobs_ != nullptr) {
            Job* job = freeJobs_;
            freeJobs_ = job->next;
            job->next = nullptr;
            return job;
        }
    }
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    // The fence is placed behind the job in one block. Rounding keeps it aligned: a 40-byte job
    // would put the fence at offset 48.
    const size_t header = (sizeof(Job) + 15) / 16 * 16;
    void* memory = cb.alloc(cb.userData, header + FenceSize(device_), 16, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return nullptr;
    }
    Job* job = new (memory) Job{};
    const ::Platform::FenceCreateInfo fenceInfo{};
    if (device_->CreateFence(fenceInfo, static_cast<char*>(memory) + header, &job->fence) != ::Platform::Success) {
        // A job without a fence never reaches a list, which lets the destructor destroy every
        // listed job's fence without a test.
        cb.free(cb.userData, memory);
        return nullptr;
    }
    return job;
}

// Jobs are kept for reuse and freed only by the destructor, so the list can grow to the largest
// number that were in use at once.
void PresentScheduler::ReturnJob(Job* job) {
    std::lock_guard guard(freeLock_);
    job->next = freeJobs_;
    freeJobs_ = job;
}

void PresentScheduler::PostJob(Job* job) {
    {
        std::lock_guard guard(workLock_);
        job->next = nullptr;
        // A null tail means an empty list, in which case the job becomes the head as well.
        if (workTail_ != nullptr) {
            workTail_->next = job;
        } else {
            workHead_ = job;
        }
        workTail_ = job;
    }
    // The count is raised after the job is linked, so a worker woken by it finds the job in the
    // list.
    ReleaseSemaphore(workSemaphore_, 1, nullptr);
}

DWORD WINAPI PresentScheduler::WorkerMain(LPVOID self) {
    static_cast<PresentScheduler*>(self)->RunWorker();
    return 0;
}

void PresentScheduler::RunWorker() {
    for (;;) {
        if (WaitForSingleObject(workSemaphore_, INFINITE) != WAIT_OBJECT_0) {
            continue;
        }
        Job* job = nullptr;
        {
            std::lock_guard guard(workLock_);
            job = workHead_;
            if (job != nullptr) {
                workHead_ = job->next;
                // Taking the last job must clear the tail too, or the next PostJob would append to
                // a job that has left the list and the head would stay null.
                workTail_ = workHead_ == nullptr ? nullptr : workTail_;
            }
        }
        if (job == nullptr) {
            continue;
        }
        if (job->type == JobType::Exit) {
            // The exit job goes to the free list so that the destructor frees it with the others.
            ReturnJob(job);
            break;
        }
        if (job->type == JobType::Present) {
            (void)device_->WaitForFences(1, &job->fence, true, FenceWaitNs);
            (void)PresentNow(job->present, presentQueue_);
            // The job is returned only after the present, because PresentNow reads the present
            // data inside it. Once on the free list it may be taken and overwritten by another
            // thread.
            ReturnJob(job);
        } else {
            ReturnJob(job);
            // Answers the WaitIdle call that posted this flush.
            ReleaseSemaphore(doneSemaphore_, 1, nullptr);
        }
    }
    workerRunning_ = false;
}

} // namespace Wddm
