/*
 * Places GPU memory with the driver's own address manager and reports shared and peer mappings to
 * the kernel in escape packets. Where a path assigns an address, it does so before the kernel
 * allocations are created or opened, because the later steps carry the memory's current address.
 * Virtual memory also gets a table with one record per page, which mapping and unmapping check and
 * update around their calls to the queue. The destructor sends the peer notice and drops
 * references while the kernel handles still exist, then releases the handles and the table.
 */
#include "wddm/GpuMemoryWddm1.h"

#include "core/KernelStatus.h"
#include "core/VirtualMemory.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/Escape.h"
#include "wddm/GpuVaManager.h"
#include "wddm/QueueWddm1.h"

#include <d3dkmthk.h>

#include <cstring>
#include <vector>

namespace Wddm {

namespace {

inline bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

// Internal flag bits that decide how the older interface places memory.
inline constexpr uint32_t AddressGiven = 7;
// Skips the address manager in OsAllocate, unless AddressGiven is set too: that bit is tested
// first.
inline constexpr uint32_t NoAddress = 6;
// Keeps FreeGpuVirtualAddress from decommitting pages at an address the caller supplied.
inline constexpr uint32_t CallerAddress = 24;

// Any failure of the kernel unlock is reported as a failed unmap.
inline constexpr ::Platform::Result UnmapFailed = -25;

} // namespace

GpuMemoryWddm1::GpuMemoryWddm1(DeviceWddm1* device) : GpuMemory(device) {}

// The unchecked cast relies on the constructor, which accepts nothing but a DeviceWddm1.
DeviceWddm1* GpuMemoryWddm1::DeviceOld() const { return static_cast<DeviceWddm1*>(device_); }

::Platform::Result GpuMemoryWddm1::AllocateVa(uint64_t hint, uint64_t alignment) {
    GpuVaManager* va = DeviceOld()->VaManager();
    if (va == nullptr) {
        return ::Platform::ErrorOutOfGpuMemory;
    }
    // Goes in as the hint and comes back as the address chosen; on failure the memory keeps the
    // address it had.
    uint64_t address = hint;
    const GpuVaRequest request{Size(), static_cast<uint32_t>(alignment), VaRange()};
    const ::Platform::Result r = va->AllocateVa(request, &address);
    if (r == ::Platform::Success) {
        SetGpuVirtAddr(address);
    }
    return r;
}

::Platform::Result GpuMemoryWddm1::ReserveGpuVirtualAddress(uint64_t hint, uint64_t size, uint64_t alignment,
                                                            bool commit) {
    ::Platform::Result r = AllocateVa(hint, alignment);
    // The size argument matters just for the commit below; the range placed above has Size()
    // bytes.
    if (r != ::Platform::Success || !commit) {
        return r;
    }
    if (size == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    if (GpuVirtAddr() == 0) {
        return ::Platform::ErrorInvalidPointer;
    }
    // The GPU address is used as a CPU address here, so the same range is committed in the
    // process. The flag records success, and FreeGpuVirtualAddress decommits nothing without it.
    r = ::Platform::VirtualCommit(reinterpret_cast<void*>(GpuVirtAddr()), size, false);
    committed_ = r == ::Platform::Success;
    return r;
}

::Platform::Result GpuMemoryWddm1::FreeGpuVirtualAddress() {
    // The free is counted even when there are no pages to decommit.
    if (GpuVaManager* va = DeviceOld()->VaManager()) {
        va->CountDeferredFree();
    }
    if (!committed_ || Bit(InternalFlags(), CallerAddress)) {
        return ::Platform::Success;
    }
    // Cleared before the call, so a second free cannot decommit the range again.
    committed_ = false;
    return ::Platform::VirtualDecommit(reinterpret_cast<void*>(GpuVirtAddr()), Size());
}

::Platform::Result GpuMemoryWddm1::OsAllocate(uint64_t gpuVirtAddr, uint64_t, uint32_t) {
    const uint32_t internal = InternalFlags();
    // A given address wins; otherwise the address manager places the memory, using the argument as
    // a hint. SVM memory and memory flagged NoAddress keep the address they already have.
    if (Bit(internal, AddressGiven)) {
        SetGpuVirtAddr(gpuVirtAddr);
    } else if (!Bit(internal, NoAddress) && VaRange() != ::Platform::VaRangeSvm) {
        const ::Platform::Result r = AllocateVa(gpuVirtAddr, Alignment());
        if (r != ::Platform::Success) {
            return r;
        }
    }
    const uint64_t page = VirtualPageSize();
    // Size divided by page size, rounded down, gives the record count: 1 MiB with 64 KiB pages
    // needs 16. Memory smaller than a page gets no table, and PageRange then refuses every range
    // but an empty one at offset 0.
    if (IsVirtual() && page != 0 && Size() >= page) {
        const uint64_t count = Size() / page;
        pages_ = static_cast<PageRecord*>(::Platform::AllocateZeroed(
            device_->GetAllocCallbacks(), count * sizeof(PageRecord), alignof(PageRecord), ::Platform::AllocInternal));
        if (pages_ == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
        // Set after the table exists, so PageRange cannot approve an index into a null table.
        pageCount_ = count;
    }
    return CreateAllocations(nullptr);
}

::Platform::Result GpuMemoryWddm1::OsOpenShared() {
    ::Platform::Result r = AllocateVa(GpuVirtAddr(), Alignment());
    if (r != ::Platform::Success) {
        return r;
    }
    r = GpuMemory::OsOpenShared();
    if (r != ::Platform::Success) {
        return r;
    }
    uint8_t packet[272] = {};
    InitEscapeHeader(packet, 0x1001F03, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 136, 64);
    // The packet ties the opened allocation to the address placed at the start, so it has to
    // follow both steps.
    WriteAt<uint32_t>(packet, 140, FirstAllocation());
    WriteAt<uint64_t>(packet, 144, GpuVirtAddr());
    WriteAt<uint64_t>(packet, 152, Size());
    WriteAt<uint32_t>(packet, 168, DeviceOld()->PageDirectoryHandle());
    WriteAt<uint32_t>(packet, 200, 64);
    WriteAt<uint32_t>(packet, 204, 64);
    return device_->SendEscape(packet, sizeof(packet), false);
}

::Platform::Result GpuMemoryWddm1::OsOpenPeer() {
    ::Platform::Result r = AllocateVa(GpuVirtAddr(), Alignment());
    if (r == ::Platform::Success) {
        r = GpuMemory::OsOpenPeer();
    }
    if (r != ::Platform::Success) {
        return r;
    }
    // Source() is used without a null test: peer memory must have its source before it is opened.
    const auto* source = static_cast<const GpuMemory*>(Source());
    uint8_t packet[264] = {};
    InitEscapeHeader(packet, 0x1002003, 0);
    WriteAt<uint32_t>(packet, 128, 64);
    WriteAt<uint32_t>(packet, 132, 64);
    WriteAt<uint32_t>(packet, 136, FirstAllocation());
    // This layout differs from the shared packet: the 64-bit address sits at offset 140, which is
    // not a multiple of 8, so a naturally aligned struct could not describe it.
    WriteAt<uint64_t>(packet, 140, GpuVirtAddr());
    WriteAt<uint64_t>(packet, 148, Size());
    WriteAt<uint32_t>(packet, 156, source->GetWddmDevice()->GpuIndex());
    WriteAt<uint32_t>(packet, 168, DeviceOld()->PageDirectoryHandle());
    WriteAt<uint32_t>(packet, 196, 64);
    WriteAt<uint32_t>(packet, 200, 64);
    return device_->SendEscape(packet, sizeof(packet), false);
}

::Platform::Result GpuMemoryWddm1::OsMap(void** cpuAddress) {
    // A refused notice ends the call before the lock is taken, so there is nothing to unlock.
    const ::Platform::Result notice = NotifyCpuAccess(0);
    if (notice != ::Platform::Success) {
        return notice;
    }
    D3DKMT_LOCK lock{};
    lock.hDevice = device_->KernelDeviceHandle();
    lock.hAllocation = FirstAllocation();
    lock.Flags = 0x1C;
    const ::Platform::Result r =
        ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::Lock, &lock)));
    if (r == ::Platform::Success) {
        *cpuAddress = lock.pData;
    }
    return r;
}

