/*
 * Creates and destroys the one device a physical GPU may have, and answers calls made on it
 * through the dispatch tables built here. Creation checks the request, enables extensions,
 * finalizes the platform device, then constructs the object, initializes it and makes its queues;
 * once the object exists, a failure unwinds through the same release routine that destruction
 * uses. Queue types are first mapped to a small record that indexes queue slots, platform engines
 * and message names. Creation and destruction share the GPU's lock, while message filters and the
 * command allocator have locks of their own.
 */
#include "api/Device.h"

#include "api/DefaultSlots.h"
#include "api/Driver.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/QueryPool.h"
#include "api/Sync.h"
#include "api/TargetViews.h"
#include "api/HostCallbacks.h"
#include "api/Image.h"
#include "api/Queue.h"
#include "api/CmdBuffer.h"
#include "api/ComputePipeline.h"
#include "api/GraphicsPipeline.h"
#include "api/Shader.h"
#include "api/StateObjects.h"
#include "api/bridge/BridgeResults.h"
#include "api/bridge/CompileContext.h"
#include "api/Messages.h"
#include "api/PrivateDisplay.h"
#include "api/ObjectInfo.h"
#include "api/ResultCodes.h"
#include "api/TypeNames.h"
#include "api/VirtualRemap.h"
#include "core/CmdAllocator.h"
#include "core/Device.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Gr {

