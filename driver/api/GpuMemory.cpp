/*
 * Creates, serves and ends GPU memory objects. Allocation and pinning requests are checked,
 * translated into the platform's create record and sized by the platform before an object is
 * placed; later calls arrive through dispatch slots and are forwarded to the platform memory,
 * whose answers become API codes and, for some failures, a message. Ending is the delicate part: a
 * memory that others depend on is only marked, and its last dependant finishes the job. The
 * bindings, the dependant count and that mark are worked on under the device's recursive lock.
 */
#include "api/GpuMemory.h"

#include "api/DefaultSlots.h"
#include "api/Device.h"
#include "api/Dispatch.h"
#include "api/Driver.h"
#include "api/PhysicalGpu.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/ResultCodes.h"
#include "api/Translation.h"
#include "core/Device.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace Gr {

namespace {

constexpr GR_ENUM kLowestPriority = 0x1100;
constexpr GR_ENUM kHighestPriority = 0x1105;
// Indexed by the API priority less 0x1100. The entries are a permutation of 0 to 5, which is what
// lets ApiPriority reverse the mapping: 0x1104 gives 5, and 5 gives 0x1104 again.
constexpr uint32_t kPlatformOfApi[6] = {3, 4, 2, 0, 5, 1};
constexpr size_t kApiObjectShare = GpuMemory::ApiObjectShare;
// Stops the build when a new member makes the object outgrow its share.
static_assert(sizeof(GpuMemory) <= kApiObjectShare);

GR_RESULT SetPriorityEntry(GR_GPU_MEMORY mem, GR_ENUM priority) {
    return ObjectAs<GpuMemory>(mem)->SetPriority(priority);
}

GR_RESULT MapEntry(GR_GPU_MEMORY mem, GR_FLAGS flags, void** ppData) {
    if (ppData == nullptr) {
        // Bad flags win over a null pointer, so a call with both wrong gets the same answer as one
        // with bad flags alone.
        return flags != 0 ? GR_RESULT_ERROR_INVALID_FLAGS : GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (flags != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    return ObjectAs<GpuMemory>(mem)->Map(ppData);
}

GR_RESULT UnmapEntry(GR_GPU_MEMORY mem) { return ObjectAs<GpuMemory>(mem)->Unmap(); }

} // namespace

// No range check: the priority must lie in 0x1100 to 0x1105, which the callers here test first.
uint32_t PlatformPriority(GR_ENUM priority) { return kPlatformOfApi[priority - kLowestPriority]; }

GR_ENUM ApiPriority(uint32_t platformPriority) {
    for (uint32_t i = 0; i < 6; ++i) {
        if (kPlatformOfApi[i] == platformPriority) {
            return kLowestPriority + i;
        }
    }
    // A platform value outside the table is answered with the lowest priority.
    return kLowestPriority;
}

// The block is built on the first call and shared by all memories from then on; the language makes
// that first construction thread-safe.
const DispatchBlock& GpuMemory::Block() {
    static const DispatchBlock block = BuildBlock(
        {
            {9, AsEntry(&GenericDestroy)},
            {10, AsEntry(&SetPriorityEntry)},
            {11, AsEntry(&MapEntry)},
            {12, AsEntry(&UnmapEntry)},
        },
        BlockTraits{true, nullptr});
    return block;
}

GpuMemory::GpuMemory(Device* device, GR_OBJECT handle, Platform::IGpuMemory* memory,
                     const Platform::GpuMemoryCreateInfo& info, uint64_t pageCount)
    : device_(device), handle_(handle), info_(info), memory_(memory), base_(memory->BaseGpuMemory()),
      pageCount_(pageCount) {}

Object* GpuMemory::GetDevice() const { return device_; }

// The lock belongs to the device, so memories of one device share it. It is recursive, so a thread
// already holding it may enter again.
std::recursive_mutex& GpuMemory::BindingLock() { return device_->Lock(); }

GR_RESULT GpuMemory::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    // A memory is what others need; it needs none itself.
    if (infoIndex == InfoIndex::MemoryRequirements) {
        return ReportInfoUnavailable(device_, this, infoIndex);
    }
    if (infoIndex != InfoIndex::GpuMemoryVirtualAddress) {
        return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    if (!device_->Gpu()->IsEnabled(Extension::BindlessResources)) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 205,
                             "%s is unavailable when extension \"%s\" isn't enabled at device creation.",
                             "grGetObjectInfo", ExtensionNames[Extension::BindlessResources]);
        return GR_RESULT_ERROR_INVALID_EXTENSION;
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    // The address is copied only when the prologue asks for it; otherwise its result alone is the
    // answer.
    if (fill) {
        const uint64_t address = base_->GpuVirtAddr();
        std::memcpy(pData, &address, sizeof address);
    }
    return result;
}

// Ends the object but does not free the block it lives in; that is left to the caller. No member
// may be touched after this returns.
void GpuMemory::Release() {
    // Queues still holding the memory for a later release of its residency
    // must not reach it once it is gone.
    device_->ForgetMemory(memory_);
    {
        std::lock_guard<std::recursive_mutex> hold(BindingLock());
        // Bindings are undone while the platform memory still exists, hence before Destroy below.
        UnbindAllFromMemory(&bound_);
    }
    memory_->Destroy();
    // The object was made by placement new, so its destructor has to be called by hand.
    this->~GpuMemory();
}

// Keeps source alive until this memory is destroyed. Call it at most once per object: source_
// remembers one source, and Destroy gives back one count.
void GpuMemory::DependOn(GpuMemory* source) {
    std::lock_guard<std::recursive_mutex> hold(source->BindingLock());
    source_ = source;
    source->dependants_.fetch_add(1);
}

bool GpuMemory::IsDestroyPending() const {
    std::lock_guard<std::recursive_mutex> hold(device_->Lock());
    return destroyPending_;
}

// Ends the memory, or postpones that while dependants remain. keepAllocation tells the caller
// whether the block must stay: 1 when postponed, 0 when the object is gone. Example: a source with
// two dependants is destroyed and only marked; the first dependant's end takes the count from 2 to
// 1, the second's from 1 to 0, and that one ends the source.
GR_RESULT GpuMemory::Destroy(uint32_t* keepAllocation) {
    {
        std::lock_guard<std::recursive_mutex> hold(BindingLock());
        if (dependants_.load() != 0) {
            destroyPending_ = true;
            *keepAllocation = 1;
            return GR_RESULT_SUCCESS;
        }
    }
    // Read now, because Release ends this object and its members with it.
    GpuMemory* source = source_;
    Release();
    *keepAllocation = 0;
    if (source != nullptr) {
        bool last = false;
        {
            std::lock_guard<std::recursive_mutex> hold(source->BindingLock());
            // fetch_sub returns the count before the drop, so 1 means this was the last dependant.
            // The drop and the look at the mark share the lock under which Destroy tests the count
            // and sets the mark. So either that call sees zero and ends the source itself, or this
            // one sees the mark.
            last = source->dependants_.fetch_sub(1) == 1 && source->destroyPending_;
        }
        if (last) {
            // The handle has to be saved first; the source cannot be read after its Destroy.
            const GR_OBJECT handle = source->handle_;
            uint32_t keep = 0;
            // With no dependants left this call releases the source, and it can go on to the
            // source's own source in the same way.
            source->Destroy(&keep);
            // The application's destroy call on the source returned long before with the block
            // kept, so the block is freed here.
            FreeApiObject(handle);
        }
    }
    return GR_RESULT_SUCCESS;
}

GR_RESULT GpuMemory::SetPriority(GR_ENUM priority) {
    // Must come before the translation below, which indexes its table unchecked.
    if (priority < kLowestPriority || priority > kHighestPriority) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    const GR_RESULT result = ConvertPlatformResult(memory_->SetPriority(PlatformPriority(priority), 0));
    if (result == GR_RESULT_ERROR_UNAVAILABLE) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 50, "Memory priority is only available for real allocations.");
    }
    return result;
}