::Platform::Result GpuMemoryWddm1::OsUnmap() {
    // The lock is given back even when the notice fails.
    const ::Platform::Result notice = NotifyCpuAccess(1);
    const D3DKMT_HANDLE handle = FirstAllocation();
    D3DKMT_UNLOCK unlock{device_->KernelDeviceHandle(), 1, &handle};
    // A failed unlock hides a failed notice; the notice's result is returned when the unlock
    // worked.
    if (device_->Thunks().Call(Thunk::Unlock, &unlock) != 0) {
        return UnmapFailed;
    }
    return notice;
}

::Platform::Result GpuMemoryWddm1::GpuWaitKeyedFence(uint32_t context, uint64_t value) {
    // The wait is queued on the GPU context and does not block the calling thread. The sync handle
    // must already be open.
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECT2 wait = {};
    wait.hContext = context;
    wait.ObjectCount = 1;
    wait.ObjectHandleArray[0] = hKeyedSync_;
    wait.FenceValue = value;
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObject2, &wait)));
}

::Platform::Result GpuMemoryWddm1::GpuSignalKeyedFence(uint32_t context, uint64_t value) {
    // The signal is queued behind work already submitted to the context, so the fence reaches the
    // value after that work.
    D3DKMT_SIGNALSYNCHRONIZATIONOBJECT2 signal = {};
    signal.hContext = context;
    signal.ObjectCount = 1;
    signal.ObjectHandleArray[0] = hKeyedSync_;
    signal.FenceValue = value;
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::SignalSynchronizationObject2, &signal)));
}

