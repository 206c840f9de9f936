/*
 * Prepares a GPU memory object from a creation record and leaves the kernel-facing work to the
 * derived class's Os operations. Init, InitPinned, InitSharedVirtualMemory and InitOpened are
 * alternative entrances: each settles flags, size, alignment and heaps, makes its Os call, and
 * reports an event only for a non-negative result. Map, Unmap and SetPriority later decide from
 * the kind and property flags set there, so one of the entrances has to run first.
 */
#include "core/GpuMemory.h"

#include "core/Device.h"
#include "core/Platform.h"
#include "core/SettingsLoader.h"

#include <cstring>

namespace Platform {

namespace {

// Divides instead of masking, so the alignment need not be a power of two: 5000 with 4096 gives
// 8192. An alignment of 0 leaves the value alone.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

inline uint32_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

} // namespace

GpuMemory::GpuMemory(Device* device) : device_(device) {}

// By now the derived part is gone, so this virtual call reaches the base ReportEvent even if a
// derived class overrides it. The device must still be alive, since the callback goes through it.
GpuMemory::~GpuMemory() { ReportEvent(GpuMemoryEventRelease); }

// Destroy only runs the destructor and leaves the storage, so the device is copied out first:
// device_ may not be read afterwards. The storage must have come from the same callbacks.
void GpuMemory::DestroyInternal() {
    Device* device = device_;
    Destroy();
    Release(device->GetAllocCallbacks(), this);
}

void GpuMemory::ReportEvent(uint32_t subtype) {
    GpuMemoryEventData data = {};
    data.size = size_;
    data.firstHeap = firstHeap_;
    // Gathers scattered bits into a compact word: property bits 3, 1, 9 and 8 land in bits 0, 1, 2
    // and 4, the virtual kind in bit 3. A virtual object with property bit 1 set reports 2 + 8 =
    // 10.
    data.flags = Bit(propertyFlags_, 3) | (Bit(propertyFlags_, 1) << 1) | (Bit(propertyFlags_, 9) << 2) |
                 (Bit(kindFlags_, 0) << 3) | (Bit(propertyFlags_, 8) << 4);
    data.subtype = subtype;
    device_->GetPlatform()->DeveloperCb(device_->Index(), subtype == GpuMemoryEventRelease ? 1 : 0, &data);
}

// Kind bits are ORed in, so those added earlier through AddKindFlags survive; the property word is
// assigned at the end and replaces what was there.
void GpuMemory::DeriveFlags(const GpuMemoryCreateInfo& ci, const GpuMemoryInternalCreateInfo& ii) {
    const uint32_t f = ci.flags;
    const uint32_t g = ii.flags;
    if (Bit(f, 0) || Bit(f, 13)) kindFlags_ |= KindVirtual;
    if (Bit(g, 0)) kindFlags_ |= KindOpened | KindInternalOpened;
    if (Bit(f, 13)) kindFlags_ |= KindNoBacking;

    // Each pair is {property bit, source bit}: {1, 3} copies create flag bit 3 to property bit 1.
    // The second table reads the internal flags the same way.
    static const uint8_t kCreateMap[][2] = {{1, 3},  {2, 4},   {4, 1},  {5, 2},   {13, 7}, {21, 5},
                                            {23, 9}, {24, 10}, {25, 8}, {27, 12}, {29, 15}};
    static const uint8_t kInternalMap[][2] = {{3, 1},  {6, 2},   {7, 3},   {8, 4},   {9, 5},   {10, 6},
                                              {11, 7}, {15, 10}, {19, 11}, {20, 12}, {22, 14}, {26, 15}};
    uint32_t p = 0;
    for (const auto& m : kCreateMap) p |= Bit(f, m[1]) << m[0];
    for (const auto& m : kInternalMap) p |= Bit(g, m[1]) << m[0];
    if (Bit(f, 6) || Bit(g, 8)) p |= 1u << 12;
    if (device_->GetCoreSettings().markAllGpuMemory || Bit(g, 9)) p |= 1u << 14;
    bool anySystem = false;
    bool anyLocal = false;
    // Heaps 0 and 1 count as local, 2 and 3 as system. With no heaps listed, both "no heap" bits
    // end up set.
    for (uint32_t i = 0; i < ci.heapCount && i < MaxGpuMemoryHeaps; ++i) {
        (ci.heaps[i] <= GpuHeapLocalInvis ? anyLocal : anySystem) = true;
    }
    if (!anySystem) p |= PropNoSystemHeap;
    if (!anyLocal) p |= PropNoLocalHeap;
    if (Bit(f, 11)) p |= PropNoPriority;
    // Without internal flag bit 1, the device alone decides PropNoPriority, and the choice taken
    // from create flag bit 11 is overwritten.
    if (!Bit(g, 1)) {
        const bool cap = (device_->GetMemoryProperties().flags & MemoryFlag::Capability13) != 0 &&
                         (device_->DeviceFlags() & Device::DeviceFlagBit3) != 0;
        p = (p & ~PropNoPriority) | (cap ? PropNoPriority : 0);
    }
    propertyFlags_ = p;
}

// Flags come first because IsVirtual and the opened test below read them.
Result GpuMemory::Init(const GpuMemoryCreateInfo& ci, const GpuMemoryInternalCreateInfo& ii) {
    DeriveFlags(ci, ii);
    if (Bit(ci.flags, 8)) {
        extension_ = ci.extension;
    }
    size_ = ci.size;
    alignment_ = ci.alignment;
    vaRange_ = ci.vaRange;
    priority_ = ci.priority;
    priorityOffset_ = ci.priorityOffset;
    // The clamp bounds the copy below and the later loops over heaps_, which has four slots.
    heapCount_ = ci.heapCount < MaxGpuMemoryHeaps ? ci.heapCount : MaxGpuMemoryHeaps;
    std::memcpy(heaps_, ci.heaps, sizeof(uint32_t) * heapCount_);
    storedValue_ = ci.storedValue;
    internalOsValues_[0] = ii.osValues[0];
    internalOsValues_[1] = ii.osValues[1];
    internalOsValue64_ = ii.osValue64;
    internalOsValue32_ = ii.osValue32;
    const MemoryProperties& mem = device_->GetMemoryProperties();
    if (Bit(ci.flags, 12)) {
        // Adds one whole unit beyond the rounding: with a 64 KiB unit, 100 KiB becomes 128 + 64 =
        // 192 KiB.
        size_ = RoundUp(size_, mem.largePageSizes[1]) + mem.largePageSizes[1];
    }

    uint64_t defaultAlignment = mem.pageSize;
    if (IsVirtual()) {
        defaultAlignment = mem.largePageSizes[0];
    } else {
        // Starts from "no heap of either sort" and "CPU visible", then lets each heap correct it.
        // One heap without flag bit 0 is enough to remove CPU visibility, while one local or
        // system heap is enough to clear its own bit. Property bit 6 or 7 keeps visibility from
        // being set at all.
        propertyFlags_ |= PropNoSystemHeap | PropNoLocalHeap;
        if ((propertyFlags_ & ((1u << 6) | (1u << 7))) == 0) {
            propertyFlags_ |= PropCpuVisible;
        }
        for (uint32_t i = 0; i < heapCount_; ++i) {
            if ((device_->GetHeap(heaps_[i] & 3).flags & 1u) == 0) {
                propertyFlags_ &= ~PropCpuVisible;
            }
            propertyFlags_ &= heaps_[i] <= GpuHeapLocalInvis ? ~PropNoLocalHeap : ~PropNoSystemHeap;
        }
    }
    firstHeap_ = heapCount_ > 0 ? heaps_[0] : 0;
    if (alignment_ == 0) {
        alignment_ = defaultAlignment;
    }

    // Opened memory leaves here: it picks no address and does not reach OsAllocate.
    if ((kindFlags_ & KindOpened) != 0) {
        const Result result = OsOpenShared();
        if (result >= 0) {
            ReportEvent(GpuMemoryEventShared);
        }
        return result;
    }

    // Later choices override earlier ones: the internal address, then the address of the placement
    // object, then whatever the range rules below work out.
    uint64_t address = ii.gpuVirtAddr;
    if (Bit(ci.flags, 10) && ci.placement != 0) {
        address = reinterpret_cast<const GpuMemory*>(ci.placement)->GpuVirtAddr();
    }
    Result result = Success;
    if (vaRange_ == VaRangeMirror) {
        // Here placement is an address, not an object pointer. Its offset in the descriptor
        // partition is carried over to the mirror partition: with bases 0x1000 and 0x9000,
        // placement 0x1400 gives 0x9400.
        address = mem.partitions[VaPartMirror].base + (ci.placement - mem.partitions[VaPartDescriptor].base);
    } else if (vaRange_ == VaRangeSvm && (mem.flags & MemoryFlag::SvmNotOwned) == 0) {
        // The override has to store the reserved address through SetGpuVirtAddr, because it is
        // read back from gpuVirtAddr_ below. Any result but Success ends Init before allocation.
        result = ReserveGpuVirtualAddress(address, ci.size, ci.alignment, false);
        if (result != Success) {
            if (result >= 0) {
                ReportEvent(GpuMemoryEventOrdinary);
            }
            return result;
        }
        address = gpuVirtAddr_;
    } else if (vaRange_ == VaRangeDefault && address == 0 && firstHeap_ <= GpuHeapLocalInvis && heapCount_ > 0 &&
               !Bit(ci.flags, 13)) {
        // Large-page rounding applies only where no address was requested and the first heap is
        // local. With 2 MiB pages and a 1 MiB minimum, a 3 MiB request grows to 4 MiB if roundSize
        // is set.
        const LargePageSettings& lp = device_->GetLargePageSettings();
        if (lp.largePageSize != 0 && size_ >= lp.minAllocSize) {
            if (lp.roundSize) {
                size_ = RoundUp(size_, lp.largePageSize);
            }
            if (lp.roundAlignment) {
                alignment_ = RoundUp(alignment_, lp.largePageSize);
            }
        }
    }
    // Memory without backing skips the allocation; result keeps its earlier Success, so the event
    // is still reported.
    if ((kindFlags_ & KindNoBacking) == 0) {
        result = OsAllocate(address, ii.kernelValue, ci.kernelValue);
    }
    if (result >= 0) {
        ReportEvent(GpuMemoryEventOrdinary);
    }
    return result;
}

// Lists the heaps of the device's mask in ascending order: mask 0b1100 gives heaps 2 and 3, first
// heap 2. An empty mask also yields first heap 0, so only the count tells it from heap 0.
void GpuMemory::SetPinnedHeaps() {
    heapCount_ = 0;
    for (uint32_t heap = 0; heap < MaxGpuMemoryHeaps; ++heap) {
        if ((device_->PinnedHeapMask() & (1u << heap)) != 0) {
            heaps_[heapCount_++] = heap;
        }
    }
    firstHeap_ = heapCount_ > 0 ? heaps_[0] : 0;
}

// PropCpuPointer makes Map answer sysMem directly, turns Unmap into a no-op and makes SetPriority
// refuse.
Result GpuMemory::InitPinned(const PinnedGpuMemoryCreateInfo& info) {
    propertyFlags_ |= PropCpuPointer | PropNoLocalHeap | PropCpuVisible;
    cpuPointer_ = info.sysMem;
    size_ = info.size;
    alignment_ = device_->GetMemoryProperties().pageSize;
    if ((info.flags & 1u) != 0) {
        kindFlags_ |= KindPinnedFlag;
    }
    vaRange_ = info.vaRange;
    SetPinnedHeaps();
    const Result result = OsAllocate(0, 0, 0);
    if (result >= 0) {
        ReportEvent(GpuMemoryEventPinned);
    }
    return result;
}

Result GpuMemory::InitSharedVirtualMemory(const SvmGpuMemoryCreateInfo& info) {
    propertyFlags_ |= PropCpuPointer | PropNoLocalHeap | PropCpuVisible;
    if ((info.flags & (1u << 10)) != 0) {
        propertyFlags_ |= 1u << 24;
    }
    size_ = info.size;
    alignment_ = info.alignment;
    vaRange_ = VaRangeSvm;
    // Either the address range is left to the kernel side and nothing is reserved, or the range is
    // reserved here first and a failure returns before allocation.
    if ((device_->GetMemoryProperties().flags & MemoryFlag::SvmNotOwned) != 0) {
        kindFlags_ |= KindKernelSvm | (info.kernelManagedFlag ? KindKernelSvmFlag : 0);
    } else {
        const uint64_t base =
            (info.flags & (1u << 10)) != 0 && info.placement != nullptr ? info.placement->GpuVirtAddr() : 0;
        const Result reserved = ReserveGpuVirtualAddress(base, info.size, info.alignment, true);
        if (reserved != Success) {
            return reserved;
        }
    }
    SetPinnedHeaps();
    const Result result = OsAllocate(gpuVirtAddr_, 0, 0);
    // Read after OsAllocate so that an address set during that call is picked up too. CPU and GPU
    // use the same address for this memory.
    cpuPointer_ = reinterpret_cast<void*>(gpuVirtAddr_);
    if (result >= 0) {
        ReportEvent(GpuMemoryEventSvm);
    }
    return result;
}

// Keeps a plain pointer to the source, which the destructor here does not release.
Result GpuMemory::InitOpened(GpuMemory* source, bool peer) {
    source_ = source;
    size_ = source->size_;
    alignment_ = source->alignment_;
    vaRange_ = source->vaRange_;
    internalOsValue32_ = source->internalOsValue32_;
    heapCount_ = source->heapCount_;
    std::memcpy(heaps_, source->heaps_, sizeof(heaps_));
    firstHeap_ = source->firstHeap_;
    kindFlags_ |= peer ? KindPeer : KindOpened;
    // Only these property bits are inherited. PropCpuPointer is not among them, so the source's
    // CPU pointer isn't shared, and only a peer takes over CPU visibility (bit 18).
    uint32_t copyMask = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 16) | (1u << 17) | (1u << 23);
    if (peer) {
        copyMask |= (1u << 18) | (1u << 29);
    }
    propertyFlags_ |= source->propertyFlags_ & copyMask;
    // Property bit 23 means the new object uses the source's GPU address; it is set before the
    // open call so that call can read it.
    if ((source->propertyFlags_ & (1u << 23)) != 0) {
        gpuVirtAddr_ = source->gpuVirtAddr_;
    }
    const Result result = peer ? OsOpenPeer() : OsOpenShared();
    if (result >= 0) {
        ReportEvent(peer ? GpuMemoryEventPeer : GpuMemoryEventShared);
    }
    return result;
}