// The result is passed back unchanged; the branches only choose the message that goes with it.
GR_RESULT GpuMemory::Map(void** ppData) {
    const GR_RESULT result = ConvertPlatformResult(memory_->Map(ppData));
    if (result == GR_RESULT_ERROR_NOT_MAPPABLE) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 110,
                             "Memory object cannot be mapped since some of the memory heaps aren't CPU accessible.");
    } else if (result == GR_RESULT_ERROR_MEMORY_MAP_FAILED) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 7, "Memory map failed.");
    } else if (result == GR_RESULT_ERROR_UNAVAILABLE) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 109, "Map is unavailable for non-real memory objects.");
    }
    return result;
}

GR_RESULT GpuMemory::Unmap() {
    const GR_RESULT result = ConvertPlatformResult(memory_->Unmap());
    if (result == GR_RESULT_ERROR_UNAVAILABLE) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 112, "Cannot unmap memory object since it is not currently mapped.");
    } else if (result == GR_RESULT_ERROR_MEMORY_UNMAP_FAILED) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 8, "Memory unmap failed.");
    }
    return result;
}

// Checks the request, translates it and makes the memory. *pMem is cleared as soon as both
// pointers are known to be non-null, so later failures leave a null handle behind.
GR_RESULT AllocMemoryEntry(GR_DEVICE deviceHandle, const MemoryAllocInfo* pAllocInfo, GR_GPU_MEMORY* pMem) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pAllocInfo == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pMem = nullptr;
    const MemoryAllocInfo& a = *pAllocInfo;
    // Only bits 0 and 1 are defined.
    if (a.flags > 3) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    const bool isVirtual = (a.flags & MemoryVirtual) != 0;
    // A virtual allocation's priority is ignored, so it is not checked either.
    if (!isVirtual && (a.memPriority < kLowestPriority || a.memPriority > kHighestPriority)) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // The heap list is the application's: never more entries than it holds.
    if (a.heapCount > 8) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    for (uint32_t i = 0; i < a.heapCount; ++i) {
        if (a.heaps[i] >= device->ApiHeapCount()) {
            GR_REPORT_FOR_DEVICE(device, deviceHandle, 49, "Invalid heap ordinal (%u) is used in %s.", a.heaps[i],
                                 "grAllocMemory");
            return GR_RESULT_ERROR_INVALID_ORDINAL;
        }
    }
    PhysicalGpu* gpu = device->Gpu();
    Platform::GpuMemoryCreateInfo info{};
    info.flags = (isVirtual ? 1u : 0u) | (a.flags & 2u);
    info.size = a.size;
    // Takes the larger of the two, so an alignment of 0 ends up as the GPU's own value.
    info.alignment = a.alignment > gpu->imageValue18 ? a.alignment : gpu->imageValue18;
    // The zero for virtual memory also keeps its unchecked priority away from the table lookup.
    info.priority = isVirtual ? 0 : PlatformPriority(a.memPriority);
    // The application's list holds 8 entries, the platform's one per heap:
    // a heap named again is passed once, where it was first named.
    static_assert(Platform::HeapCount <= Platform::MaxGpuMemoryHeaps, "every heap fits the platform's list");
    for (uint32_t i = 0; i < a.heapCount; ++i) {
        const uint32_t heap = device->ApiHeapToPlatformHeap(a.heaps[i]);
        // Recomputed on each pass because the list grows. Platform heaps 2, 2, 0 become 2, 0; with
        // repeats dropped, the list cannot outgrow the number of heaps.
        const uint32_t* end = info.heaps + info.heapCount;
        if (std::find(static_cast<const uint32_t*>(info.heaps), end, heap) == end) {
            info.heaps[info.heapCount++] = heap;
        }
    }
    Platform::Result sized = Platform::Success;
    const size_t platformSize = gpu->platformDevice->GetGpuMemorySize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    GpuMemory* made = nullptr;
    // The shared maker takes the create call as a lambda, since that call is what differs between
    // allocating and pinning. It uses the same record that was sized above, so the two agree. made
    // stays null if no object comes out.
    const GR_RESULT result = MakeGpuMemory(
        device, platformSize, info,
        [&](void* placement, Platform::IGpuMemory** memory) {
            return gpu->platformDevice->CreateGpuMemory(info, placement, memory);
        },
        &made);
    *pMem = made != nullptr ? made->GetHandle() : nullptr;
    return result;
}

