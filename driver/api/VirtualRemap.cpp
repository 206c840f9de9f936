#include "api/VirtualRemap.h"

#include "api/Device.h"
#include "api/Driver.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "api/Queue.h"
#include "api/ResultCodes.h"
#include "api/Sync.h"
#include "api/TempArray.h"
#include "api/Messages.h"
#include "core/Device.h"

namespace Gr {

namespace {

constexpr const char* kFunction = "grRemapVirtualMemoryPages";

// Each semaphore of the list, in order, named: a null one is reported at
// its index, one of another kind refused as well.
GR_RESULT CheckSemaphores(Device* device, GR_DEVICE handle, uint32_t count, const GR_QUEUE_SEMAPHORE* semaphores,
                          const char* name) {
    for (uint32_t i = 0; i < count; ++i) {
        if (semaphores[i] == nullptr) {
            GR_REPORT_FOR_DEVICE_AT(device, handle, i, 9, "The %s object handle is GR_NULL_HANDLE in %s.", name,
                                    kFunction);
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
        if (ObjectOfType<QueueSemaphore>(semaphores[i], GR_OBJECT_TYPE_QUEUE_SEMAPHORE) == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    }
    return GR_RESULT_SUCCESS;
}

// One application range as the platform remaps it, or the refusal of its
// first fault (reported at the range's index).
GR_RESULT ConvertRange(Device* device, GR_DEVICE handle, uint32_t index, const VirtualMemoryRemapRange& range,
                       uint64_t pageSize, Platform::VirtualMemoryRemapRange* out) {
    if (range.pageCount == 0) {
        GR_REPORT_FOR_DEVICE_AT(device, handle, index, 305,
                                "The number of pages specified for remapping cannot be zero.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (range.virtualMem == nullptr) {
        GR_REPORT_FOR_DEVICE_AT(device, handle, index, 9, "The %s object handle is GR_NULL_HANDLE in %s.",
                                "pRemapRanges[].virtualMem", kFunction);
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    const GpuMemory* virtualMemory = ObjectOfType<GpuMemory>(range.virtualMem, GR_OBJECT_TYPE_GPU_MEMORY);
    if (virtualMemory == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (!virtualMemory->IsVirtual()) {
        GR_REPORT_FOR_DEVICE_AT(device, handle, index, 303,
                                "Only virtual memory objects can be used as destination allocations for virtual "
                                "memory remapping.");
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    // Page numbers come from the application: the sums are checked so that
    // they cannot wrap past the page count.
    const auto beyond = [&](uint64_t first, uint64_t pages) {
        return first > pages || range.pageCount > pages - first;
    };
    if (beyond(range.virtualStartPage, virtualMemory->PageCount())) {
        GR_REPORT_FOR_DEVICE_AT(device, handle, index, 140,
                                "Invalid destination memory range of pages is specified for remapping.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    const GpuMemory* realMemory = nullptr;
    if (range.realMem != nullptr) {
        realMemory = ObjectOfType<GpuMemory>(range.realMem, GR_OBJECT_TYPE_GPU_MEMORY);
        if (realMemory == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
        if (realMemory->IsVirtual()) {
            GR_REPORT_FOR_DEVICE_AT(device, handle, index, 138,
                                    "Only real memory objects can be used as source allocations for virtual memory "
                                    "remapping.");
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
        if (beyond(range.realStartPage, realMemory->PageCount())) {
            GR_REPORT_FOR_DEVICE_AT(device, handle, index, 139,
                                    "Invalid source memory range of pages is specified for remapping.");
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
    }
    *out = {virtualMemory->LayeredMemory(),
            range.virtualStartPage * pageSize,
            realMemory != nullptr ? realMemory->LayeredMemory() : nullptr,
            realMemory != nullptr ? range.realStartPage * pageSize : 0,
            range.pageCount * pageSize,
            0};
    return GR_RESULT_SUCCESS;
}

} // namespace

GR_RESULT RemapVirtualMemoryPagesEntry(GR_DEVICE handle, GR_UINT32 rangeCount, const VirtualMemoryRemapRange* pRanges,
                                       GR_UINT32 preWaitSemaphoreCount, const GR_QUEUE_SEMAPHORE* pPreWaitSemaphores,
                                       GR_UINT32 postSignalSemaphoreCount,
                                       const GR_QUEUE_SEMAPHORE* pPostSignalSemaphores) {
    const Driver* driver = Driver::Instance();
    if (driver == nullptr || !driver->RemappingAvailable()) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    if (pRanges == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (rangeCount == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if ((preWaitSemaphoreCount != 0 && pPreWaitSemaphores == nullptr) ||
        (postSignalSemaphoreCount != 0 && pPostSignalSemaphores == nullptr)) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(handle);
    const Queue* queue = ObjectAs<Queue>(device->RemapQueue());
    if (queue == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    GR_RESULT result = CheckSemaphores(device, handle, preWaitSemaphoreCount, pPreWaitSemaphores, "ppPreWaitSems");
    if (result == GR_RESULT_SUCCESS) {
        result = CheckSemaphores(device, handle, postSignalSemaphoreCount, pPostSignalSemaphores, "ppPostSignalSems");
    }
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    Platform::DeviceProperties properties{};
    if (Platform::IsError(device->Gpu()->platformDevice->GetProperties(&properties)) ||
        properties.memory.pageSize == 0) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    TempArray<Platform::VirtualMemoryRemapRange, 16> ranges(rangeCount);
    if (ranges.Data() == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < rangeCount; ++i) {
        result = ConvertRange(device, handle, i, pRanges[i], properties.memory.pageSize, &ranges[i]);
        if (result != GR_RESULT_SUCCESS) {
            return result;
        }
    }
    Platform::IQueue* platform = queue->PlatformQueue();
    Platform::Result done = Platform::Success;
    for (uint32_t i = 0; i < preWaitSemaphoreCount && !Platform::IsError(done); ++i) {
        done = platform->WaitQueueSemaphore(ObjectAs<QueueSemaphore>(pPreWaitSemaphores[i])->PlatformSemaphore());
    }
    if (!Platform::IsError(done)) {
        done = platform->RemapVirtualMemoryPages(rangeCount, ranges.Data(), nullptr);
    }
    for (uint32_t i = 0; i < postSignalSemaphoreCount && !Platform::IsError(done); ++i) {
        done = platform->SignalQueueSemaphore(ObjectAs<QueueSemaphore>(pPostSignalSemaphores[i])->PlatformSemaphore());
    }
    return ConvertPlatformResult(done);
}

} // namespace Gr
