/*
 * Carries an application's work to the operating-system layer, or holds it back while the queue is
 * stalled on a semaphore wait. Each batchable operation looks at stalled_, looks again under
 * lock_, and then either runs at once or is appended to batch_. ReleaseFromStalledState replays
 * the batch in its original order until it is empty, stalls again or fails. Init must succeed
 * before command buffers are submitted, and LinkToEngine puts the queue on the device's and
 * engine's lists that Destroy takes it off again. WaitIdle relies on pendingBatchedSubmits_ to
 * know when held-back submits have left the batch.
 */
#include "core/Queue.h"

#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/Fence.h"
#include "core/Image.h"
#include "core/Platform.h"
#include "core/QueueSemaphore.h"
#include "core/SettingsLoader.h"
#include "core/SubmissionContext.h"
#include "core/SwapChain.h"

#include <cstring>
#include <thread>

namespace Platform {

// The base context adds no work of its own, so it clears the fields that a hardware context would
// fill in.
Result QueueContext::PreProcessSubmit(InternalSubmitInfo* internalInfo, const SubmitInfo&) {
    internalInfo->counts[0] = 0;
    internalInfo->counts[1] = 0;
    internalInfo->pointer = nullptr;
    internalInfo->preambleCount = 0;
    internalInfo->postambleCount = 0;
    return Success;
}

Queue::Queue(Device* device, const QueueCreateInfo& createInfo)
    : device_(device), queueType_(createInfo.queueType), engineType_(createInfo.engineType),
      engineIndex_(createInfo.engineIndex), batch_(&device->GetAllocCallbacks()) {
    deviceNode.data = this;
    engineNode.data = this;
    const CoreSettings& settings = device->GetCoreSettings();
    // The setting is stored one higher than the value it stands for, so that 0 can mean not set: a
    // setting of 3 gives 2, and a setting of 1 forces 0.
    overrideValue_ = settings.queueOverrideValue != 0 ? settings.queueOverrideValue - 1 : createInfo.overrideValue;
    if (engineType_ < EngineTypeCount && engineIndex_ < MaxEnginesPerType) {
        engine_ = device->GetEngine(engineType_, engineIndex_);
    }
    // An engine type out of range borrows the information of type 0, which keeps the lookup inside
    // the table.
    const EngineInfo& engineInfo = device->GetEngineInfo(engineType_ < EngineTypeCount ? engineType_ : 0);
    // Bits 0 and 1 come from the engine. Bit 1 of the creation flags moves to bit 2, where
    // PresentDirectInternal tests it.
    flags_ = (engineInfo.flags & 0x3) | ((createInfo.flags & 0x2) << 1);
    // The setting holds one bit per device, so the device with index 2 takes the masked value only
    // when bit 2 is set.
    if ((settings.deviceMaskedValueDevices & (1u << device->Index())) != 0) {
        deviceMaskedValue_ = static_cast<uint32_t>(settings.deviceMaskedValue);
    }
    const uint32_t kind = engineIndex_ < MaxEnginesPerType ? engineInfo.instanceKind[engineIndex_] : 0;
    if (kind == 1) {
        engineKindValue_ = createInfo.engineKindValue;
    }
    // Engine type 2 gets priority 2 and an instance of kind 2 gets priority 1, whatever the caller
    // asked for. Other queues keep the requested priority.
    executionPriority_ = engineType_ == 2 ? 2 : (kind == 2 ? 1 : createInfo.priority);
    if ((engineInfo.flags & (1u << 15)) != 0) {
        // The start is rounded down to 32 bytes, and the size grows by the bytes this adds before
        // it is rounded up to 8 dwords. Offset 40 with 10 dwords becomes offset 32 and (40 + 8 +
        // 31) / 4 = 19, cut to 16 dwords: bytes 32 to 96 cover the requested 40 to 80.
        ceRamOffset_ = createInfo.ceRamOffset & ~31u;
        ceRamSizeDwords_ = ((createInfo.ceRamSizeDwords * 4 + (createInfo.ceRamOffset - ceRamOffset_) + 31) / 4) & ~7u;
    }
}

// Commands still in the batch are dropped without running. Submits are the only kind that own a
// heap block, so only theirs is released.
Queue::~Queue() {
    while (!batch_.IsEmpty()) {
        BatchedQueueCommand command = batch_.PopFront();
        if (command.kind == BatchedQueueCommand::Submit) {
            Release(device_->GetAllocCallbacks(), command.submit.arrays);
        }
    }
}

// Ends the queue in place and does not free the queue's own memory. The internal command buffer
// goes while the device and its callbacks are still at hand, and the queue leaves both lists
// before its destructor runs, so nobody walking them meets a dead queue.
void Queue::Destroy() {
    const AllocCallbacks& callbacks = device_->GetAllocCallbacks();
    if (internalCmdBuffer_ != nullptr) {
        internalCmdBuffer_->Destroy();
        Release(callbacks, internalCmdBuffer_);
        internalCmdBuffer_ = nullptr;
    }
    if (context_ != nullptr) {
        // The context was built in memory handed to Init, so only its destructor is called and
        // nothing is released.
        context_->~QueueContext();
        context_ = nullptr;
    }
    if (engine_ != nullptr && engineNode.IsLinked()) {
        // The engine's list is shared by its queues, so it is changed only under the engine's
        // lock, as in LinkToEngine.
        std::lock_guard guard(engine_->Lock());
        IntrusiveList<Queue>::Unlink(&engineNode);
    }
    if (deviceNode.IsLinked()) {
        device_->RemoveQueue(this);
    }
    if (submissionContext_ != nullptr) {
        submissionContext_->ReleaseRef();
        submissionContext_ = nullptr;
    }
    this->~Queue();
}

// Creates the context that suits the queue type, then an internal command buffer for every engine
// but the timer engine. If a later step fails, what was already made stays in the members for
// Destroy to clean up.
Result Queue::Init(void* contextPlacement) {
    Result result = Success;
    GfxDevice* gfx = device_->GetGfxDevice();
    switch (queueType_) {
    case QueueTypeUniversal:
    case QueueTypeCompute:
        if (gfx == nullptr) {
            return ErrorIncompatibleDevice;
        }
        // Graphics engines exist only where finalisation asked for them;
        // the hardware layer's context of any other would run on nothing.
        if (engine_ == nullptr) {
            return ErrorUnavailable;
        }
        result = gfx->CreateQueueContext(this, engine_, contextPlacement, &context_);
        break;
    case QueueTypeDma:
        if (device_->GetDmaIpObject() == nullptr) {
            return ErrorIncompatibleDevice;
        }
        result = device_->GetDmaIpObject()->CreateQueueContext(this, contextPlacement, &context_);
        break;
    case QueueTypeTimer:
        // Without a placement a timer queue has no context, which is why SubmitInternal tests
        // context_ for null.
        if (contextPlacement != nullptr) {
            context_ = new (contextPlacement) QueueContext();
        }
        break;
    default: return ErrorUnknown;
    }
    if (result != Success) {
        return result;
    }
    if (engineType_ == EngineTypeTimer) {
        return Success;
    }
    CmdBufferCreateInfo info = {device_->InternalCmdAllocator(0), queueType_, engineType_, 0};
    Result sizeResult = Success;
    const size_t size = device_->GetCmdBufferSize(info, &sizeResult);
    if (sizeResult != Success) {
        return sizeResult;
    }
    void* memory = Allocate(device_->GetAllocCallbacks(), size, 8, AllocInternal);
    if (memory == nullptr) {
        return ErrorOutOfMemory;
    }
    result = device_->CreateCmdBuffer(info, memory, &internalCmdBuffer_);
    // On failure the raw memory is released here. Once creation has succeeded, internalCmdBuffer_
    // owns it and Destroy releases it.
    if (result != Success) {
        Release(device_->GetAllocCallbacks(), memory);
        return result;
    }
    CmdBufferBuildInfo build = {};
    build.flags = 1u << 1;
    // The buffer is opened and closed with nothing recorded by this function between the two
    // calls.
    result = internalCmdBuffer_->Begin(build);
    if (result == Success) {
        result = internalCmdBuffer_->End();
    }
    return result;
}

// The device comes first because it can refuse the queue; a refusal then leaves the engine's list
// untouched.
Result Queue::LinkToEngine() {
    const Result result = device_->AddQueue(this);
    if (result != Success) {
        return result;
    }
    if (engine_ != nullptr) {
        std::lock_guard guard(engine_->Lock());
        engine_->Queues().PushBack(&engineNode);
    }
    return Success;
}

// Checks everything before anything is submitted: an array may be null only when its count is 0,
// and no entry may be null. Limited memory also needs bit 1 of the platform's property flags and
// at most MaxLimitedMemory entries.
Result Queue::ValidateSubmit(const SubmitInfo& info) const {
    if (queueType_ == QueueTypeTimer) {
        return ErrorUnavailable;
    }
    if ((info.cmdBufferCount != 0 && info.cmdBuffers == nullptr) ||
        (info.memoryRefCount != 0 && info.memoryRefs == nullptr) ||
        (info.secondaryRefCount != 0 && info.secondaryRefs == nullptr) ||
        (info.limitedMemoryCount != 0 && info.limitedMemory == nullptr)) {
        return ErrorInvalidPointer;
    }
    const bool limitedSupported = (device_->GetPlatform()->PropertyFlags() & (1u << 1)) != 0;
    if (info.limitedMemoryCount > MaxLimitedMemory || (info.limitedMemoryCount != 0 && !limitedSupported)) {
        return ErrorInvalidValue;
    }
    for (uint32_t i = 0; i < info.cmdBufferCount; ++i) {
        const CmdBuffer* cb = CmdBuffer::Of(info.cmdBuffers[i]);
        if (cb == nullptr) {
            return ErrorInvalidPointer;
        }
        // A command buffer must be finished and made for this queue's type; the first one that
        // fails decides the error.
        if (cb->State() != CmdBufferExecutable) {
            return ErrorIncompleteCommandBuffer;
        }
        if (cb->QueueType() != queueType_) {
            return ErrorIncompatibleQueue;
        }
    }
    for (uint32_t i = 0; i < info.memoryRefCount; ++i) {
        if (info.memoryRefs[i].memory == nullptr) {
            return ErrorInvalidPointer;
        }
    }
    for (uint32_t i = 0; i < info.secondaryRefCount; ++i) {
        if (info.secondaryRefs[i].memory == nullptr) {
            return ErrorInvalidPointer;
        }
    }
    for (uint32_t i = 0; i < info.limitedMemoryCount; ++i) {
        if (info.limitedMemory[i] == nullptr) {
            return ErrorInvalidPointer;
        }
    }
    return Success;
}

// Gives the fence this queue's submission context. It sets no timestamp, which AssociateFenceNow
// does separately.
void Queue::TieFence(IFence* fence) {
    if (submissionContext_ != nullptr) {
        Fence::Of(fence)->Associate(submissionContext_);
    }
}

// Every submit passes through here: checks first, then the context's preparation, then the fence,
// and last the hand-over. bypassBatching sends the work straight to OsSubmit even when the queue
// is stalled.
Result Queue::SubmitInternal(const SubmitInfo& info, bool bypassBatching) {
    InternalSubmitInfo internal = {};
    if (info.cmdBufferCount != 0 && info.cmdBuffers != nullptr) {
        for (uint32_t i = 0; i < info.cmdBufferCount; ++i) {
            CmdBuffer* cb = CmdBuffer::Of(info.cmdBuffers[i]);
            // This loop runs before ValidateSubmit, so it has to tolerate bad input itself. It
            // stops at a null entry and leaves the error to the validation below.
            if (cb == nullptr) {
                break;
            }
            const Result check = cb->PreSubmitCheck();
            if (check != Success) {
                return check;
            }
            // The states are merged over all command buffers, so one buffer with a bit set marks
            // the whole submit.
            internal.layerQuery |= cb->QueryLayerState();
            internal.usesGsVertexPipelines |= cb->UsesGsVertexPipelines();
        }
    }
    Result result = ValidateSubmit(info);
    if (result != Success) {
        return result;
    }
    if (context_ != nullptr) {
        result = context_->PreProcessSubmit(&internal, info);
        if (result != Success) {
            return result;
        }
    }
    // Submit counts rise only when no masked value applies to this queue. They rise before the
    // hand-over, so a submit that fails there has been counted too.
    if (deviceMaskedValue_ == 0) {
        for (uint32_t i = 0; i < info.cmdBufferCount; ++i) {
            CmdBuffer::Of(info.cmdBuffers[i])->IncrementSubmitCount();
        }
    }
    // The fence is tied even if the submit is about to be batched, so it already knows its context
    // while the work is held back.
    if (info.fence != nullptr) {
        TieFence(info.fence);
    }
    if (!bypassBatching && stalled_) {
        result = SubmitBatched(info, internal);
    } else {
        result = OsSubmit(info, internal);
    }
    // Success also covers a submit that was only placed in the batch, so this step can run before
    // the work reaches the operating system.
    if (result == Success && context_ != nullptr) {
        context_->PostProcessSubmit();
    }
    return result;
}

// Holds a submit until the stall ends. The caller's arrays may be gone by then, so they are copied
// into one block that the command owns and that RunBatched releases.
Result Queue::SubmitBatched(const SubmitInfo& info, const InternalSubmitInfo& internal) {
    std::lock_guard guard(lock_);
    // The stall may have ended while this thread waited for the lock. Appending now would leave
    // the submit in a batch that nobody is due to replay.
    if (!stalled_) {
        return OsSubmit(info, internal);
    }
    BatchedQueueCommand command;
    // Zeroing leaves arrays null, which is how a submit without any arrays stays recognisable.
    std::memset(static_cast<void*>(&command), 0, sizeof(command));
    command.kind = BatchedQueueCommand::Submit;
    command.submit.submitInfo = info;
    command.submit.internalInfo = internal;
    const bool withInfos = info.cmdBufferInfos != nullptr && info.cmdBufferCount != 0;
    // Pointers take 8 bytes, and references and options 16. Two command buffers with options and
    // one memory reference need 16 + 16 + 32 = 64 bytes. These sizes must stay equal to those
    // copied below, or the copies would run past the block.
    const uint64_t bytes = uint64_t{info.cmdBufferCount} * 8 + uint64_t{info.memoryRefCount} * 16 +
                           uint64_t{info.secondaryRefCount} * 16 + uint64_t{info.limitedMemoryCount} * 8 +
                           (withInfos ? uint64_t{info.cmdBufferCount} * 16 : 0);
    if (bytes != 0) {
        auto* block = static_cast<char*>(Allocate(device_->GetAllocCallbacks(), bytes, 8, AllocInternal));
        if (block == nullptr) {
            return ErrorOutOfMemory;
        }
        char* p = block;
        SubmitInfo& copy = command.submit.submitInfo;
        // Copies one array to the cursor, moves the cursor past it and returns where the copy
        // starts. Every size is a multiple of 8, so each following array stays aligned.
        auto place = [&p](const void* src, uint64_t size) {
            std::memcpy(p, src, size);
            void* at = p;
            p += size;
            return at;
        };
        if (info.cmdBufferCount != 0) {
            copy.cmdBuffers =
                static_cast<ICmdBuffer* const*>(place(info.cmdBuffers, uint64_t{info.cmdBufferCount} * 8));
        }
        if (info.memoryRefCount != 0) {
            copy.memoryRefs =
                static_cast<const GpuMemoryRef*>(place(info.memoryRefs, uint64_t{info.memoryRefCount} * 16));
        }
        if (info.secondaryRefCount != 0) {
            copy.secondaryRefs =
                static_cast<const GpuMemoryRef*>(place(info.secondaryRefs, uint64_t{info.secondaryRefCount} * 16));
        }
        if (info.limitedMemoryCount != 0) {
            copy.limitedMemory =
                static_cast<IGpuMemory* const*>(place(info.limitedMemory, uint64_t{info.limitedMemoryCount} * 8));
        }
        if (withInfos) {
            copy.cmdBufferInfos = static_cast<const CmdBufferOption*>(
                place(info.cmdBufferInfos, uint64_t{info.cmdBufferCount} * sizeof(CmdBufferOption)));
        }
        command.submit.arrays = block;
    }
    const Result result = batch_.PushBack(command);
    if (result != Success) {
        Release(device_->GetAllocCallbacks(), command.submit.arrays);
        return result;
    }
    // Counted only once the command is in the batch, because a count without a command would keep
    // WaitIdle waiting for ever.
    pendingBatchedSubmits_.fetch_add(1);
    return Success;
}

// Takes no lock itself: callers must hold lock_ and have seen stalled_ set under it.
Result Queue::AppendBatched(const BatchedQueueCommand& command) { return batch_.PushBack(command); }

namespace {

BatchedQueueCommand MakeCommand(uint32_t kind) {
    BatchedQueueCommand command;
    std::memset(static_cast<void*>(&command), 0, sizeof(command));
    command.kind = kind;
    return command;
}

} // namespace

Result Queue::SignalQueueSemaphore(IQueueSemaphore* semaphore) {
    return SignalSemaphoreInternal(QueueSemaphore::Of(semaphore), false);
}

Result Queue::WaitQueueSemaphore(IQueueSemaphore* semaphore) {
    return WaitSemaphoreInternal(QueueSemaphore::Of(semaphore), false);
}

// A signal must not overtake work that is held back, so on a stalled queue it joins the batch.
// With bypassBatching it runs immediately.
Result Queue::SignalSemaphoreInternal(QueueSemaphore* semaphore, bool bypassBatching) {
    if (bypassBatching || !stalled_) {
        return semaphore->Signal(this);
    }
    std::lock_guard guard(lock_);
    if (!stalled_) {
        return semaphore->Signal(this);
    }
    BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::SignalSemaphore);
    command.semaphore = semaphore;
    return AppendBatched(command);
}