Result GpuMemory::InitShared(GpuMemory* source) { return InitOpened(source, false); }

Result GpuMemory::InitPeer(GpuMemory* source) { return InitOpened(source, true); }

Result GpuMemory::SetPriority(uint32_t priority, uint32_t offset) {
    if ((propertyFlags_ & PropCpuPointer) != 0 || (kindFlags_ & (KindVirtual | KindPeer | KindOpened)) != 0 ||
        (propertyFlags_ & PropNoPriority) != 0) {
        return ErrorUnavailable;
    }
    priority_ = priority;
    priorityOffset_ = offset;
    return OsSetPriority(priority, offset);
}

// The order of tests matters: a stored CPU pointer wins over everything, and virtual memory gets
// its own error before visibility is considered.
Result GpuMemory::Map(void** cpuAddress) {
    if (cpuAddress == nullptr) {
        return ErrorInvalidPointer;
    }
    if ((propertyFlags_ & PropCpuPointer) != 0) {
        *cpuAddress = cpuPointer_;
        return Success;
    }
    if (IsVirtual()) {
        *cpuAddress = nullptr;
        return ErrorUnavailable;
    }
    if (IsCpuVisible()) {
        if ((kindFlags_ & KindKernelSvm) != 0) {
            *cpuAddress = reinterpret_cast<void*>(gpuVirtAddr_);
            return Success;
        }
        return OsMap(cpuAddress);
    }
    *cpuAddress = nullptr;
    return ErrorMemoryNotCpuVisible;
}