// The unit of the page table. A size of 0 means no table is built and PageRange refuses every
// range.
uint64_t GpuMemoryWddm1::VirtualPageSize() const { return device_->GetMemoryProperties().largePageSizes[0]; }

::Platform::Result GpuMemoryWddm1::PageRange(uint64_t offset, uint64_t size, uint64_t* first, uint64_t* count) const {
    const uint64_t page = VirtualPageSize();
    // With 64 KiB pages, offset 0x20000 and size 0x30000 give first 2 and count 3; an offset of
    // 0x21000 is refused.
    if (page == 0 || offset % page != 0 || size % page != 0) {
        return ::Platform::ErrorInvalidValue;
    }
    *first = offset / page;
    *count = size / page;
    // Subtracting instead of adding first and count avoids overflow, and testing first beforehand
    // keeps the subtraction from wrapping. In a table of 16 pages, first 14 with count 3 fails
    // because just 2 remain.
    return *first > pageCount_ || *count > pageCount_ - *first ? ::Platform::ErrorInvalidValue : ::Platform::Success;
}

::Platform::Result GpuMemoryWddm1::MapVirtualPages(QueueWddm1* queue, const RemapRange& range) {
    uint64_t first = 0;
    uint64_t count = 0;
    ::Platform::Result r = PageRange(range.virtualOffset, range.size, &first, &count);
    if (r != ::Platform::Success) {
        return r;
    }
    // The queue takes the address without the device's offset, so it is subtracted before the
    // range's own offset is added.
    const PageMapping mapping{this, GpuVirtAddr() - device_->AddressOffset() + range.virtualOffset, range.realMemory,
                              range.realOffset, range.size};
    r = queue->MapPageRange(mapping);
    // The table is written after the queue accepts the mapping; a refusal leaves the old records
    // in place.
    if (r != ::Platform::Success) {
        return r;
    }
    const uint64_t page = VirtualPageSize();
    for (uint64_t i = 0; i < count; ++i) {
        // Each page stores its own offset: with 64 KiB pages and a real offset of 0x40000, the
        // third page records 0x60000.
        pages_[first + i] = {range.realMemory, range.realOffset + i * page};
    }
    // Real memory may be null; such records count as empty when unmapping.
    if (range.realMemory != nullptr && (range.realMemory->KindFlags() & KindPeer) != 0) {
        RecordRemappedPeer(range.realMemory);
    }
    return ::Platform::Success;
}

