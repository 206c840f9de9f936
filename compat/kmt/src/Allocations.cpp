// Allocations of a device in host memory: creation from the private
// descriptor, locks for CPU access, priorities and the test view of them.
#include "Kernel.h"

#include "Bytes.h"

#include <algorithm>
#include <cstring>

namespace kmt {

namespace {

// An allocation's private data starts with its own size unless a 64-byte
// per-allocation header is in front of it.
const uint8_t* DescriptorData(const D3DKMT_ALLOCATIONINFO& info) {
    // The size test comes before the read at offset 64, so short data is not read past its end.
    // With 100 bytes whose first dword is not 100 but whose dword at 64 is 36, the descriptor
    // starts at 64. If neither form matches, the start is returned. The caller must already have
    // ruled out null and data too short for the first dword.
    const auto* p = static_cast<const uint8_t*>(info.pPrivateDriverData);
    if (Dword(p, 0) != info.PrivateDriverDataSize && info.PrivateDriverDataSize >= 64 + 24 &&
        Dword(p, 64) == info.PrivateDriverDataSize - 64) {
        return p + 64;
    }
    return p;
}

// Descriptor flag bit 20: the driver gave the allocation's address itself
// rather than placing it, as it does for the page-table block of a span.
bool BacksSpan(const D3DKMT_ALLOCATIONINFO& info) { return (Dword(DescriptorData(info), 16) & (1u << 20)) != 0; }

} // namespace

// Works in two passes over the request under one lock, then makes the shared resource if one is
// asked for. Each new handle is written back into the caller's own array.
NTSTATUS Kernel::CreateAllocation(D3DKMT_CREATEALLOCATION* a) {
    if (a == nullptr || a->NumAllocations == 0 || a->pAllocationInfo == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Check every request first so that a bad one creates nothing.
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        const D3DKMT_ALLOCATIONINFO& info = a->pAllocationInfo[i];
        // The order matters: null and short data are refused before the descriptor is read. 24
        // bytes is just enough to include the size dword at offset 20, and a size of zero is
        // refused.
        if (info.pPrivateDriverData == nullptr || info.PrivateDriverDataSize < 24 ||
            Dword(DescriptorData(info), 20) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        D3DKMT_ALLOCATIONINFO& info = a->pAllocationInfo[i];
        // Sizes are rounded up to whole 4096-byte pages, so 5000 becomes 8192. The sum is done in
        // 64 bits, so a size close to 4 GiB does not wrap to a small one.
        const uint64_t size = AlignUp(Dword(DescriptorData(info), 20), 4096);
        std::unique_ptr<uint8_t[], FreeDeleter> memory(static_cast<uint8_t*>(std::calloc(size, 1)));
        if (memory == nullptr) {
            return KMT_STATUS_NO_VIDEO_MEMORY;
        }
        // The contents are copied once, and later writes to the caller's memory do not show in the
        // allocation. The copy takes the rounded size, so memory given for 5000 bytes must be
        // readable for 8192.
        if (info.pSystemMem != nullptr) {
            std::memcpy(memory.get(), info.pSystemMem, size);
        }
        info.hAllocation = NewHandle();
        Allocation allocation;
        allocation.device = a->hDevice;
        allocation.size = size;
        allocation.gpuVa = info.GpuVirtualAddress;
        allocation.backsSpan = BacksSpan(info);
        allocation.memory = std::move(memory);
        const auto* data = static_cast<const uint8_t*>(info.pPrivateDriverData);
        // The whole private data is kept, including a 64-byte header if there is one, so
        // GetAllocation can return it as it was passed.
        allocation.privateData.assign(data, data + info.PrivateDriverDataSize);
        allocations_.emplace(info.hAllocation, std::move(allocation));
    }
    const UINT shared = KMT_CREATEALLOCATION_RESOURCE | KMT_CREATEALLOCATION_SHARED;
    // Both flags have to be set; a resource that is not shared creates nothing more here. The step
    // follows the loop because by then the request holds every new handle.
    if ((a->Flags & shared) == shared) {
        CreateSharedResource(*a);
    }
    return KMT_STATUS_SUCCESS;
}

// A resource handle with an empty list destroys the resource; otherwise the listed allocations go
// one by one. Only the device that created an allocation may destroy it, which is stricter than
// Lock. An empty list without a resource succeeds and does nothing.
NTSTATUS Kernel::DestroyAllocation(const D3DKMT_DESTROYALLOCATION* a) {
    if (a == nullptr || (a->AllocationCount != 0 && a->phAllocationList == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (a->hResource != 0 && a->AllocationCount == 0) {
        return DestroyResource(a->hDevice, a->hResource);
    }
    Adapter* adapter = AdapterOfDevice(a->hDevice);
    // All handles are checked before any is erased, so one bad handle leaves the whole list in
    // place. A handle listed twice passes, and its second erase finds nothing to remove.
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        auto it = allocations_.find(a->phAllocationList[i]);
        if (it == allocations_.end() || it->second.device != a->hDevice) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        const D3DKMT_HANDLE h = a->phAllocationList[i];
        if (adapter != nullptr) {
            // Mappings of a destroyed allocation become reserved-only ranges.
            for (auto& [base, range] : adapter->va) {
                if (range.allocation == h) {
                    range.allocation = 0;
                }
            }
        }
        allocations_.erase(h);
    }
    return KMT_STATUS_SUCCESS;
}

// Hands out the allocation's own memory, so repeated locks return the same pointer and it dies
// with the allocation. The device need not be the creator, as long as DeviceReaches accepts it.
// Each lock needs its own unlock.
NTSTATUS Kernel::Lock(D3DKMT_LOCK* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = allocations_.find(a->hAllocation);
    if (it == allocations_.end() || !DeviceReaches(a->hDevice, a->hAllocation)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->pData = it->second.memory.get();
    ++it->second.locks;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::Unlock(const D3DKMT_UNLOCK* a) {
    if (a == nullptr || (a->NumAllocations != 0 && a->phAllocations == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    // An unknown handle or one that is not locked refuses the whole call before any count changes.
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        auto it = allocations_.find(a->phAllocations[i]);
        if (it == allocations_.end() || it->second.locks == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        // Indexing creates no empty entry here because the pass above found every handle under the
        // same lock.
        --allocations_[a->phAllocations[i]].locks;
    }
    return KMT_STATUS_SUCCESS;
}

// Forwards to Lock, which checks the handles and takes the mutex, so this method must not hold it.
NTSTATUS Kernel::Lock2(D3DKMT_LOCK2* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    D3DKMT_LOCK lock{a->hDevice, a->hAllocation, a->Flags, nullptr};
    const NTSTATUS status = Lock(&lock);
    // The pointer started as null and Lock sets it only on success, so a failed call gives the
    // caller null.
    a->pData = lock.pData;
    return status;
}

NTSTATUS Kernel::Unlock2(const D3DKMT_UNLOCK2* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The list is the single handle inside the caller's request, used in place; it only has to
    // live until Unlock returns.
    const D3DKMT_UNLOCK unlock{a->hDevice, 1, &a->hAllocation};
    return Unlock(&unlock);
}

// Priorities pair with handles by index, so both arrays need AllocationCount entries. As in
// DestroyAllocation, only the creating device is accepted and nothing changes unless every handle
// passes.
NTSTATUS Kernel::SetAllocationPriority(const D3DKMT_SETALLOCATIONPRIORITY* a) {
    if (a == nullptr || a->pPriorities == nullptr || a->phAllocationList == nullptr || a->AllocationCount == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        auto it = allocations_.find(a->phAllocationList[i]);
        if (it == allocations_.end() || it->second.device != a->hDevice) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->AllocationCount; ++i) {
        allocations_[a->phAllocationList[i]].priority = a->pPriorities[i];
    }
    return KMT_STATUS_SUCCESS;
}

// Copies the state out under the lock, so the caller holds a snapshot that later calls do not
// update. An unknown handle or a null output gives false and writes nothing.
bool Kernel::GetAllocation(uint32_t handle, KmtAllocation* out) {
    std::lock_guard g(lock_);
    auto it = allocations_.find(handle);
    if (it == allocations_.end() || out == nullptr) {
        return false;
    }
    *out = {};
    out->device = it->second.device;
    out->size = it->second.size;
    out->gpuVa = it->second.gpuVa;
    out->priority = it->second.priority;
    out->locks = it->second.locks;
    out->cpuAccesses = it->second.cpuAccesses;
    out->residency = it->second.residency;
    // This is the full stored size, even when the copy below is cut to the output array. A reader
    // has to limit itself to the array's own size.
    out->privateDataSize = static_cast<uint32_t>(it->second.privateData.size());
    if (!it->second.privateData.empty()) {
        std::memcpy(out->privateData, it->second.privateData.data(),
                    std::min<size_t>(sizeof(out->privateData), it->second.privateData.size()));
    }
    return true;
}

} // namespace kmt