// This is where a queue becomes stalled: the semaphore reports through its flag that the wait
// cannot go ahead yet, and from then on later operations are batched behind it.
Result Queue::WaitSemaphoreInternal(QueueSemaphore* semaphore, bool bypassBatching) {
    if (bypassBatching || !stalled_) {
        bool stalled = false;
        const Result result = semaphore->Wait(this, &stalled);
        if (stalled) {
            stalled_ = true;
        }
        return result;
    }
    std::lock_guard guard(lock_);
    if (!stalled_) {
        bool stalled = false;
        const Result result = semaphore->Wait(this, &stalled);
        if (stalled) {
            stalled_ = true;
        }
        return result;
    }
    BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::WaitSemaphore);
    command.semaphore = semaphore;
    return AppendBatched(command);
}

// The null check comes before batching, so the caller gets this error at once. A batched acquire
// returns the result of the append; that of the acquire itself comes out of
// ReleaseFromStalledState.
Result Queue::KeyedMutexAcquireSync(IGpuMemory* below, uint64_t key, uint32_t timeout) {
    GpuMemory* memory = GpuMemory::Of(below);
    if (memory == nullptr) {
        return ErrorInvalidPointer;
    }
    if (!stalled_) {
        return memory->KeyedMutexAcquire(this, key, timeout);
    }
    std::lock_guard guard(lock_);
    if (!stalled_) {
        return memory->KeyedMutexAcquire(this, key, timeout);
    }
    BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::KeyedMutexAcquire);
    command.keyedMutex.memory = memory;
    command.keyedMutex.key = key;
    command.keyedMutex.timeout = timeout;
    return AppendBatched(command);
}

