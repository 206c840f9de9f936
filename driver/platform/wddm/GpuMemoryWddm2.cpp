/*
 * Maps kernel allocations into the GPU address space through the kernel's own mapping call and
 * tracks their completion with paging fences. OsAllocate goes in a fixed order: address or CPU
 * reservation, kernel allocations, mapping, residency, with steps left out where the kind of
 * memory does not need them. Opened memory reserves nothing, and where it is mapped the kernel
 * picks the address. The stored address includes the device's offset, which is removed for the
 * kernel and added back to its answer. Several fields remember what was reserved or committed, and
 * the destructor reads them to decide what to give back.
 */
#include "wddm/GpuMemoryWddm2.h"

#include "core/KernelStatus.h"
#include "core/VirtualMemory.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/Platform.h"
#include "wddm/SvmRange.h"

#include <d3dkmthk.h>

#include <cstring>

namespace Wddm {

namespace {

inline bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }
// Division makes this work for alignments that are not powers of two; 100000 aligned to 65536
// gives 131072. An alignment of 0 returns the value unchanged.
uint64_t AlignUp(uint64_t v, uint64_t a) { return a == 0 ? v : (v + a - 1) / a * a; }

// Internal flag bits read here.
inline constexpr uint32_t AlwaysResident = 14;
// For CPU-shared memory this makes the committed pages back a kernel allocation; for other memory
// it forces an address reservation.
inline constexpr uint32_t CpuSharedBacking = 20;
inline constexpr uint32_t NeedsReservation = 23;
// The address comes from the caller, and the destructor leaves an SVM range with this bit alone.
inline constexpr uint32_t CallerAddress = 24;

// Maps an address range kind to a partition index. Index 1 is absent because MapGpuVirtualAddress
// uses it as the fallback for partition 0.
inline constexpr uint32_t KindPartition[4] = {0, 2, 3, 4};

} // namespace

GpuMemoryWddm2::GpuMemoryWddm2(DeviceWddm2* device) : GpuMemory(device) {}

DeviceWddm2* GpuMemoryWddm2::DeviceNew() const { return static_cast<DeviceWddm2*>(device_); }

::Platform::Result GpuMemoryWddm2::ReserveVaRange(uint64_t hint, uint32_t mappingKind) {
    // The extra alignment leaves room to move the start up. With an alignment of 4 granules, 3
    // more are reserved: a base at granule 5 moves to 8, and the memory still ends inside the
    // reservation.
    const uint64_t size = AlignUp(Size(), ReserveGranularity);
    const uint64_t alignment = AlignUp(Alignment(), ReserveGranularity);
    uint64_t base = 0;
    const ::Platform::Result r = DeviceNew()->ReserveGpuVa(VaRange(), hint, size + alignment - ReserveGranularity,
                                                           IsVirtual() ? 1 : 0, mappingKind, &base);
    if (r == ::Platform::Success) {
        // The raw base is kept beside the aligned address because the destructor must free from
        // the raw base.
        reservedBase_ = base;
        SetGpuVirtAddr(AlignUp(base, alignment));
    }
    return r;
}