// The way back from a platform record to the API's. It is built in a zeroed local and assigned
// whole, so unused heap entries do not keep old contents of out.
void Device::ConvertMemoryRequirements(const Platform::GpuMemoryCreateInfo& info, GR_MEMORY_ALLOC_INFO* out) const {
    GR_MEMORY_ALLOC_INFO record{};
    record.size = info.size;
    record.alignment = info.alignment;
    record.flags = info.flags & 3u;
    // Heaps the device does not expose have no API index and are left out.
    static_assert(Platform::MaxGpuMemoryHeaps <= std::size(GR_MEMORY_ALLOC_INFO{}.heaps), "every heap fits");
    // The count is capped to the list's length before it is used as a bound, and the stored count
    // is what remains after filtering.
    record.heapCount =
        FilterHeaps(*this, 0, std::min(info.heapCount, Platform::MaxGpuMemoryHeaps), info.heaps, record.heaps);
    // Mirrors allocation, where virtual memory carries priority 0 and not a translated one.
    record.memPriority = (info.flags & MemoryVirtual) != 0 ? 0 : ApiPriority(info.priority);
    *out = record;
}

GR_RESULT PinSystemMemoryEntry(GR_DEVICE deviceHandle, const void* pSysMem, GR_SIZE memSize, GR_GPU_MEMORY* pMem) {
    const Driver* driver = Driver::Instance();
    // Tested before the arguments, so without pinning even a call with null pointers gets the
    // unavailable error, and *pMem is not written.
    if (driver == nullptr || !driver->PinningAvailable()) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    if (pSysMem == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    *pMem = nullptr;
    Device* device = ObjectAs<Device>(deviceHandle);
    PhysicalGpu* gpu = device->Gpu();
    Platform::DeviceProperties props{};
    // Used for the messages and the reported alignment. If the properties cannot be read it is 0
    // and the call goes on.
    const uint64_t page =
        gpu->platformDevice->GetProperties(&props) == Platform::Success ? props.memory.pageSize : uint64_t{0};
    // The record takes a non-const pointer, hence the cast.
    const Platform::PinnedGpuMemoryCreateInfo pinned{const_cast<void*>(pSysMem), memSize, 0, 0};
    Platform::Result sized = Platform::Success;
    const size_t platformSize = gpu->platformDevice->GetPinnedGpuMemorySize(pinned, &sized);
    // The platform judges address and size while it works out the object size; its refusal is
    // converted first so that the matching message can be chosen.
    const GR_RESULT refused = ConvertPlatformResult(sized);
    if (refused == GR_RESULT_ERROR_INVALID_POINTER) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 141,
                             "The system memory pointer (0x%p) is not page aligned. System memory page size is 0x%llx.",
                             pSysMem, static_cast<unsigned long long>(page));
    } else if (refused == GR_RESULT_ERROR_INVALID_MEMORY_SIZE) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 142,
                             "The system memory size (0x%llx) is not page aligned. System memory page size is 0x%llx.",
                             static_cast<unsigned long long>(memSize), static_cast<unsigned long long>(page));
    }
    if (Platform::IsError(sized)) {
        return refused;
    }
    // What the memory reports as its allocation: a real one of the pinned
    // size in the heaps system memory can be pinned into, in platform order.
    Platform::GpuMemoryCreateInfo info{};
    info.size = memSize;
    info.alignment = page;
    for (uint32_t heap = 0; heap < Platform::HeapCount; ++heap) {
        if ((device->PlatformHeap(heap).flags & (1u << 4)) != 0 && info.heapCount < Platform::MaxGpuMemoryHeaps) {
            info.heaps[info.heapCount++] = heap;
        }
    }
    GpuMemory* made = nullptr;
    const GR_RESULT result = MakeGpuMemory(
        device, platformSize, info,
        [&](void* placement, Platform::IGpuMemory** memory) {
            return gpu->platformDevice->CreatePinnedGpuMemory(pinned, placement, memory);
        },
        &made);
    *pMem = made != nullptr ? made->GetHandle() : nullptr;
    return result;
}

// Builds the object inside block and takes its handle from the same block, so the two belong
// together.
GpuMemory* GpuMemory::Place(void* block, Device* device, Platform::IGpuMemory* memory,
                            const Platform::GpuMemoryCreateInfo& info) {
    Platform::DeviceProperties props{};
    uint64_t pages = 0;
    if (device->Gpu()->platformDevice->GetProperties(&props) == Platform::Success && props.memory.pageSize != 0) {
        // Counts whole pages, rounding down: 0x12000 bytes with 0x10000-byte pages give 1. If the
        // page size is unknown or zero the division is skipped and the count is 0.
        pages = info.size / props.memory.pageSize;
    }
    return new (ObjectPlacement(block)) GpuMemory(device, HandleOfPlacement(block), memory, info, pages);
}

} // namespace Gr
