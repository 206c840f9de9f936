#include "wddm/DeviceWddm1.h"

#include "core/AllocCallbacks.h"
#include "core/Vector.h"
#include "wddm/Escape.h"
#include "wddm/GpuMemoryWddm1.h"
#include "wddm/QueueWddm1.h"
#include "wddm/TimerQueue.h"

#include <algorithm>
#include <cstring>

namespace Wddm {

using PlatformMemory = ::Platform::GpuMemory;
using ::Platform::GpuMemoryRef;
using PlatformQueue = ::Platform::Queue;
using ::Platform::Result;

namespace {

constexpr uint32_t kFetchRetiredCode = 0x1002403;
constexpr uint32_t kFetchRetiredSize = 336;
constexpr uint32_t kPageTableNoticeCode = 0x1003503;
constexpr uint32_t kPageTableNoticeSize = 256;

template <typename T> void PutAt(uint8_t* packet, uint32_t offset, T value) {
    std::memcpy(packet + offset, &value, sizeof value);
}

OsQueueLink* LinkOf(PlatformQueue* queue) { return dynamic_cast<OsQueueLink*>(queue); }

} // namespace

DeviceWddm1::DeviceWddm1(Platform* platform, Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex,
                         uint32_t screenCount, const uint8_t* block1, const uint8_t* block2, uint64_t placementOffset)
    : Device(platform, adapter, deviceIndex, gpuIndex, screenCount, block1, block2, placementOffset), vaManager_(this) {
}

DeviceWddm1::~DeviceWddm1() {
    if (patchTemplate_ != nullptr) {
        ::Platform::Release(GetAllocCallbacks(), patchTemplate_);
    }
}

Result DeviceWddm1::InitOsObjects() { return vaManager_.InitLocks(); }

Result DeviceWddm1::PostInit() {
    Result result = vaManager_.CreateRangeManager();
    if (result == ::Platform::Success) {
        result = Device::PostInit();
    }
    if (result != ::Platform::Success) {
        return result;
    }
    if (patchTemplate_ == nullptr) {
        patchTemplate_ = static_cast<PatchLocationEntry*>(::Platform::Allocate(
            GetAllocCallbacks(), sizeof(PatchLocationEntry) * PatchTemplateEntries, 4, ::Platform::AllocInternal));
        if (patchTemplate_ == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
    }
    for (uint32_t i = 0; i < PatchTemplateEntries; ++i) {
        // Command 149, sub 0, written as code x 1024 + sub.
        patchTemplate_[i] = {i, 149 * 1024, 0x8000, 0, 0, 0};
    }
    return ::Platform::Success;
}

Result DeviceWddm1::Finalize(const ::Platform::DeviceFinalizeInfo& info) {
    const Result result = vaManager_.Finalize();
    if (result != ::Platform::Success) {
        return result;
    }
    if (const PlatformMemory* directory = vaManager_.PageDirectory()) {
        pageDirectoryHandle_ = static_cast<const GpuMemory*>(directory)->FirstAllocation();
    }
    return Device::Finalize(info);
}

Result DeviceWddm1::Cleanup() {
    if (patchTemplate_ != nullptr) {
        ::Platform::Release(GetAllocCallbacks(), patchTemplate_);
        patchTemplate_ = nullptr;
    }
    const Result result = Device::Cleanup();
    if (result != ::Platform::Success) {
        return result;
    }
    return vaManager_.Release();
}

Result DeviceWddm1::RecordReferences(uint32_t count, const GpuMemoryRef* references) {
    std::lock_guard guard(referencesLock_);
    uint32_t newMemories = 0;
    const Result result = references_.Add(count, references, &newMemories);
    if (newMemories != 0) {
        ++referenceGeneration_;
    }
    return result;
}

Result DeviceWddm1::AddGpuMemoryReferences(uint32_t count, const GpuMemoryRef* references,
                                           ::Platform::IQueue* interfaceQueue, uint32_t) {
    PlatformQueue* queue = ::Platform::Queue::Of(interfaceQueue);
    if (count != 0 && references == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (queue != nullptr) {
        OsQueueLink* link = LinkOf(queue);
        return link != nullptr ? link->AddReferences(count, references) : ::Platform::ErrorInvalidValue;
    }
    Result result = ::Platform::Success;
    ForEachQueue([&](PlatformQueue* q) {
        OsQueueLink* link = LinkOf(q);
        if (result == ::Platform::Success && link != nullptr) {
            result = link->AddReferences(count, references);
        }
    });
    const Result recorded = RecordReferences(count, references);
    return result == ::Platform::Success ? recorded : result;
}

Result DeviceWddm1::RemoveGpuMemoryReferences(uint32_t count, ::Platform::IGpuMemory* const* memories,
                                              ::Platform::IQueue* interfaceQueue) {
    PlatformQueue* queue = ::Platform::Queue::Of(interfaceQueue);
    if (count != 0 && memories == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (queue != nullptr) {
        OsQueueLink* link = LinkOf(queue);
        return link != nullptr ? link->RemoveReferences(count, memories) : ::Platform::ErrorInvalidValue;
    }
    ForEachQueue([&](PlatformQueue* q) {
        if (OsQueueLink* link = LinkOf(q)) {
            link->RemoveReferences(count, memories);
        }
    });
    std::lock_guard guard(referencesLock_);
    for (uint32_t i = 0; i < count; ++i) {
        bool gone = false;
        references_.RemoveOne(memories[i], &gone);
        if (gone) {
            ++referenceGeneration_;
        }
    }
    return ::Platform::Success;
}

Result DeviceWddm1::AddQueue(PlatformQueue* queue) {
    Result result = ::Platform::Device::AddQueue(queue);
    OsQueueLink* link = LinkOf(queue);
    if (result != ::Platform::Success || link == nullptr) {
        return result;
    }
    ::Platform::Vector<GpuMemoryRef, 16> copy(&GetAllocCallbacks());
    {
        std::lock_guard guard(referencesLock_);
        references_.ForEach([&](::Platform::IGpuMemory* memory, const DeviceReference& ref) {
            if (result == ::Platform::Success) {
                result = copy.PushBack({ref.readOnly ? 1u : 0u, memory});
            }
        });
    }
    if (result != ::Platform::Success || copy.IsEmpty()) {
        return result;
    }
    return link->AddReferences(copy.Size(), copy.Data());
}

bool DeviceWddm1::FindReference(const PlatformMemory* memory, DeviceReference* reference) {
    std::lock_guard guard(referencesLock_);
    return references_.Find(memory, reference);
}

uint32_t DeviceWddm1::ReferenceGeneration() {
    std::lock_guard guard(referencesLock_);
    return referenceGeneration_;
}

uint32_t DeviceWddm1::ReferenceCount() {
    std::lock_guard guard(referencesLock_);
    return references_.Count();
}

Result DeviceWddm1::AllocateEngineVa(uint32_t engineType, uint64_t* address, uint64_t* size) {
    if (address == nullptr || size == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (engineType >= ::Platform::EngineTypeCount) {
        return ::Platform::ErrorInvalidValue;
    }
    const EngineReservation& r = GetEngineReservation(engineType);
    const uint64_t granularity = PageGranularity(1);
    const uint64_t alignment = (std::max<uint64_t>(r.alignment, 1) + granularity - 1) / granularity * granularity;
    *size = (r.size + alignment - 1) / alignment * alignment;
    if (*size == 0) {
        // The engine type asked for no room.
        *address = 0;
        return ::Platform::Success;
    }
    return vaManager_.AllocateVa(GpuVaRequest{*size, static_cast<uint32_t>(alignment), 0}, address);
}

Result DeviceWddm1::FetchRetiredVaRanges(void* buffer, uint32_t bufferSize, bool wait, bool* moreRanges) {
    if (buffer == nullptr || moreRanges == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    alignas(8) uint8_t packet[kFetchRetiredSize] = {};
    InitEscapeHeader(packet, kFetchRetiredCode, 0);
    PutAt<uint32_t>(packet, 128, 128);
    PutAt<uint32_t>(packet, 136, 128);
    PutAt<uint32_t>(packet, 144, bufferSize);
    PutAt<uint64_t>(packet, 152, reinterpret_cast<uint64_t>(buffer));
    PutAt<uint32_t>(packet, 160, pageDirectoryHandle_);
    PutAt<uint32_t>(packet, 264, 64);
    PutAt<uint32_t>(packet, 268, 64);
    const Result result = SendEscape(packet, sizeof packet, wait);
    if (result != ::Platform::Success) {
        return result;
    }
    if (ReadAt<uint32_t>(packet, 272) != 0) {
        return ::Platform::ErrorUnknown;
    }
    *moreRanges = ReadAt<int32_t>(packet, 276) > 0 && ReadAt<int32_t>(packet, 280) > 0;
    return ::Platform::Success;
}

Result DeviceWddm1::SendPageTableNotice(uint32_t value) {
    alignas(8) uint8_t packet[kPageTableNoticeSize] = {};
    InitEscapeHeader(packet, kPageTableNoticeCode, 0);
    PutAt<uint32_t>(packet, 128, 56);
    PutAt<uint32_t>(packet, 132, 56);
    PutAt<uint32_t>(packet, 136, value);
    PutAt<uint32_t>(packet, 188, 64);
    PutAt<uint32_t>(packet, 192, 64);
    return SendEscape(packet, sizeof packet, true);
}

size_t DeviceWddm1::GetGpuMemoryObjectSize() const { return sizeof(GpuMemoryWddm1); }

PlatformMemory* DeviceWddm1::ConstructGpuMemoryObject(void* placement) {
    return placement == nullptr ? nullptr : new (placement) GpuMemoryWddm1(this);
}

size_t DeviceWddm1::GetQueueObjectSize() const { return std::max(sizeof(QueueWddm1), sizeof(TimerQueue)); }

PlatformQueue* DeviceWddm1::ConstructQueueObject(const ::Platform::QueueCreateInfo& info, void* placement) {
    if (placement == nullptr) {
        return nullptr;
    }
    switch (info.queueType) {
    case ::Platform::QueueTypeUniversal:
    case ::Platform::QueueTypeCompute:
    case ::Platform::QueueTypeDma: return new (placement) QueueWddm1(this, info);
    case ::Platform::QueueTypeTimer: return new (placement) TimerQueue(this, info, false, false);
    default: return nullptr;
    }
}

Result DeviceWddm1::QueryGpuMemoryKernelAddresses(PlatformQueue* queue, uint32_t count,
                                                  PlatformMemory* const* memories) {
    if (queue == nullptr || (count != 0 && memories == nullptr)) {
        return ::Platform::ErrorInvalidPointer;
    }
    // An empty submission, waited for, lets the kernel place every memory.
    ::Platform::SubmitInfo empty = {};
    Result result = queue->Submit(empty);
    if (result == ::Platform::Success) {
        result = queue->WaitIdle();
    }
    for (uint32_t i = 0; i < count && result == ::Platform::Success; ++i) {
        result = static_cast<GpuMemory*>(memories[i])->QueryKernelAddresses();
    }
    return result;
}

} // namespace Wddm