::Platform::Result GpuMemoryWddm1::UnmapVirtualPages(QueueWddm1* queue, const RemapRange& range) {
    uint64_t first = 0;
    uint64_t count = 0;
    const ::Platform::Result checked = PageRange(range.virtualOffset, range.size, &first, &count);
    if (checked != ::Platform::Success) {
        return checked;
    }
    const uint64_t page = VirtualPageSize();
    const uint64_t base = GpuVirtAddr() - device_->AddressOffset();
    // The runs are collected before any record is cleared, so running out of memory here leaves
    // the table intact.
    std::vector<PageMapping> runs;
    try {
        // Neighbouring pages of one real memory go out as one entry.
        const ::Platform::GpuMemory* previous = nullptr;
        for (uint64_t i = first; i < first + count; ++i) {
            PageRecord& record = pages_[i];
            // An empty page ends the run; otherwise the next page of the same memory would extend
            // an entry that does not reach it. Pages A, A, empty, A, B give runs of 2, 1 and 1
            // pages.
            if (record.memory == nullptr) {
                previous = nullptr;
                continue;
            }
            // Only the memory is compared, not the offsets, and the entry carries a real offset of
            // 0.
            if (record.memory == previous) {
                runs.back().size += page;
            } else {
                runs.push_back({this, base + i * page, record.memory, 0, page});
            }
            previous = record.memory;
        }
    } catch (const std::bad_alloc&) {
        return ::Platform::ErrorOutOfMemory;
    }
    for (uint64_t i = first; i < first + count; ++i) {
        pages_[i] = {};
    }
    // A range with nothing mapped succeeds without calling the queue.
    return runs.empty() ? ::Platform::Success : queue->UnmapPageRanges(runs.data(), static_cast<uint32_t>(runs.size()));
}

GpuMemoryWddm1::~GpuMemoryWddm1() {
    // This must precede ReleaseKernelObjects because the packet names the first allocation's
    // handle. A destructor cannot report failure, so the result is dropped.
    if ((KindFlags() & KindPeer) != 0 && Source() != nullptr) {
        const auto* source = static_cast<const GpuMemory*>(Source());
        uint8_t packet[264] = {};
        InitEscapeHeader(packet, 0x1002303, 0);
        WriteAt<uint32_t>(packet, 128, 64);
        WriteAt<uint32_t>(packet, 132, 64);
        WriteAt<uint32_t>(packet, 136, FirstAllocation());
        WriteAt<uint64_t>(packet, 140, GpuVirtAddr());
        WriteAt<uint32_t>(packet, 148, source->GetWddmDevice()->GpuIndex());
        WriteAt<uint32_t>(packet, 152, 3);
        WriteAt<uint32_t>(packet, 156, DeviceOld()->PageDirectoryHandle());
        WriteAt<uint32_t>(packet, 196, 64);
        WriteAt<uint32_t>(packet, 200, 64);
        device_->SendEscape(packet, sizeof(packet), false);
    }
    ::Platform::IGpuMemory* self = this;
    DeviceOld()->RemoveGpuMemoryReferences(1, &self, nullptr);
    // Both branches count one deferred free; the SVM branch also decommits pages that were
    // committed for it.
    if (VaRange() == ::Platform::VaRangeSvm) {
        FreeGpuVirtualAddress();
    } else if (GpuVaManager* va = DeviceOld()->VaManager()) {
        va->CountDeferredFree();
    }
    ReleaseKernelObjects();
    ::Platform::Release(device_->GetAllocCallbacks(), pages_);
}

} // namespace Wddm