Result Queue::KeyedMutexReleaseSync(IGpuMemory* below, uint64_t key) {
    GpuMemory* memory = GpuMemory::Of(below);
    if (memory == nullptr) {
        return ErrorInvalidPointer;
    }
    if (!stalled_) {
        return memory->KeyedMutexRelease(this, key);
    }
    std::lock_guard guard(lock_);
    if (!stalled_) {
        return memory->KeyedMutexRelease(this, key);
    }
    BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::KeyedMutexRelease);
    command.keyedMutex.memory = memory;
    command.keyedMutex.key = key;
    return AppendBatched(command);
}

Result Queue::PresentDirectInternal(const PresentDirectInfo& info, bool countPresent) {
    Result result = Success;
    const bool fullscreen = info.presentMode == PresentModeFullscreen;
    // Picks the capability bit the present needs: 4 for full screen, otherwise 2 when bit 2 of
    // flags_ is set and 1 when it is not. A queue whose device mask is 3 can therefore present to
    // a window but not full screen.
    const uint32_t needed = fullscreen ? 4u : ((flags_ & (1u << 2)) != 0 ? 2u : 1u);
    if ((device_->PresentModes(queueType_ < 4 ? queueType_ : 0) & needed) == 0) {
        result = fullscreen ? ErrorUnavailable : ErrorWindowedPresentUnavailable;
    } else if (!stalled_) {
        result = OsPresentDirect(info);
    } else {
        std::lock_guard guard(lock_);
        if (!stalled_) {
            result = OsPresentDirect(info);
        } else {
            BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::PresentDirect);
            command.present = info;
            result = AppendBatched(command);
        }
    }
    // The present is counted whether it ran, was batched or was refused.
    if (countPresent) {
        device_->CountPresent();
    }
    return result;
}