::Platform::Result GpuMemoryWddm2::MapGpuVirtualAddress(uint64_t address, uint64_t* pagingFence) {
    if (allocationCount_ == 0) {
        return ::Platform::Success;
    }
    DeviceWddm2* device = DeviceNew();
    const auto& props = device->GetMemoryProperties();
    const uint64_t offset = device->AddressOffset();
    // Zero lets the kernel choose. Otherwise the device offset is taken off: with offset
    // 0x100000000, address 0x180000000 becomes 0x80000000. An address not above the offset is
    // passed on as it is.
    const uint64_t kernelBase = address == 0 ? 0 : (offset < address ? address - offset : address);
    // The range check also guards the four-entry table; anything else uses partition 0.
    const uint32_t partition = (props.flags & (1u << 7)) != 0 && VaRange() < 4 ? KindPartition[VaRange()] : 0;
    ::Platform::Result overall = ::Platform::Success;
    bool anyPending = false;
    // Starts from the caller's value, so a pending result also covers an earlier, higher fence.
    uint64_t highest = pagingFence != nullptr ? *pagingFence : 0;
    for (uint32_t i = 0; i < allocationCount_; ++i) {
        D3DKMT_MAPGPUVIRTUALADDRESS map{};
        map.hPagingQueue = device->PagingQueue();
        map.BaseAddress = kernelBase + i * SplitSize;
        map.hAllocation = allocations_[i];
        // The last piece takes the remainder: 300 MiB in three allocations maps 128, 128 and 44
        // MiB, the last as 11264 pages of 4 KiB.
        const uint64_t pieces =
            allocationCount_ == 1 ? Size() : (i + 1 < allocationCount_ ? SplitSize : Size() - i * SplitSize);
        map.SizeInPages = (pieces + 4095) / 4096;
        uint32_t tryPartition = partition;
        ::Platform::Result r;
        // Runs at most twice, since the retry sets partition 1 and a failure there ends the loop.
        for (;;) {
            map.MinimumAddress = props.partitions[tryPartition].base;
            map.MaximumAddress = props.partitions[tryPartition].base + props.partitions[tryPartition].size;
            r = ::Platform::MapKernelStatus(
                static_cast<uint32_t>(device->Thunks().Call(Thunk::MapGpuVirtualAddress, &map)));
            // The mapping was accepted but finishes at a paging fence. The device's answer
            // replaces the result and decides whether a wait is still due.
            if (r == ::Platform::NotReady) {
                r = device->RecordPagingFence(map.PagingFenceValue);
            }
            if (r >= 0 || tryPartition != 0 || (props.flags & (1u << 8)) == 0) {
                break;
            }
            tryPartition = 1;
        }
        // A caller that passes a fence pointer takes over the wait; without one, the CPU waits
        // here and a failed wait counts as a failed mapping.
        if (r == ::Platform::NotReady) {
            if (pagingFence != nullptr) {
                anyPending = true;
                if (map.PagingFenceValue > highest) {
                    highest = map.PagingFenceValue;
                }
            } else {
                r = device->WaitPagingFenceCpu(map.PagingFenceValue);
            }
        }
        // The first piece defines the address of the whole memory.
        if (i == 0 && r >= 0) {
            SetGpuVirtAddr(offset + map.VirtualAddress);
        }
        // The first error is kept, while the remaining pieces are still attempted.
        if (r < 0 && overall >= 0) {
            overall = r;
        }
    }
    if (overall < 0) {
        return overall;
    }
    // Not reached after an error, so the caller's fence value then stays unchanged. With nothing
    // pending it becomes 0.
    if (pagingFence != nullptr) {
        *pagingFence = anyPending ? highest : 0;
    }
    return anyPending ? ::Platform::NotReady : ::Platform::Success;
}

::Platform::Result GpuMemoryWddm2::ReserveGpuVirtualAddress(uint64_t hint, uint64_t size, uint64_t alignment,
                                                            bool commit) {
    uint64_t address = hint;
    // A nonzero hint is adopted as it stands: nothing is allocated or committed, and the flags
    // that make the destructor free it stay false.
    if (hint == 0) {
        SvmRange* svm = DeviceNew()->GetSvmRange();
        if (svm == nullptr) {
            return ::Platform::ErrorUnavailable;
        }
        const ::Platform::Result r = svm->Allocate(size, alignment, &address);
        if (r != ::Platform::Success) {
            return r;
        }
        svmAllocated_ = true;
        if (commit) {
            if (size == 0) {
                return ::Platform::ErrorInvalidValue;
            }
            const ::Platform::Result c = ::Platform::VirtualCommit(reinterpret_cast<void*>(address), size, false);
            if (c != ::Platform::Success) {
                return c;
            }
            committed_ = true;
        }
    }
    SetGpuVirtAddr(address);
    return ::Platform::Success;
}

::Platform::Result GpuMemoryWddm2::OsAllocate(uint64_t gpuVirtAddr, uint64_t, uint32_t mappingKind) {
    const uint32_t internal = InternalFlags();
    const void* cpuAddress = nullptr;
    ::Platform::Result r = ::Platform::Success;
    if (IsCpuShared()) {
        void* reservation = nullptr;
        r = ::Platform::VirtualReserve(Size(), &reservation, nullptr, Alignment());
        if (r != ::Platform::Success) {
            return r;
        }
        // Stored before the commit, so the reservation is still known when the commit fails.
        cpuReservation_ = reservation;
        // CPU-shared memory has the same address on the CPU and the GPU.
        SetGpuVirtAddr(reinterpret_cast<uint64_t>(reservation));
        r = ::Platform::VirtualCommit(reservation, Size(), (KindFlags() & KindKernelSvmFlag) != 0);
        if (r != ::Platform::Success) {
            return r;
        }
        // The zeroed pages are handed to CreateAllocations as backing. Without this bit,
        // CPU-shared memory gets no kernel allocation at all.
        if (Bit(internal, CpuSharedBacking)) {
            std::memset(reservation, 0, Size());
            cpuAddress = reservation;
        }
    } else {
        if (Bit(internal, CallerAddress)) {
            SetGpuVirtAddr(gpuVirtAddr);
        }
        // Split memory needs one reservation because its pieces are mapped at consecutive
        // addresses. A successful reservation replaces the address set above with its own aligned
        // start.
        if (IsVirtual() || Bit(internal, CpuSharedBacking) || Bit(internal, NeedsReservation) || allocationCount_ > 1) {
            r = ReserveVaRange(gpuVirtAddr, mappingKind);
            if (r != ::Platform::Success) {
                return r;
            }
        }
    }
    const bool sharedWithoutBacking = IsCpuShared() && !Bit(internal, CpuSharedBacking);
    if (!sharedWithoutBacking) {
        r = CreateAllocations(cpuAddress);
        // Only negative results stop the sequence; a non-negative status other than Success goes
        // on.
        if (r < 0) {
            return r;
        }
    }
    // Virtual and CPU-shared memory are not mapped here. The null fence makes the call wait, so
    // the mapping is complete when it returns successfully.
    if (!IsVirtual() && !IsCpuShared()) {
        r = MapGpuVirtualAddress(GpuVirtAddr(), nullptr);
        if (r < 0) {
            return r;
        }
    }
    // Residency needs a kernel allocation, so it is skipped when none was created; otherwise its
    // result becomes the method's.
    if (!sharedWithoutBacking && Bit(internal, AlwaysResident) && !IsVirtual()) {
        const ::Platform::GpuMemoryRef ref{0, this};
        r = DeviceNew()->MakeResident(1, &ref, 1, nullptr);
    }
    return r;
}

