#include "api/Queue.h"

#include "api/CmdBuffer.h"
#include "api/Device.h"
#include "api/Messages.h"
#include "api/ResultCodes.h"
#include "api/Sync.h"
#include "api/TempArray.h"
#include "core/Device.h"
#include "core/Queue.h"

#include <new>

namespace Gr {

namespace {

template <typename T> size_t CoreShare() { return (sizeof(T) + 7) / 8 * 8; }

GR_RESULT QueueSubmitEntry(GR_QUEUE queue, GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers,
                           GR_UINT32 memRefCount, const void* pMemRefs, GR_FENCE fence) {
    if (pCmdBuffers == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (cmdBufferCount == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (memRefCount != 0 && pMemRefs == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Memory references need the queue's residency lists, which are not
    // built yet: refused rather than dropped, so no work runs without the
    // memory it names.
    if (memRefCount != 0) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    for (GR_UINT32 i = 0; i < cmdBufferCount; ++i) {
        if (pCmdBuffers[i] == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    }
    return ObjectAs<Queue>(queue)->Submit(cmdBufferCount, pCmdBuffers, fence);
}

GR_RESULT QueueWaitIdleEntry(GR_QUEUE queue) { return ObjectAs<Queue>(queue)->WaitIdle(); }

} // namespace

const DispatchBlock& Queue::Block() {
    static const DispatchBlock block =
        BuildBlock({{2, AsEntry(&QueueSubmitEntry)}, {4, AsEntry(&QueueWaitIdleEntry)}}, BlockTraits{true});
    return block;
}

Object* Queue::GetDevice() const { return device_; }

GR_RESULT Queue::GetInfo(uint32_t, GR_SIZE*, void*) { return GR_RESULT_ERROR_INVALID_VALUE; }

GR_RESULT Queue::Destroy(uint32_t* keepAllocation) {
    *keepAllocation = 1;
    return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
}

GR_RESULT Queue::Create(Device* device, GR_ENUM queueType, GR_QUEUE* pQueue) {
    *pQueue = nullptr;
    const QueueKindOf kind = QueueKindOfType(queueType);
    Platform::QueueCreateInfo info{};
    info.queueType = kind.slotKind;
    info.engineType = kind.engine;
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetQueueSize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    void* block = AllocateApiObject(CoreShare<Queue>() + size, &Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    auto* queue = new (ObjectPlacement(block)) Queue(device, handle, queueType);
    const Platform::Result created = platform->CreateQueue(
        info, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<Queue>(), &queue->queue_);
    if (Platform::IsError(created) || queue->queue_ == nullptr) {
        queue->~Queue();
        FreeApiObject(handle);
        return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
    }
    *pQueue = handle;
    return GR_RESULT_SUCCESS;
}

void Queue::Release(GR_QUEUE handle) {
    if (handle == nullptr) {
        return;
    }
    Queue* queue = ObjectAs<Queue>(handle);
    queue->queue_->WaitIdle();
    queue->queue_->Destroy();
    queue->~Queue();
    FreeApiObject(handle);
}

GR_RESULT Queue::Submit(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers, GR_FENCE fence) {
    TempArray<Platform::CmdBuffer*, 16> buffers(cmdBufferCount);
    if (!buffers.Holds(cmdBufferCount)) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    for (GR_UINT32 i = 0; i < cmdBufferCount; ++i) {
        buffers[i] = ObjectAs<CmdBuffer>(pCmdBuffers[i])->PlatformCmdBuffer();
    }
    Platform::SubmitInfo submit{};
    submit.cmdBufferCount = cmdBufferCount;
    submit.cmdBuffers = buffers.Data();
    submit.fence = fence != nullptr ? ObjectAs<Fence>(fence)->PlatformFence() : nullptr;
    Platform::Result result;
    {
        std::lock_guard guard(lock_);
        if (submit.fence != nullptr) {
            result = device_->Gpu()->platformDevice->ResetFences(1, &submit.fence);
        } else {
            result = Platform::Success;
        }
        if (!Platform::IsError(result)) {
            result = queue_->Submit(submit);
        }
    }
    const GR_RESULT mapped = ConvertPlatformResult(result);
    if (mapped == GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER || mapped == GR_RESULT_ERROR_INCOMPATIBLE_QUEUE) {
        ExplainRefusal(cmdBufferCount, pCmdBuffers);
    }
    return mapped;
}

void Queue::ExplainRefusal(GR_UINT32 cmdBufferCount, const GR_CMD_BUFFER* pCmdBuffers) {
    static const char* const kKindNames[4] = {"GR_QUEUE_UNIVERSAL", "GR_QUEUE_COMPUTE", "GR_EXT_QUEUE_DMA",
                                              "GR_EXT_QUEUE_TIMER"};
    const uint32_t kind = QueueKindOfType(queueType_).slotKind;
    for (GR_UINT32 i = 0; i < cmdBufferCount; ++i) {
        const CmdBuffer* cmdBuffer = ObjectAs<CmdBuffer>(pCmdBuffers[i]);
        const uint32_t bufferKind = cmdBuffer->QueueTypeIndex();
        if (bufferKind != (kind == 4 ? 1u : kind)) {
            GR_REPORT_FOR_DEVICE(device_, handle_, 45,
                                 "Incompatible queue is used for submission. Command buffer is built for %s queue, but "
                                 "is submitted on %s queue.",
                                 kKindNames[bufferKind & 3], kKindNames[kind == 4 ? 1 : kind]);
        } else if (!cmdBuffer->IsBuilt()) {
            GR_REPORT_FOR_DEVICE(device_, pCmdBuffers[i], 103,
                                 "Cannot submit incomplete or improperly built command buffer.");
        }
    }
}

GR_RESULT Queue::WaitIdle() {
    std::lock_guard guard(lock_);
    return ConvertPlatformResult(queue_->WaitIdle());
}

} // namespace Gr