// Hands the present to the swap chain's scheduler instead of the batch, passing this queue along
// so the scheduler can order it behind the rendering. The image must be presentable, flip-capable
// for full screen, and its index inside the chain.
Result Queue::PresentSwapChain(const PresentSwapChainInfo& info) {
    Result result = Success;
    if (info.srcImage == nullptr || info.swapChain == nullptr) {
        result = ErrorInvalidPointer;
    } else {
        const ImageCreateInfo& image = info.srcImage->BaseImage()->CreateInfo();
        const bool fullscreen = info.presentMode == PresentModeFullscreen;
        SwapChain* swapChain = SwapChain::Of(info.swapChain);
        PresentScheduler* scheduler = swapChain->GetPresentScheduler();
        if (!image.presentable || (fullscreen && !image.flipCapable) ||
            info.imageIndex >= swapChain->CreateInfo().ImageCount()) {
            result = ErrorInvalidValue;
        } else if (scheduler == nullptr) {
            result = ErrorUnavailable;
        } else {
            result = scheduler->SubmitPresent(info, this);
            const SwapChainCreateInfo& chain = swapChain->CreateInfo();
            // Chains with this flag get the index back as soon as the scheduler call returns,
            // except in PresentModeOsImages.
            if (chain.PresentMode() != PresentModeOsImages && (chain.Flags() & SwapChainReleaseOnQueue) != 0) {
                swapChain->ReleaseImage(info.imageIndex);
            }
        }
    }
    device_->CountPresent();
    return result;
}

