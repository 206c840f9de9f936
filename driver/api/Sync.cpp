#include "api/Sync.h"

#include "api/Device.h"
#include "api/Dispatch.h"
#include "api/Messages.h"
#include "api/ResultCodes.h"
#include "api/TempArray.h"
#include "api/TypeNames.h"
#include "core/Device.h"
#include "core/Fence.h"
#include "core/GpuEvent.h"
#include "core/QueueSemaphore.h"

#include <new>

namespace Gr {

namespace {

GR_RESULT GetFenceStatusEntry(GR_FENCE fence) { return ObjectAs<Fence>(fence)->GetStatus(); }
GR_RESULT GetEventStatusEntry(GR_EVENT event) { return ObjectAs<Event>(event)->GetStatus(); }
GR_RESULT SetEventEntry(GR_EVENT event) { return ObjectAs<Event>(event)->Set(); }
GR_RESULT ResetEventEntry(GR_EVENT event) { return ObjectAs<Event>(event)->Reset(); }

GR_RESULT InvalidFlags(Device* device, GR_FLAGS flags, const char* function) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.", flags,
                         function);
    return GR_RESULT_ERROR_INVALID_FLAGS;
}

// The size query first; then one block of header, core object and platform
// object, the core object's share rounded to 8 bytes.
template <typename T> size_t CoreShare() { return (sizeof(T) + 7) / 8 * 8; }

} // namespace

const DispatchBlock& Fence::Block() {
    static const DispatchBlock block = BuildBlock({{23, AsEntry(&GetFenceStatusEntry)}}, BlockTraits{});
    return block;
}

const DispatchBlock& Event::Block() {
    static const DispatchBlock block = BuildBlock(
        {{29, AsEntry(&GetEventStatusEntry)}, {30, AsEntry(&SetEventEntry)}, {31, AsEntry(&ResetEventEntry)}},
        BlockTraits{});
    return block;
}

Object* Fence::GetDevice() const { return device_; }
Object* Event::GetDevice() const { return device_; }

GR_RESULT Fence::GetInfo(uint32_t, GR_SIZE*, void*) { return GR_RESULT_ERROR_INVALID_VALUE; }
GR_RESULT Event::GetInfo(uint32_t, GR_SIZE*, void*) { return GR_RESULT_ERROR_INVALID_VALUE; }

GR_RESULT Fence::Destroy(uint32_t* keepAllocation) {
    if (fence_ != nullptr) {
        fence_->Destroy();
    }
    this->~Fence();
    *keepAllocation = 0;
    return GR_RESULT_SUCCESS;
}

GR_RESULT Fence::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT Fence::GetStatus() {
    GR_RESULT result;
    {
        std::lock_guard guard(lock_);
        result = ConvertPlatformResult(fence_->GetStatus());
    }
    if (result == GR_RESULT_ERROR_UNAVAILABLE) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 297, "Fence status unavailable since it has not been submitted yet.");
    }
    return result;
}

GR_RESULT Event::Destroy(uint32_t* keepAllocation) {
    if (event_ != nullptr) {
        event_->Destroy();
    }
    this->~Event();
    *keepAllocation = 0;
    return GR_RESULT_SUCCESS;
}

GR_RESULT Event::Checked(int32_t platformResult, const char* function) {
    const GR_RESULT result = ConvertPlatformResult(platformResult);
    if (result == GR_RESULT_ERROR_MEMORY_NOT_BOUND) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 82, "%s object referenced in %s doesn't have a valid memory binding.",
                             ObjectTypeName(GR_OBJECT_TYPE_EVENT), function);
    }
    return result;
}

GR_RESULT Event::GetStatus() { return Checked(event_->GetStatus(), "grGetEventStatus"); }
GR_RESULT Event::Set() { return Checked(event_->Set(), "grSetEvent"); }
GR_RESULT Event::Reset() { return Checked(event_->Reset(), "grResetEvent"); }