::Platform::Result GpuMemoryWddm2::OsOpenShared() {
    ::Platform::Result r = GpuMemory::OsOpenShared();
    if (r != ::Platform::Success) {
        return r;
    }
    // Memory opened with an address already has its place and must not be mapped a second time.
    if (openedAddress_ != 0) {
        SetGpuVirtAddr(openedAddress_);
        return ::Platform::Success;
    }
    Platform* platform = device_->GetWddmPlatform();
    // Either switch leaves the memory opened but unmapped, and its address stays as it was.
    if (platform != nullptr && (platform->OsSwitchA() || platform->OsSwitchB())) {
        return ::Platform::Success;
    }
    r = MapGpuVirtualAddress(0, nullptr);
    return r < 0 ? r : ::Platform::Success;
}

::Platform::Result GpuMemoryWddm2::OsOpenPeer() {
    const ::Platform::Result r = GpuMemory::OsOpenPeer();
    return r != ::Platform::Success ? r : MapGpuVirtualAddress(0, nullptr);
}

::Platform::Result GpuMemoryWddm2::OsMap(void** cpuAddress) {
    // When the notice is refused, the caller's pointer is left untouched and no lock is held.
    const ::Platform::Result notice = NotifyCpuAccess(0);
    if (notice != ::Platform::Success) {
        return notice;
    }
    D3DKMT_LOCK2 lock{};
    lock.hDevice = device_->KernelDeviceHandle();
    lock.hAllocation = FirstAllocation();
    const ::Platform::Result r =
        ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::Lock2, &lock)));
    if (r == ::Platform::Success) {
        *cpuAddress = lock.pData;
    }
    return r;
}

::Platform::Result GpuMemoryWddm2::OsUnmap() {
    // The lock is given back even when the notice fails.
    const ::Platform::Result notice = NotifyCpuAccess(1);
    D3DKMT_UNLOCK2 unlock{device_->KernelDeviceHandle(), FirstAllocation()};
    const ::Platform::Result result =
        ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::Unlock2, &unlock)));
    // The unlock's own error takes precedence over the notice's.
    return result != ::Platform::Success ? result : notice;
}

::Platform::Result GpuMemoryWddm2::GpuWaitKeyedFence(uint32_t context, uint64_t value) {
    // The kernel structure holds pointers, so the handle copy and the value must live until the
    // call returns.
    const D3DKMT_HANDLE object = hKeyedSync_;
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait = {context, 1, &object, &value};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObjectFromGpu, &wait)));
}

::Platform::Result GpuMemoryWddm2::GpuSignalKeyedFence(uint32_t context, uint64_t value) {
    const D3DKMT_HANDLE object = hKeyedSync_;
    const D3DKMT_HANDLE contexts[1] = {context};
    // One fence object and one context are named; the new fence value is passed directly, not by
    // pointer as in the wait.
    D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2 signal = {1, &object, 0, 1, contexts, value};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::SignalSynchronizationObjectFromGpu2, &signal)));
}

GpuMemoryWddm2::~GpuMemoryWddm2() {
    // The allocations go before the address ranges they were mapped into.
    ReleaseKernelObjects();
    if (reservedBase_ != 0) {
        // The length runs from the raw base to the end of the memory, so the padding in front of
        // the aligned address is freed too.
        DeviceNew()->FreeGpuVa(reservedBase_, GpuVirtAddr() + Size() - reservedBase_);
    }
    if (VaRange() == ::Platform::VaRangeSvm && !Bit(InternalFlags(), CallerAddress)) {
        if (cpuReservation_ != nullptr) {
            ::Platform::VirtualRelease(cpuReservation_, Size());
        } else if (svmAllocated_) {
            // Decommitting comes before Free, because afterwards the range may be handed to other
            // memory.
            if (committed_) {
                ::Platform::VirtualDecommit(reinterpret_cast<void*>(GpuVirtAddr()), Size());
            }
            if (SvmRange* svm = DeviceNew()->GetSvmRange()) {
                svm->Free(GpuVirtAddr());
            }
        }
    }
}

} // namespace Wddm