Result Queue::Delay(float delay) {
    if (queueType_ != QueueTypeTimer) {
        return ErrorUnavailable;
    }
    if (!stalled_) {
        return OsDelay(delay, nullptr);
    }
    std::lock_guard guard(lock_);
    if (!stalled_) {
        return OsDelay(delay, nullptr);
    }
    BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::Delay);
    command.delay = delay;
    return AppendBatched(command);
}

// A batched delay records only its length and is replayed without a screen, so a stalled queue
// refuses this call instead of losing the screen.
Result Queue::DelayAfterVsync(float delay, const IPrivateScreen* screen) {
    if (queueType_ != QueueTypeTimer || stalled_) {
        return ErrorUnavailable;
    }
    return OsDelay(delay, PrivateScreen::Of(screen));
}

// A last timestamp of 0, or no submission context at all, means there is no submit for the fence
// to stand for.
Result Queue::AssociateFenceNow(IFence* fence) {
    const uint64_t last = submissionContext_ == nullptr ? 0 : submissionContext_->LastTimestamp();
    if (last == 0) {
        return ErrorUnavailable;
    }
    Fence::Of(fence)->SetTimestamp(last);
    return Success;
}

// On a stalled queue the timestamp is read only when the batch is replayed. The fence then stands
// for the submit ahead of it in the batch, not for the last one that had run when this was called.
Result Queue::AssociateFenceWithLastSubmit(IFence* fence) {
    if (fence == nullptr) {
        return ErrorInvalidPointer;
    }
    TieFence(fence);
    if (!stalled_) {
        return AssociateFenceNow(fence);
    }
    std::lock_guard guard(lock_);
    if (!stalled_) {
        return AssociateFenceNow(fence);
    }
    BatchedQueueCommand command = MakeCommand(BatchedQueueCommand::AssociateFence);
    command.fence = fence;
    return AppendBatched(command);
}