namespace {

// Indexed by messageKind, in which dedicated compute shares entry 1 with compute; kSlotKindNames
// keeps the two apart.
const char* const kMessageKindNames[5] = {"GR_QUEUE_UNIVERSAL", "GR_QUEUE_COMPUTE", "GR_EXT_QUEUE_DMA",
                                          "GR_EXT_QUEUE_TIMER", "UNKNOWN"};
const char* const kSlotKindNames[SlotKindCount] = {"GR_QUEUE_UNIVERSAL", "GR_QUEUE_COMPUTE", "GR_EXT_QUEUE_DMA",
                                                   "GR_EXT_QUEUE_TIMER", "GR_EXT_QUEUE_DEDICATED_COMPUTE"};

constexpr uint32_t kValidationFlag = 1u << 0;
constexpr uint32_t kAllowedFlags = 0x3u;

GR_RESULT NullPointer(const char* name) {
    GR_REPORT_ERROR(nullptr, 10, "The %s pointer is NULL in %s.", name, "grCreateDevice");
    return GR_RESULT_ERROR_INVALID_POINTER;
}

// Checks the queue requests in order, stopping at the first failure.
GR_RESULT CheckQueueRequests(const PhysicalGpu& gpu, const DeviceCreateInfo& info) {
    // Marks kinds by slot, so compute and dedicated compute may both be requested, but each only
    // once. A request counts even when its queueCount is 0.
    bool requested[SlotKindCount] = {};
    for (uint32_t i = 0; i < info.queueRecordCount; ++i) {
        const DeviceQueueRequest& r = info.pRequestedQueues[i];
        const QueueKindOf kind = QueueKindOfType(r.queueType);
        // One queue of a kind can be had at most, however many engines the GPU lists: with an
        // engineCount of 4, available is 1 and a queueCount of 2 fails with message 46.
        uint32_t available = gpu.properties.engines[kind.engine].engineCount > 0 ? 1 : 0;
        if (requested[kind.slotKind]) {
            // Located at the request that repeats its kind.
            GR_REPORT_ERROR_AT(nullptr, i, 367, "%s queues are requested multiple times at device creation.",
                               kMessageKindNames[kind.messageKind]);
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
        // 0xFFFF stands for no dedicated instance. Ruling it out here matters later, because
        // FinalizeRecord shifts by this index.
        if (kind.slotKind == 4 && gpu.dedicatedComputeIndex == 0xFFFF) {
            available = 0;
        }
        // Comes before the count comparison, so even zero queues of an unavailable kind are
        // refused.
        if (available == 0) {
            GR_REPORT_ERROR(nullptr, 382, "The queue %s is unavailable.", kSlotKindNames[kind.slotKind]);
            return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
        }
        if (r.queueCount > available) {
            GR_REPORT_ERROR(nullptr, 46,
                            "Too many %s queues (%u) are requested at device creation; only %u are available.",
                            kMessageKindNames[kind.messageKind], r.queueCount, available);
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
        requested[kind.slotKind] = true;
    }
    return GR_RESULT_SUCCESS;
}

// Rebuilds the GPU's mask from nothing, so names enabled for an earlier device or by a failed
// attempt do not carry over. FinalizeRecord and Init ask the GPU which extensions are enabled, so
// this has to run before both. A name listed twice just sets the same bit again.
GR_RESULT EnableExtensions(PhysicalGpu* gpu, const DeviceCreateInfo& info) {
    gpu->enabledMask = 0;
    for (uint32_t i = 0; i < info.extensionCount; ++i) {
        const char* name = info.ppEnabledExtensionNames[i];
        // Both refusals are located at the name they are about.
        if (name == nullptr) {
            GR_REPORT_ERROR_AT(nullptr, i, 10, "The %s pointer is NULL in %s.", "pCreateInfo->ppEnabledExtensionNames",
                               "grCreateDevice");
            return GR_RESULT_ERROR_INVALID_POINTER;
        }
        // ExtensionCount doubles as "not found", so it is tested before HasExtension is asked
        // about the index.
        uint32_t index = ExtensionCount;
        for (uint32_t e = 0; e < ExtensionCount; ++e) {
            if (std::strcmp(name, ExtensionNames[e]) == 0) {
                index = e;
                break;
            }
        }
        if (index == ExtensionCount || !gpu->HasExtension(index)) {
            GR_REPORT_ERROR_AT(nullptr, i, 204, "Cannot create device with unsupported extension \"%s\".", name);
            return GR_RESULT_ERROR_INVALID_EXTENSION;
        }
        gpu->enabledMask |= 1u << index;
    }
    return GR_RESULT_SUCCESS;
}

// Whether the device remaps virtual memory on a DMA engine of its own: the
// GPU remaps and the application enabled DMA queues.
bool RemapsOnDmaEngine(const PhysicalGpu& gpu) {
    return (gpu.properties.memory.capabilities & 1u) != 0 && gpu.IsEnabled(Extension::DmaQueue);
}

Platform::DeviceFinalizeInfo FinalizeRecord(PhysicalGpu& gpu, const DeviceCreateInfo& info) {
    Platform::DeviceFinalizeInfo f{};
    for (uint32_t i = 0; i < info.queueRecordCount; ++i) {
        const DeviceQueueRequest& r = info.pRequestedQueues[i];
        const QueueKindOf kind = QueueKindOfType(r.queueType);
        // A request for zero queues must leave no bit, and the two compute branches below set
        // theirs whatever the count.
        if (r.queueCount == 0) {
            continue;
        }
        // Compute takes the single instance named by the settings, dedicated compute the one
        // recorded for the GPU. The other kinds take the lowest instances: a queueCount of 1 gives
        // (1 << 1) - 1 = 1, which is bit 0.
        if (kind.slotKind == 1) {
            f.requestedEngines[kind.engine] |= 1u << gpu.settings->Word(GpuSettings::ComputeEngineInstance);
        } else if (kind.slotKind == 4) {
            f.requestedEngines[kind.engine] |= 1u << gpu.dedicatedComputeIndex;
        } else {
            f.requestedEngines[kind.engine] |= (1u << r.queueCount) - 1;
        }
    }
    // The remapping engine is instance RemappingEngineCount - 1. With a count of 1 that is bit 0,
    // the same bit an application's DMA queue sets, and Init then lets that queue do the
    // remapping.
    if (RemapsOnDmaEngine(gpu)) {
        f.requestedEngines[QueueKindOfType(GR_EXT_QUEUE_DMA).engine] |= 1u << (RemappingEngineCount - 1);
    }
    if (gpu.IsEnabled(Extension::PrivateDisplay)) {
        f.screenCallbacks = Device::ScreenCallbacksFor(&gpu);
    }
    return f;
}

// Message codes listed in the settings text, each followed by one separator.
void SilenceListedCodes(Device* device, const char* text) {
    // For "12,34" strtoul stops at the comma, code 12 is passed on, and the scan resumes one
    // character later at 34. Where no number starts, p moves on by one, so the loop always
    // advances and ends at the terminator.
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        const unsigned long code = std::strtoul(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        device->SetMessageFilter(static_cast<uint32_t>(code), FilterNever);
        p = *end == '\0' ? end : end + 1;
    }
}

GR_RESULT DestroyDeviceEntry(GR_DEVICE device) { return GenericDestroy(device); }

GR_RESULT GetDeviceQueueEntry(GR_DEVICE handle, GR_ENUM queueType, GR_UINT32 index, GR_QUEUE* pQueue) {
    Device* device = ObjectAs<Device>(handle);
    // Has to come before QueueKindOfType, which maps a type it does not know to universal. The
    // range test relies on the extension queue types being consecutive.
    if (queueType != GR_QUEUE_UNIVERSAL && queueType != GR_QUEUE_COMPUTE &&
        (queueType < GR_EXT_QUEUE_DMA || queueType > GR_EXT_QUEUE_DEDICATED_COMPUTE)) {
        return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
    }
    if (pQueue == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pQueue = nullptr;
    const QueueKindOf kind = QueueKindOfType(queueType);
    // A kind that was never requested is a wrong type; an index too high for a kind that was
    // requested is a wrong ordinal, answered at the end.
    if (device->RequestedCount(kind.slotKind) == 0) {
        if (device->ShouldReportMessage(155)) {
            GR_REPORT_ERROR(handle, 155, "%s queue type isn't supported by the device.", kSlotKindNames[kind.slotKind]);
            device->AfterMessageReported(155);
        }
        return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
    }
    // CheckQueueRequests lets at most one queue per kind through, so index 0 is the only one that
    // can succeed.
    if (index < device->RequestedCount(kind.slotKind) && device->QueueOfSlot(kind.slotKind) != nullptr) {
        *pQueue = device->QueueOfSlot(kind.slotKind);
        return GR_RESULT_SUCCESS;
    }
    if (device->ShouldReportMessage(44)) {
        GR_REPORT_ERROR(handle, 44, "Invalid %s queue ordinal (%u) is used in %s.", kMessageKindNames[kind.messageKind],
                        index, "grGetDeviceQueue");
        device->AfterMessageReported(44);
    }
    return GR_RESULT_ERROR_INVALID_ORDINAL;
}

GR_RESULT DeviceWaitIdleEntry(GR_DEVICE handle) { return ObjectAs<Device>(handle)->WaitIdle(); }

GR_RESULT GetMemoryHeapCountEntry(GR_DEVICE handle, GR_UINT32* pCount) {
    Device* device = ObjectAs<Device>(handle);
    if (pCount == nullptr) {
        if (device->ShouldReportMessage(10)) {
            GR_REPORT_ERROR(handle, 10, "The %s pointer is NULL in %s.", "pCount", "grGetMemoryHeapCount");
            device->AfterMessageReported(10);
        }
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pCount = device->ApiHeapCount();
    return GR_RESULT_SUCCESS;
}

// Works as a two-step query: with pData null it stores 48 in pDataSize and succeeds; with a
// buffer, pDataSize must already be at least 48. All arguments are checked before either output is
// written.
GR_RESULT GetMemoryHeapInfoEntry(GR_DEVICE handle, GR_UINT32 heapId, GR_ENUM infoType, GR_SIZE* pDataSize,
                                 void* pData) {
    Device* device = ObjectAs<Device>(handle);
    if (pDataSize == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (!IsValidInfoType(infoType) || infoType != GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // The last field ends at 0x1C + 16 = 44 bytes; 48 is that rounded up to the 8-byte alignment
    // of the two 64-bit fields.
    constexpr GR_SIZE needed = 48;
    if (pData != nullptr && *pDataSize < needed) {
        return GR_RESULT_ERROR_INVALID_MEMORY_SIZE;
    }
    if (heapId >= device->ApiHeapCount()) {
        return GR_RESULT_ERROR_INVALID_ORDINAL;
    }
    *pDataSize = needed;
    if (pData == nullptr) {
        return GR_RESULT_SUCCESS;
    }
    // The application's heap numbers can skip empty platform heaps, so the id is translated first;
    // type and flags below go by the platform number.
    const uint32_t heap = device->ApiHeapToPlatformHeap(heapId);
    const Platform::HeapProperties& h = device->PlatformHeap(heap);
    Platform::DeviceProperties props{};
    device->Gpu()->platformDevice->GetProperties(&props);
    auto* out = static_cast<unsigned char*>(pData);
    // Platform heaps 0 and 1 share one type, 2 and 3 another, and later ones get 0x2F00. Heap 1
    // reports no flags; the rest pass on their low six bits.
    const uint32_t type = heap <= 1 ? 0x2F01 : heap <= 3 ? 0x2F02 : 0x2F00;
    const uint32_t flags = heap == 1 ? 0 : (h.flags & 0x3Fu);
    std::memcpy(out + 0x00, &type, 4);
    std::memset(out + 0x04, 0, 4);
    std::memcpy(out + 0x08, &h.logicalSize, 8);
    std::memcpy(out + 0x10, &props.memory.pageSize, 8);
    std::memcpy(out + 0x18, &flags, 4);
    const float ratings[4] = {h.gpuReadRating, h.gpuWriteRating, h.cpuReadRating, h.cpuWriteRating};
    std::memcpy(out + 0x1C, ratings, 16);
    return GR_RESULT_SUCCESS;
}

GR_RESULT ValidationOnlyEntry(GR_DEVICE) {
    // Only a device created with validation serves these.
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT SetMessageFilterEntry(GR_DEVICE handle, GR_ENUM code, GR_ENUM filter) {
    // SetMessageFilter tests the same ranges but also reports 443 or 444; turning bad values away
    // here keeps the application's call silent.
    if (code >= MessageCodeCount || filter < FilterReport || filter > FilterNever) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    return ObjectAs<Device>(handle)->SetMessageFilter(code, filter);
}

} // namespace

Object* AsObject(Device* device) { return device; }

// Each record holds the queue slot, the platform engine type and the message name index. Dedicated
// compute has a slot and an engine type of its own yet is called compute in messages, hence 4
// first and 1 last. Unknown types come out as universal, so a caller that must refuse them has to
// test beforehand.
QueueKindOf QueueKindOfType(GR_ENUM queueType) {
    switch (queueType) {
    case GR_QUEUE_COMPUTE: return {1, Platform::EngineTypeCompute, 1};
    case GR_EXT_QUEUE_DMA: return {2, Platform::EngineTypeDma, 2};
    case GR_EXT_QUEUE_TIMER: return {3, Platform::EngineTypeTimer, 3};
    case GR_EXT_QUEUE_DEDICATED_COMPUTE: return {4, Platform::EngineTypeExclusiveCompute, 1};
    default: return {0, Platform::EngineTypeUniversal, 0};
    }
}

const PresentTable& Device::Present() {
    // The device's presentation entries come with the presentation extension.
    static const PresentTable table = BuildPresentTable({});
    return table;
}

// Each pair carries its own slot number, so 40 to 42 can stand before 34. The slots listed are
// ones for which CoreExpected answers with a device. Functions of different signatures are all
// stored as Entry, so the compiler will not notice one placed under another function's number.
const DispatchBlock& Device::Block() {
    static const DispatchBlock block = BuildBlock(
        {
            {0, AsEntry(&DestroyDeviceEntry)},
            {1, AsEntry(&GetDeviceQueueEntry)},
            {5, AsEntry(&DeviceWaitIdleEntry)},
            {6, AsEntry(&GetMemoryHeapCountEntry)},
            {7, AsEntry(&GetMemoryHeapInfoEntry)},
            {8, AsEntry(&AllocMemoryEntry)},
            {13, AsEntry(&RemapVirtualMemoryPagesEntry)},
            {14, AsEntry(&PinSystemMemoryEntry)},
            {15, AsEntry(&OpenSharedMemoryEntry)},
            {16, AsEntry(&OpenSharedQueueSemaphoreEntry)},
            {17, AsEntry(&OpenPeerMemoryEntry)},
            {18, AsEntry(&OpenPeerImageEntry)},
            {22, AsEntry(&CreateFenceEntry)},
            {24, AsEntry(&WaitForFencesEntry)},
            {25, AsEntry(&CreateQueueSemaphoreEntry)},
            {28, AsEntry(&CreateEventEntry)},
            {32, AsEntry(&CreateQueryPoolEntry)},
            {40, AsEntry(&CreateShaderEntry)},
            {41, AsEntry(&CreateGraphicsPipelineEntry)},
            {42, AsEntry(&CreateComputePipelineEntry)},
            {34, AsEntry(&GetFormatInfoEntry)},
            {35, AsEntry(&CreateImageEntry)},
            {38, AsEntry(&CreateColorTargetViewEntry)},
            {39, AsEntry(&CreateDepthStencilViewEntry)},
            {54, AsEntry(&CreateViewportStateEntry)},
            {55, AsEntry(&CreateRasterStateEntry)},
            {56, AsEntry(&CreateMsaaStateEntry)},
            {57, AsEntry(&CreateDepthStencilStateEntry)},
            {58, AsEntry(&CreateColorBlendStateEntry)},
            {59, AsEntry(&CreateCommandBufferEntry)},
            {100, AsEntry(&ValidationOnlyEntry)},
            {101, AsEntry(&SetMessageFilterEntry)},
            {103, AsEntry(&ValidationOnlyEntry)},
        },
        BlockTraits{true, &Present()});
    return block;
}

// As in Block, the slots listed are ones for which ExtensionExpected answers with a device.
const ExtensionTable& Device::Table() {
    static const ExtensionTable table = BuildExtensionTable({{3, AsEntry(&CreateAdvancedMsaaStateEntry)},
                                                             {23, AsEntry(&CalibrateGpuTimestampEntry)},
                                                             {24, AsEntry(&GetPrivateDisplaysEntry)},
                                                             {25, AsEntry(&RegisterPrivateDisplayEventEntry)},
                                                             {30, AsEntry(&CreatePrivateDisplayImageEntry)},
                                                             {35, AsEntry(&AddEmulatedPrivateDisplayEntry)},
                                                             {36, AsEntry(&RemoveEmulatedPrivateDisplayEntry)},
                                                             {45, AsEntry(&SetPowerProfileEntry)},
                                                             {46, AsEntry(&SetPowerDefaultPerformanceEntry)},
                                                             {47, AsEntry(&SetPowerRegionsEntry)},
                                                             {48, AsEntry(&RegisterPowerEventEntry)},
                                                             {52, AsEntry(&CreateVirtualDisplayEntry)},
                                                             {53, AsEntry(&DestroyVirtualDisplayEntry)},
                                                             {54, AsEntry(&GetVirtualDisplayPropertiesEntry)}});
    return table;
}

// Only stores its arguments; the work that can fail is left to Init, which can return a result.
Device::Device(PhysicalGpu* gpu, GR_PHYSICAL_GPU callerGpu, GR_OBJECT handle)
    : gpu_(gpu), callerGpu_(callerGpu), handle_(handle) {}

Device::~Device() = default;

GR_RESULT Device::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    if (infoIndex != InfoIndex::ParentPhysicalGpu) {
        return ReportInfoUnavailable(this, this, infoIndex);
    }
    // Data is copied only if the prologue sets fill; its result alone does not say that there is
    // something to write.
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(this, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    if (fill) {
        // The handle the application created the device with.
        std::memcpy(pData, &callerGpu_, sizeof callerGpu_);
    }
    return result;
}

// Runs after construction and before CreateQueues. Whatever it has made when a step fails stays in
// the members, and CreateDevice releases it through ReleaseOwnedObjects.
GR_RESULT Device::Init(const DeviceCreateInfo& info) {
    for (uint32_t i = 0; i < info.queueRecordCount; ++i) {
        const QueueKindOf kind = QueueKindOfType(info.pRequestedQueues[i].queueType);
        // One compute and one dedicated compute queue add up to 2 under message kind 1, but count
        // as 1 each in their own slots.
        requestedPerMessageKind_[kind.messageKind] += info.pRequestedQueues[i].queueCount;
        requestedPerSlot_[kind.slotKind] += info.pRequestedQueues[i].queueCount;
    }
    const Platform::Result heaps = gpu_->platformDevice->GetGpuMemoryHeapProperties(heaps_);
    if (Platform::IsError(heaps)) {
        return ConvertPlatformResult(heaps);
    }
    // Gives the application heap numbers without gaps. With sizes 8, 0 and 4 in the first three
    // heaps, apiToPlatform_ starts 0, 2 and platformToApi_ starts 0, 0xFFFFFFFF, 1, the middle
    // value marking a heap that has no number. With KeepEmptyHeaps at 1 both maps are the
    // identity.
    const bool keepEmpty = gpu_->settings->Word(GpuSettings::KeepEmptyHeaps) == 1;
    for (uint32_t h = 0; h < Platform::HeapCount; ++h) {
        if (heaps_[h].logicalSize != 0 || keepEmpty) {
            apiToPlatform_[apiHeapCount_] = h;
            platformToApi_[h] = apiHeapCount_++;
        } else {
            platformToApi_[h] = 0xFFFFFFFFu;
        }
    }
    validation_ = (info.flags & kValidationFlag) != 0;
    for (uint32_t c = 0; c < MessageCodeCount; ++c) {
        reported_[c].store(0);
        filters_[c].store(FilterReport + gpu_->settings->Word(0x158));
    }
    // Has to follow the loop, which stores the default in every filter.
    filters_[547].store(FilterNever);
    const GR_RESULT compile = CreateCompileContext();
    if (compile != GR_RESULT_SUCCESS) {
        return compile;
    }
    // One remapping engine and one DMA queue asked for: the application's
    // queue remaps. Otherwise the device makes its own queue on the engine.
    if (RemapsOnDmaEngine(*gpu_) && !(RemappingEngineCount == 1 && requestedPerSlot_[DmaSlotKind] == 1)) {
        // Kept apart from queues_, the array that CreateQueues fills for the application.
        return Queue::Create(this, GR_EXT_QUEUE_DMA, &remapQueue_);
    }
    return GR_RESULT_SUCCESS;
}

// Slots of kinds the application did not request hold null and are skipped.
void Device::ForgetMemory(Platform::IGpuMemory* memory) {
    for (GR_QUEUE queue : queues_) {
        if (queue != nullptr) {
            ObjectAs<Queue>(queue)->ForgetMemory(memory);
        }
    }
}

// Serves both Destroy and the failure path of CreateDevice, so it must cope with a device that is
// only partly built. Pointers are cleared once released, and Queue::Release is handed null for
// queues that were never made, so it has to accept that.
void Device::ReleaseOwnedObjects() {
    if (compileContext_ != nullptr) {
        compileContext_->Destroy();
        // Only the pointer returned by Create was kept, so this relies on the context starting at
        // the beginning of the block that CreateCompileContext allocated.
        HostFree(compileContext_);
        compileContext_ = nullptr;
    }
    Queue::Release(remapQueue_);
    remapQueue_ = nullptr;
    ReleasePrivateDisplays();
    for (GR_QUEUE& queue : queues_) {
        Queue::Release(queue);
        queue = nullptr;
    }
    // The allocator lives inside cmdAllocatorMemory_, so it is destroyed before that block is
    // freed.
    if (cmdAllocator_ != nullptr) {
        cmdAllocator_->Destroy();
        cmdAllocator_ = nullptr;
    }
    if (cmdAllocatorMemory_ != nullptr) {
        HostFree(cmdAllocatorMemory_);
        cmdAllocatorMemory_ = nullptr;
    }
}

GR_RESULT Device::CreateCompileContext() {
    void* memory = HostAlloc(sizeof(CompileContext), 8, 0x2E01);
    if (memory == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    const CompileContextCreateInfo info{&PlatformAdapterCallbacks(), &gpu_->properties, gpu_->settings};
    const Platform::Result created = CompileContext::Create(info, memory, &compileContext_);
    if (created == Platform::Success) {
        return GR_RESULT_SUCCESS;
    }
    HostFree(memory);
    // Keeps ReleaseOwnedObjects from destroying a context whose memory has just been freed, should
    // Create have written the pointer before failing.
    compileContext_ = nullptr;
    // A generation the bridge has no build for leaves the device without
    // pipelines (their creation answers "unavailable"), not without a device.
    return created == BridgeUnsupportedGeneration ? GR_RESULT_SUCCESS : ConvertPlatformResult(created);
}

// Relies on CheckQueueRequests having refused repeated kinds, as a second request would overwrite
// the first queue's handle. On failure the queues already made stay in queues_, where
// ReleaseOwnedObjects finds them.
GR_RESULT Device::CreateQueues(const DeviceCreateInfo& info) {
    for (uint32_t i = 0; i < info.queueRecordCount; ++i) {
        const DeviceQueueRequest& r = info.pRequestedQueues[i];
        if (r.queueCount == 0) {
            continue;
        }
        const GR_RESULT result = Queue::Create(this, r.queueType, &queues_[QueueKindOfType(r.queueType).slotKind]);
        if (result != GR_RESULT_SUCCESS) {
            return result;
        }
    }
    return GR_RESULT_SUCCESS;
}

// Waits for one queue after another and gives up at the first failure, so after an error later
// queues may still be busy. The device's own remapping queue comes last.
GR_RESULT Device::WaitIdle() {
    for (GR_QUEUE queue : queues_) {
        if (queue != nullptr) {
            const GR_RESULT result = ObjectAs<Queue>(queue)->WaitIdle();
            if (result != GR_RESULT_SUCCESS) {
                return result;
            }
        }
    }
    return remapQueue_ != nullptr ? ObjectAs<Queue>(remapQueue_)->WaitIdle() : GR_RESULT_SUCCESS;
}

// Makes the allocator on the first request and returns the same one afterwards; lock_ covers both
// the test and the creation, so two threads cannot each make one. The members are set only on
// success, so after a failure the next call starts over. The device keeps ownership.
GR_RESULT Device::CommandAllocator(Platform::ICmdAllocator** allocator) {
    std::lock_guard guard(lock_);
    if (cmdAllocator_ == nullptr) {
        Platform::CmdAllocatorCreateInfo info{};
        info.flags = 7;
        for (auto& kind : info.kinds) {
            // The setting holds the heap number plus one, so 1 selects heap 0. Every kind gets the
            // same heap and sizes.
            kind.heap = gpu_->settings->Word(0x1BC) - 1;
            kind.allocSize = gpu_->settings->Word(0x20);
            kind.chunkSize = gpu_->settings->Word(0x24);
        }
        Platform::IDevice* platform = gpu_->platformDevice;
        Platform::Result sized = Platform::Success;
        const size_t size = platform->GetCmdAllocatorSize(info, &sized);
        if (Platform::IsError(sized)) {
            return ConvertPlatformResult(sized);
        }
        void* memory = HostAlloc(size, 64, 0x2E01);
        if (memory == nullptr) {
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
        Platform::ICmdAllocator* made = nullptr;
        const Platform::Result created = platform->CreateCmdAllocator(info, memory, &made);
        // Success without an allocator counts as a failure too; there is no platform error to
        // convert then, so it is answered as unknown.
        if (Platform::IsError(created) || made == nullptr) {
            HostFree(memory);
            return created != Platform::Success ? ConvertPlatformResult(created) : GR_RESULT_ERROR_UNKNOWN;
        }
        cmdAllocator_ = made;
        cmdAllocatorMemory_ = memory;
    }
    *allocator = cmdAllocator_;
    return GR_RESULT_SUCCESS;
}

// Holds the lock that CreateDevice takes, so no new device can be made on this GPU until the old
// one is gone. Owned objects go before Cleanup, since the command allocator, for one, was made by
// the platform device.
GR_RESULT Device::Destroy(uint32_t* keepAllocation) {
    std::lock_guard guard(*gpu_->lock);
    ReleaseOwnedObjects();
    gpu_->platformDevice->Cleanup();
    gpu_->initialized = 0;
    // Cleanup released what the commit made (the internal command
    // allocators): the next device commits again.
    gpu_->committed = 0;
    gpu_->device = nullptr;
    // The object was built with placement new, so it is ended by hand, and no member may be used
    // below. The guard can still unlock, because it refers to the mutex itself and not to gpu_.
    this->~Device();
    *keepAllocation = 0;
    return GR_RESULT_SUCCESS;
}

// Ranges are checked before validation, so a bad code is an invalid value on any device, while a
// good one is answered as unavailable on a device without validation.
GR_RESULT Device::SetMessageFilter(uint32_t code, uint32_t filter) {
    if (code >= MessageCodeCount) {
        GR_REPORT_ERROR(handle_, 443,
                        "Invalid debug message code (0x%x) is " GR_TEXT_GIVEN " in grDbgSetMessageFilter.", code);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (filter < FilterReport || filter > FilterNever) {
        GR_REPORT_ERROR(handle_, 444,
                        "Invalid debug message filter type (0x%x) is " GR_TEXT_GIVEN " in grDbgSetMessageFilter.",
                        filter);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (!validation_) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    std::lock_guard guard(messageLock_);
    filters_[code].store(filter);
    return GR_RESULT_SUCCESS;
}

bool Device::ShouldReportMessage(uint32_t code) const {
    // The setting's low two bits mute ranges of codes ahead of every other rule: with 1, code 546
    // is muted and 547 goes on to the tests below; with 2 it is the other way round.
    const uint32_t silence = gpu_->settings->Word(0x50);
    if (((silence & 1u) != 0 && code >= 530 && code <= 546) || ((silence & 2u) != 0 && code >= 547 && code <= 556)) {
        return false;
    }
    // Without validation the filters play no part: a message passes only if setting 0x44 is 1 and
    // the host has a callback.
    if (!validation_) {
        return gpu_->settings->Word(0x44) == 1 && MessageCallback() != nullptr;
    }
    // Codes past the end of the tables have no filter to look up, so they are reported.
    if (code >= MessageCodeCount) {
        return true;
    }
    const uint32_t filter = filters_[code].load();
    return filter == FilterReport || (filter == FilterReportOnce && reported_[code].load() == 0);
}

// Marks the code under any filter, not just FilterReportOnce. If message 44 has been shown and its
// filter is then changed to FilterReportOnce, reported_[44] is already 1 and the message stays
// quiet.
void Device::AfterMessageReported(uint32_t code) {
    if (validation_ && code < MessageCodeCount) {
        std::lock_guard guard(messageLock_);
        reported_[code].store(1);
    }
}

// No storage is allocated until the argument, level and queue checks have passed, so their early
// returns need no cleanup. Once the block exists, result carries the first failure past the
// remaining steps to the unwinding at the end.
GR_RESULT CreateDevice(void*, GR_PHYSICAL_GPU gpuHandle, GR_UINT64, const GR_DEVICE_CREATE_INFO* pCreateInfo,
                       GR_DEVICE* pDevice) {
    if (gpuHandle == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (pCreateInfo == nullptr || pDevice == nullptr) {
        // Tested separately, so a call with two null pointers reports both.
        if (pCreateInfo == nullptr) {
            NullPointer("pCreateInfo");
        }
        if (pDevice == nullptr) {
            NullPointer("pDevice");
        }
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pDevice = nullptr;
    // Copied because the settings override below edits the flags and the level, and the caller's
    // struct is const.
    DeviceCreateInfo info = *pCreateInfo;
    // Reports just the offending bits: flags of 0x5 give 0x5 & ~0x3 = 0x4.
    if ((info.flags & ~kAllowedFlags) != 0) {
        GR_REPORT_ERROR(nullptr, 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.", info.flags & ~kAllowedFlags,
                        "grCreateDevice");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (info.extensionCount != 0 && info.ppEnabledExtensionNames == nullptr) {
        return NullPointer("pCreateInfo->ppEnabledExtensionNames");
    }
    if (info.queueRecordCount != 0 && info.pRequestedQueues == nullptr) {
        return NullPointer("pCreateInfo->pRequestedQueues");
    }
    PhysicalGpu* gpu = PhysicalGpu::FromHandle(gpuHandle);
    // The check and the record of the device happen under the GPU's lock, so
    // two threads cannot both create a device on one GPU.
    std::lock_guard guard(*gpu->lock);
    if (gpu->device != nullptr) {
        GR_REPORT_ERROR(nullptr, 372,
                        "Attempting to create multiple device objects per physical GPU. Only one device object per "
                        "physical GPU per process is allowed.");
        return GR_RESULT_ERROR_DEVICE_ALREADY_CREATED;
    }
    // Applied ahead of the level checks so that they judge the final values. Mode 1 forces
    // validation on and replaces the level only if its setting is not 0. Mode 2 turns validation
    // off and must lower the level as well, or the check of level against flag below would refuse
    // the device.
    const int32_t overrideMode = static_cast<int32_t>(gpu->settings->Word(0x48));
    if (overrideMode == 1) {
        info.flags |= kValidationFlag;
        if (gpu->settings->Word(0x4C) != 0) {
            info.maxValidationLevel = gpu->settings->Word(0x4C);
        }
    } else if (overrideMode == 2) {
        info.flags &= ~kValidationFlag;
        info.maxValidationLevel = GR_VALIDATION_LEVEL_0;
    }
    if (info.maxValidationLevel < GR_VALIDATION_LEVEL_0 || info.maxValidationLevel > GR_VALIDATION_LEVEL_4) {
        GR_REPORT_ERROR(nullptr, 40, "Invalid validation level (0x%x) requested in %s.", info.maxValidationLevel,
                        "grCreateDevice");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // The range check above also keeps the index into kLevels between 0 and 4.
    if ((info.flags & kValidationFlag) == 0 && info.maxValidationLevel != GR_VALIDATION_LEVEL_0) {
        static const char* const kLevels[5] = {"GR_VALIDATION_LEVEL_0", "GR_VALIDATION_LEVEL_1",
                                               "GR_VALIDATION_LEVEL_2", "GR_VALIDATION_LEVEL_3",
                                               "GR_VALIDATION_LEVEL_4"};
        GR_REPORT_ERROR(nullptr, 279,
                        "%s validation level cannot be used without " GR_TEXT_GIVING
                        " GR_DEVICE_CREATE_VALIDATION flag.",
                        kLevels[info.maxValidationLevel - GR_VALIDATION_LEVEL_0]);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    GR_RESULT result = CheckQueueRequests(*gpu, info);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    // The validation layer is not part of this driver yet: a device asked to
    // validate is refused rather than made without its checks.
    if ((info.flags & kValidationFlag) != 0) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    // From here on a failure has to give the block back. The handle belongs to the block and not
    // to the Device inside it, so it exists before construction.
    void* block = AllocApiObject(sizeof(Device), &Device::Block(), &Device::Table());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    result = EnableExtensions(gpu, info);
    // An attempt that failed before its Device was constructed leaves the GPU initialized, and the
    // next one then skips this step.
    if (result == GR_RESULT_SUCCESS && gpu->initialized == 0) {
        Driver* driver = Driver::Instance();
        gpu->Initialize(driver != nullptr ? driver->ApplicationId() : 0, driver != nullptr ? driver->EngineId() : 0,
                        driver != nullptr ? driver->AppInfo() : GR_APPLICATION_INFO{});
    }
    if (result == GR_RESULT_SUCCESS) {
        // Has to follow EnableExtensions, because the record depends on which extensions are on.
        const Platform::Result finalized = gpu->platformDevice->Finalize(FinalizeRecord(*gpu, info));
        result = Platform::IsError(finalized) ? ConvertPlatformResult(finalized) : GR_RESULT_SUCCESS;
    }
    Device* device = nullptr;
    if (result == GR_RESULT_SUCCESS) {
        device = new (ObjectPlacement(block)) Device(gpu, gpuHandle, handle);
        gpu->device = device;
        result = device->Init(info);
    }
    if (result == GR_RESULT_SUCCESS) {
        // Init stores a default in every filter, so a list applied any earlier would be
        // overwritten.
        SilenceListedCodes(device, gpu->settings->Text(0x54));
        result = device->CreateQueues(info);
    }
    if (result == GR_RESULT_SUCCESS && gpu->IsEnabled(Extension::PrivateDisplay)) {
        result = device->CreatePrivateDisplays();
    }
    if (result != GR_RESULT_SUCCESS) {
        // With no Device constructed, only the block is freed. Otherwise the steps match those of
        // Destroy, which cannot be called here because it would take the GPU's lock a second time.
        if (device != nullptr) {
            device->ReleaseOwnedObjects();
            gpu->platformDevice->Cleanup();
            gpu->initialized = 0;
            gpu->committed = 0;
            gpu->device = nullptr;
            device->~Device();
        }
        FreeApiObject(handle);
        return result;
    }
    *pDevice = handle;
    return GR_RESULT_SUCCESS;
}

// Returns the error it reports, so a size check can end in one statement. The casts are needed
// because uint64_t is unsigned long on some platforms, while %llu expects unsigned long long.
GR_RESULT ReportInsufficientMemory(Device* device, GR_BASE_OBJECT source, const char* function, uint64_t needed,
                                   uint64_t given) {
    GR_REPORT_FOR_DEVICE(device, source, 51,
                         "Insufficient amount of memory was provided to retrieve data in %s. Need %llu bytes, but only "
                         "%llu bytes were provided.",
                         function, static_cast<unsigned long long>(needed), static_cast<unsigned long long>(given));
    return GR_RESULT_ERROR_INVALID_MEMORY_SIZE;
}

} // namespace Gr
