/*
 * Implements fences, GPU events and queue semaphores over their platform counterparts, along with
 * the fence wait and the timestamp calibration read. The creation entries check the arguments, ask
 * the platform for a size and let MakePlacedObject run a callback that creates the platform object
 * and fills the core object's slot. Later calls go through that stored platform pointer, and
 * platform results are converted to API codes, with a message for refusals the application can act
 * on. Fence status reads take the fence's own lock; events and semaphores have no lock here.
 */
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

#include <cstdint>
#include <cstring>

namespace Gr {

namespace {

// These four adapters turn a handle into its core object and forward the call, giving the dispatch
// tables plain functions to point to. The handle must be a live object of the named kind.
GR_RESULT GetFenceStatusEntry(GR_FENCE fence) { return ObjectAs<Fence>(fence)->GetStatus(); }
GR_RESULT GetEventStatusEntry(GR_EVENT event) { return ObjectAs<Event>(event)->GetStatus(); }
GR_RESULT SetEventEntry(GR_EVENT event) { return ObjectAs<Event>(event)->Set(); }
GR_RESULT ResetEventEntry(GR_EVENT event) { return ObjectAs<Event>(event)->Reset(); }

// `flags` is whatever the caller wants printed: the fence and event entries pass the whole word,
// the semaphore entry just the bits it does not know.
GR_RESULT InvalidFlags(Device* device, GR_FLAGS flags, const char* function) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.", flags,
                         function);
    return GR_RESULT_ERROR_INVALID_FLAGS;
}

} // namespace

// Each pair is a dispatch slot and the function placed in it, so a fence's status query sits at
// slot 23. The table is built once and shared by every fence.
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

GR_RESULT Fence::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

// Hands back the platform's own code, unconverted and without a message, unlike GetStatus.
Platform::Result Fence::PlatformStatus() {
    std::lock_guard guard(lock_);
    return platform_->GetStatus();
}

GR_RESULT Fence::GetStatus() {
    GR_RESULT result;
    {
        // The inner scope releases the lock before the report below, so nothing the report does
        // runs while this non-recursive mutex is held.
        std::lock_guard guard(lock_);
        result = ConvertPlatformResult(platform_->GetStatus());
    }
    // Unavailable is taken to mean that the fence was never submitted. The code is still returned
    // as it is; the message merely explains it.
    if (result == GR_RESULT_ERROR_UNAVAILABLE) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 297, "Fence status unavailable since it has not been submitted yet.");
    }
    return result;
}

// Shared tail of the three event calls: converts the platform's result and explains a missing
// memory binding under the API function's name. Other results pass through without a message.
GR_RESULT Event::Checked(int32_t platformResult, const char* function) {
    const GR_RESULT result = ConvertPlatformResult(platformResult);
    if (result == GR_RESULT_ERROR_MEMORY_NOT_BOUND) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 82, "%s object referenced in %s doesn't have a valid memory binding.",
                             ObjectTypeName(GR_OBJECT_TYPE_EVENT), function);
    }
    return result;
}

GR_RESULT Event::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    // Memory requirements are answered here because an event has its own; other indices go to the
    // common handler.
    if (infoIndex != InfoIndex::MemoryRequirements) {
        return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    bool fill = false;
    // GetInfoPrologue decides through `fill` whether data is to be written. When it leaves `fill`
    // false, its result is returned and pData is not touched here.
    const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    if (fill) {
        // One byte anywhere the CPU can reach as well, system memory first.
        static constexpr uint32_t kHeaps[] = {2, 3, 1, 0};
        // The count of 4 must match the length of kHeaps. The requirement is informative:
        // Event::BindMemory accepts what it is given and returns success without using it.
        WriteMemoryRequirements(device_, 1, 256, kHeaps, 4, pData);
    }
    return result;
}

GR_RESULT Event::GetStatus() { return Checked(platform_->GetStatus(), "grGetEventStatus"); }
GR_RESULT Event::Set() { return Checked(platform_->Set(), "grSetEvent"); }
GR_RESULT Event::Reset() { return Checked(platform_->Reset(), "grResetEvent"); }