Result Queue::QueryAllocationCount(uint64_t* count) const {
    if (count == nullptr) {
        return ErrorInvalidPointer;
    }
    *count = 0;
    return Success;
}

// Runs one command taken from the batch. It calls the Os operations and semaphores directly,
// because the public methods would take lock_, which ReleaseFromStalledState already holds.
Result Queue::RunBatched(BatchedQueueCommand& command, bool* stillStalled) {
    switch (command.kind) {
    case BatchedQueueCommand::Submit: {
        const Result result = OsSubmit(command.submit.submitInfo, command.submit.internalInfo);
        // The block is released and the count lowered even if the submit failed, since the command
        // has left the batch for good.
        Release(device_->GetAllocCallbacks(), command.submit.arrays);
        pendingBatchedSubmits_.fetch_sub(1);
        return result;
    }
    // A replayed wait can stall again, and the flag tells the caller's loop to stop there.
    case BatchedQueueCommand::WaitSemaphore: return command.semaphore->Wait(this, stillStalled);
    case BatchedQueueCommand::SignalSemaphore: return command.semaphore->Signal(this);
    case BatchedQueueCommand::PresentDirect: return OsPresentDirect(command.present);
    case BatchedQueueCommand::Delay: return OsDelay(command.delay, nullptr);
    case BatchedQueueCommand::AssociateFence: return AssociateFenceNow(command.fence);
    case BatchedQueueCommand::KeyedMutexAcquire:
        return command.keyedMutex.memory->KeyedMutexAcquire(this, command.keyedMutex.key, command.keyedMutex.timeout);
    case BatchedQueueCommand::KeyedMutexRelease:
        return command.keyedMutex.memory->KeyedMutexRelease(this, command.keyedMutex.key);
    default: return ErrorUnknown;
    }
}