GR_RESULT CreateFenceEntry(GR_DEVICE deviceHandle, const GR_FLAGS* pCreateInfo, GR_FENCE* pFence) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pFence == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pFence = nullptr;
    if (*pCreateInfo != 0) {
        return InvalidFlags(device, *pCreateInfo, "grCreateFence");
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetFenceSize(&sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    void* block = AllocateApiObject(CoreShare<Fence>() + size, &Fence::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    auto* fence = new (ObjectPlacement(block)) Fence(device, handle);
    Platform::Fence* platformFence = nullptr;
    const Platform::FenceCreateInfo info{};
    const Platform::Result created = platform->CreateFence(
        info, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<Fence>(), &platformFence);
    if (Platform::IsError(created) || platformFence == nullptr) {
        fence->~Fence();
        FreeApiObject(handle);
        return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
    }
    fence->SetPlatformFence(platformFence);
    *pFence = handle;
    return GR_RESULT_SUCCESS;
}

GR_RESULT WaitForFencesEntry(GR_DEVICE deviceHandle, GR_UINT32 fenceCount, const GR_FENCE* pFences, GR_BOOL waitAll,
                             float timeout) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (fenceCount == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (pFences == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    for (GR_UINT32 i = 0; i < fenceCount; ++i) {
        if (pFences[i] == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    }
    TempArray<Platform::Fence*, 16> fences(fenceCount);
    if (!fences.Holds(fenceCount)) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    for (GR_UINT32 i = 0; i < fenceCount; ++i) {
        fences[i] = ObjectAs<Fence>(pFences[i])->PlatformFence();
    }
    // A negative or unordered timeout waits not at all.
    const float ns = timeout * 1e9f;
    const uint64_t timeoutNs = ns > 0.0f ? static_cast<uint64_t>(ns) : 0;
    return ConvertPlatformResult(
        device->Gpu()->platformDevice->WaitForFences(fenceCount, fences.Data(), waitAll != 0, timeoutNs));
}

GR_RESULT CreateEventEntry(GR_DEVICE deviceHandle, const GR_FLAGS* pCreateInfo, GR_EVENT* pEvent) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pEvent == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pEvent = nullptr;
    if (*pCreateInfo != 0) {
        return InvalidFlags(device, *pCreateInfo, "grCreateEvent");
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    const Platform::GpuEventCreateInfo info{};
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetGpuEventSize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    void* block = AllocateApiObject(CoreShare<Event>() + size, &Event::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    auto* event = new (ObjectPlacement(block)) Event(device, handle);
    Platform::GpuEvent* platformEvent = nullptr;
    const Platform::Result created = platform->CreateGpuEvent(
        info, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<Event>(), &platformEvent);
    if (Platform::IsError(created) || platformEvent == nullptr) {
        event->~Event();
        FreeApiObject(handle);
        return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
    }
    event->SetPlatformEvent(platformEvent);
    *pEvent = handle;
    return GR_RESULT_SUCCESS;
}

Object* QueueSemaphore::GetDevice() const { return device_; }

GR_RESULT QueueSemaphore::GetInfo(uint32_t, GR_SIZE*, void*) { return GR_RESULT_ERROR_INVALID_VALUE; }

GR_RESULT QueueSemaphore::Destroy(uint32_t* keepAllocation) {
    if (semaphore_ != nullptr) {
        semaphore_->Destroy();
    }
    this->~QueueSemaphore();
    *keepAllocation = 0;
    return GR_RESULT_SUCCESS;
}

GR_RESULT QueueSemaphore::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT CreateQueueSemaphoreEntry(GR_DEVICE deviceHandle, const QueueSemaphoreCreateInfo* pCreateInfo,
                                    GR_QUEUE_SEMAPHORE* pSemaphore) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pSemaphore == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pSemaphore = nullptr;
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    const Platform::QueueSemaphoreCreateInfo info{(pCreateInfo->flags & QueueSemaphoreShareable) != 0 ? 3u : 0u,
                                                  QueueSemaphoreMaxCount, pCreateInfo->initialCount};
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetQueueSemaphoreSize(info, &sized);
    const GR_RESULT sizeResult = Platform::IsError(sized) ? ConvertPlatformResult(sized) : GR_RESULT_SUCCESS;
    if (sizeResult == GR_RESULT_ERROR_INVALID_VALUE) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 154,
                             "Invalid initial semaphore value %u. The valid range is %u to %u.",
                             pCreateInfo->initialCount, 0u, QueueSemaphoreMaxCount);
        return sizeResult;
    }
    const GR_FLAGS unknown = pCreateInfo->flags & ~0x3u;
    if (unknown != 0) {
        return InvalidFlags(device, unknown, "grCreateQueueSemaphore");
    }
    if (sizeResult != GR_RESULT_SUCCESS) {
        return sizeResult;
    }
    void* block = AllocateApiObject(CoreShare<QueueSemaphore>() + size, &PlainBlock(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    auto* semaphore = new (ObjectPlacement(block)) QueueSemaphore(device, handle);
    Platform::QueueSemaphore* platformSemaphore = nullptr;
    const Platform::Result created = platform->CreateQueueSemaphore(
        info, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<QueueSemaphore>(), &platformSemaphore);
    if (Platform::IsError(created) || platformSemaphore == nullptr) {
        semaphore->~QueueSemaphore();
        FreeApiObject(handle);
        return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
    }
    semaphore->SetPlatformSemaphore(platformSemaphore);
    *pSemaphore = handle;
    return GR_RESULT_SUCCESS;
}

} // namespace Gr