GR_RESULT CreateFenceEntry(GR_DEVICE deviceHandle, const GR_FLAGS* pCreateInfo, GR_FENCE* pFence) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pFence == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pFence = nullptr;
    // The output was cleared just above, so a failure from here on leaves a null handle rather
    // than an old value. No creation flags are accepted: any nonzero word is refused.
    if (*pCreateInfo != 0) {
        return InvalidFlags(device, *pCreateInfo, "grCreateFence");
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetFenceSize(&sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    const Platform::FenceCreateInfo info{};
    return MakePlacedObject<Fence>(
        size, Fence::Block(), PlainExtensionTable(), pFence,
        [&](Fence* fence, void* placement) {
            // The platform builds its fence in the placement and stores the pointer in the core
            // fence's slot, which is where PlatformFence and GetStatus later find it.
            return PlacedResult(platform->CreateFence(info, placement, fence->PlatformSlot()), fence->PlatformSlot());
        },
        device);
}

GR_RESULT WaitForFencesEntry(GR_DEVICE deviceHandle, GR_UINT32 fenceCount, const GR_FENCE* pFences, GR_BOOL waitAll,
                             float timeout) {
    Device* device = ObjectAs<Device>(deviceHandle);
    // An empty wait is an error, not an immediate success, and it is answered before the array
    // pointer is looked at.
    if (fenceCount == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (pFences == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // The whole list is checked before the first handle is dereferenced, so one null entry refuses
    // the wait without waiting on the others.
    for (GR_UINT32 i = 0; i < fenceCount; ++i) {
        if (pFences[i] == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    }
    TempArray<Platform::IFence*, 16> fences(fenceCount);
    // Holds must be asked before the first write, since the count comes from the application and
    // the array may not have got room for it.
    if (!fences.Holds(fenceCount)) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    for (GR_UINT32 i = 0; i < fenceCount; ++i) {
        fences[i] = ObjectAs<Fence>(pFences[i])->PlatformFence();
    }
    // Any nonzero waitAll counts as true, and the timeout is turned from seconds into the
    // platform's nanoseconds.
    return ConvertPlatformResult(device->Gpu()->platformDevice->WaitForFences(fenceCount, fences.Data(), waitAll != 0,
                                                                              FenceTimeoutNanoseconds(timeout)));
}

uint64_t FenceTimeoutNanoseconds(float seconds) {
    // For example, 0.5 seconds gives exactly 500000000. The product carries just a float's 24
    // significant bits, so long timeouts are rounded.
    const float ns = seconds * 1e9f;
    // 2^64, exact in a float: a conversion from there on is undefined.
    constexpr float kPastRange = 18446744073709551616.0f;
    // Written as a negated comparison so that a NaN, for which every ordering test is false, lands
    // here with zero and negative values.
    if (!(ns > 0.0f)) {
        return 0;
    }
    // A timeout of 2e10 seconds is 2e19 nanoseconds, above 2^64 (about 1.845e19), so it becomes
    // UINT64_MAX; infinity takes the same branch.
    return ns >= kPastRange ? UINT64_MAX : static_cast<uint64_t>(ns);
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
    // The size depends on the create info, so the callback below must create the event from the
    // same `info`.
    const size_t size = platform->GetGpuEventSize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<Event>(
        size, Event::Block(), PlainExtensionTable(), pEvent,
        [&](Event* event, void* placement) {
            return PlacedResult(platform->CreateGpuEvent(info, placement, event->PlatformSlot()),
                                event->PlatformSlot());
        },
        device);
}

GR_RESULT QueueSemaphore::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT QueueSemaphore::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    // The two semaphore queries are handled here; other indices go to the common handler.
    if (infoIndex != InfoIndex::SemaphoreStalled && infoIndex != InfoIndex::SemaphoreHandles) {
        return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    if (!fill) {
        return result;
    }
    if (infoIndex == InfoIndex::SemaphoreStalled) {
        if (device_->IsValidationEnabled()) {
            const uint32_t stalled = platform_->HasStalledQueues() ? 1u : 0u;
            // Writes a 32-bit 0 or 1. memcpy is used because pData is untyped and its alignment is
            // not known.
            std::memcpy(pData, &stalled, sizeof stalled);
        }
        return result;
    }
    // Two 64-bit values in a fixed order, the share handle first and the kernel handle second, so
    // `fill` must be set just when pData has room for 16 bytes.
    const uint64_t handles[2] = {platform_->GetShareHandle(), platform_->GetKernelHandle()};
    std::memcpy(pData, handles, sizeof handles);
    return result;
}

GR_RESULT CreateQueueSemaphoreEntry(GR_DEVICE deviceHandle, const QueueSemaphoreCreateInfo* pCreateInfo,
                                    GR_QUEUE_SEMAPHORE* pSemaphore) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pSemaphore == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pSemaphore = nullptr;
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    // The shareable bit is translated for the platform rather than passed on, and the initial
    // count goes through unchecked: judging it is left to the size query below.
    const Platform::QueueSemaphoreCreateInfo info{(pCreateInfo->flags & QueueSemaphoreShareable) != 0 ? 3u : 0u,
                                                  QueueSemaphoreMaxCount, pCreateInfo->initialCount};
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetQueueSemaphoreSize(info, &sized);
    // The size error is held back instead of returned, because the checks that follow have an
    // order of their own: the initial count first, then unknown flags, then other size failures.
    const GR_RESULT sizeResult = Platform::IsError(sized) ? ConvertPlatformResult(sized) : GR_RESULT_SUCCESS;
    // An invalid-value answer is read as an initial count outside 0 to 31, and the message states
    // that range.
    if (sizeResult == GR_RESULT_ERROR_INVALID_VALUE) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 154,
                             "Invalid initial semaphore value %u. The valid range is %u to %u.",
                             pCreateInfo->initialCount, 0u, QueueSemaphoreMaxCount);
        return sizeResult;
    }
    // Bits 0 and 1 are accepted. With flags 0x6, `unknown` is 0x4, and that is the value the
    // message prints.
    const GR_FLAGS unknown = pCreateInfo->flags & ~0x3u;
    if (unknown != 0) {
        return InvalidFlags(device, unknown, "grCreateQueueSemaphore");
    }
    if (sizeResult != GR_RESULT_SUCCESS) {
        return sizeResult;
    }
    return MakePlacedObject<QueueSemaphore>(
        size, PlainBlock(), PlainExtensionTable(), pSemaphore,
        [&](QueueSemaphore* semaphore, void* placement) {
            return PlacedResult(platform->CreateQueueSemaphore(info, placement, semaphore->PlatformSlot()),
                                semaphore->PlatformSlot());
        },
        device);
}

namespace {

// The platform's refusals of an opened semaphore as the application hears
// of them; `source` is what the message names.
GR_RESULT ExplainOpenRefusal(Device* device, GR_OBJECT source, GR_RESULT refused) {
    // The sharing refusal is the one code that is replaced: the application gets unavailable. The
    // device mismatch below is explained but returned unchanged.
    if (refused == GR_RESULT_ERROR_NOT_SHAREABLE) {
        GR_REPORT_FOR_DEVICE(device, source, 351,
                             "Cannot open queue semaphore for sharing since original semaphore object wasn't created "
                             "with GR_SEMAPHORE_CREATE_SHAREABLE flag.");
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    if (refused == GR_RESULT_ERROR_INCOMPATIBLE_DEVICE) {
        GR_REPORT_FOR_DEVICE(device, source, 353,
                             "Cannot open queue semaphore object on device that was used for creating original "
                             "semaphore object.");
    }
    return refused;
}

} // namespace

GR_RESULT CalibrateGpuTimestampEntry(GR_DEVICE deviceHandle, GR_UINT64* pCalibrationData) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCalibrationData == nullptr) {
        GR_REPORT_FOR_DEVICE(device, nullptr, 10, "The %s pointer is NULL in %s.", "pCalibrationData",
                             "grCalibrateGpuTimestamp");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Read whole before any of it reaches the application.
    uint64_t values[2] = {};
    const Platform::Result read = device->Gpu()->platformDevice->ReadCalibratedTimestamps(values);
    // Tests for Success itself, not for the absence of an error, so another non-error code also
    // leaves the application's two values untouched.
    if (read == Platform::Success) {
        pCalibrationData[0] = values[0];
        pCalibrationData[1] = values[1];
    }
    return ConvertPlatformResult(read);
}

GR_RESULT OpenSharedQueueSemaphoreEntry(GR_DEVICE deviceHandle, const QueueSemaphoreOpenInfo* pOpenInfo,
                                        GR_QUEUE_SEMAPHORE* pSemaphore) {
    if (pOpenInfo == nullptr || pSemaphore == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pSemaphore = nullptr;
    if (pOpenInfo->sharedSemaphore == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    // The handle's type is checked here because it arrives inside a record. A semaphore from
    // another device is expected, so its device is not compared with this one.
    const QueueSemaphore* shared =
        ObjectOfType<QueueSemaphore>(pOpenInfo->sharedSemaphore, GR_OBJECT_TYPE_QUEUE_SEMAPHORE);
    if (shared == nullptr) {
        return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    Platform::IQueueSemaphore* source = shared->PlatformSemaphore();
    Device* device = ObjectAs<Device>(deviceHandle);
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetSharedQueueSemaphoreSize(source, &sized);
    if (Platform::IsError(sized)) {
        // No new semaphore exists yet at this point, so the message names the device; a refusal
        // inside the callback below names the new semaphore.
        return ExplainOpenRefusal(device, deviceHandle, ConvertPlatformResult(sized));
    }
    return MakePlacedObject<QueueSemaphore>(
        size, PlainBlock(), PlainExtensionTable(), pSemaphore,
        [&](QueueSemaphore* semaphore, void* placement) {
            const GR_RESULT opened =
                PlacedResult(platform->OpenSharedQueueSemaphore(source, placement, semaphore->PlatformSlot()),
                             semaphore->PlatformSlot());
            // A refusal may come from the size query or from the opening itself, so both paths go
            // through ExplainOpenRefusal to give the application the same codes and messages.
            return opened == GR_RESULT_SUCCESS ? opened : ExplainOpenRefusal(device, semaphore->GetHandle(), opened);
        },
        device);
}

} // namespace Gr