// Keeps lock_ for the whole replay, so an operation that saw the queue stalled waits and cannot
// slip in between older commands. For a batch of signal, wait, submit, a wait that stalls leaves
// only the submit behind, and the next call continues from it.
Result Queue::ReleaseFromStalledState() {
    std::lock_guard guard(lock_);
    Result result = Success;
    bool stillStalled = false;
    while (!batch_.IsEmpty() && !stillStalled && result == Success) {
        BatchedQueueCommand command = batch_.PopFront();
        result = RunBatched(command, &stillStalled);
    }
    if (result != Success) {
        // Nothing would ever release the rest once the queue leaves the
        // stalled state, and WaitIdle would wait for their submits forever.
        while (!batch_.IsEmpty()) {
            BatchedQueueCommand dropped = batch_.PopFront();
            if (dropped.kind == BatchedQueueCommand::Submit) {
                Release(device_->GetAllocCallbacks(), dropped.submit.arrays);
                pendingBatchedSubmits_.fetch_sub(1);
            }
        }
        stillStalled = false;
    }
    // Written last and still under the lock: threads waiting to append look again and run directly
    // if the stall is over.
    stalled_ = stillStalled;
    return result;
}

// Waits in two stages: first until no submit is left in the batch, then for the operating system's
// queue. Another thread has to end the stall, because this loop only yields and replays nothing
// itself.
Result Queue::WaitIdle() {
    while (pendingBatchedSubmits_.load() != 0) {
        std::this_thread::yield();
    }
    return OsWaitIdle();
}

} // namespace Platform