Result GpuMemory::Unmap() {
    if ((propertyFlags_ & PropCpuPointer) != 0) {
        return Success;
    }
    // Mirrors the refusals of Map, so memory that could not be mapped gives the same error here.
    if (!IsCpuVisible()) {
        return IsVirtual() ? ErrorUnavailable : ErrorMemoryNotCpuVisible;
    }
    if ((kindFlags_ & KindKernelSvm) != 0) {
        return Success;
    }
    return OsUnmap();
}

Result GpuMemory::KeyedMutexAcquire(Queue*, uint64_t, uint32_t) { return Unsupported; }
Result GpuMemory::KeyedMutexRelease(Queue*, uint64_t) { return Unsupported; }
// Without an override, both SVM paths that reserve their own range stop with this result.
Result GpuMemory::ReserveGpuVirtualAddress(uint64_t, uint64_t, uint64_t, bool) { return Unsupported; }

Result CheckBindable(const GpuMemory* memory, uint64_t offset, uint64_t required) {
    if (memory == nullptr) {
        return Success;
    }
    if (memory->IsVirtual()) {
        return ErrorUnavailable;
    }
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. In 4096 bytes at offset 4000, 96 bytes fit and 100 do not.
    return offset > memory->Size() || memory->Size() - offset < required ? ErrorInvalidMemorySize : Success;
}

// The record must begin with a GpuMemory pointer; null is skipped and the result of Unmap is
// dropped.
void UnmapBoundMemory(void* record) {
    GpuMemory* memory = *static_cast<GpuMemory**>(record);
    if (memory != nullptr) {
        memory->Unmap();
    }
}

} // namespace Platform
