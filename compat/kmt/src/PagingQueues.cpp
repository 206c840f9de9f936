// Paging queues of a device, each with the monitored fence its paging work
// signals; residency requests complete at once.
#include "Kernel.h"

namespace kmt {

// The fence is created before the queue because the queue stores its handle. Both belong to the
// same device.
NTSTATUS Kernel::CreatePagingQueue(D3DKMT_CREATEPAGINGQUEUE* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const D3DKMT_HANDLE fence = NewHandle();
    auto& so =
        syncObjects_
            .emplace(fence, SyncObject{a->hDevice, KMT_SYNC_MONITORED_FENCE, 0, 0, std::make_unique<uint64_t>(0)})
            .first->second;
    a->hPagingQueue = NewHandle();
    pagingQueues_.emplace(a->hPagingQueue, PagingQueue{a->hDevice, fence});
    a->hSyncObject = fence;
    // The counter is a separate heap object, so this address holds until the fence is erased.
    a->FenceValueCPUVirtualAddress = so.value.get();
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroyPagingQueue(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    auto it = pagingQueues_.find(h);
    if (it == pagingQueues_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The fence handle is read from the queue entry, so the fence has to go before the entry does.
    syncObjects_.erase(it->second.syncObject);
    pagingQueues_.erase(it);
    WakeWaiters();
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::MakeResident(D3DKMT_MAKERESIDENT* a) {
    if (a == nullptr || (a->NumAllocations != 0 && a->AllocationList == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto pq = pagingQueues_.find(a->hPagingQueue);
    if (pq == pagingQueues_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Every handle is checked before any count changes, so a bad one leaves all residency counts
    // as they were.
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        if (allocations_.count(a->AllocationList[i]) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        // Residency is a count: a handle listed twice gains two and needs two evictions.
        ++allocations_[a->AllocationList[i]].residency;
    }
    // The fence reaches the returned value before the call returns, so a wait on that value is
    // already satisfied despite the pending status. An empty list advances it too.
    a->PagingFenceValue = ++pq->second.lastFence;
    *syncObjects_.at(pq->second.syncObject).value = a->PagingFenceValue;
    return KMT_STATUS_PENDING;
}

// Uses no paging queue and signals no fence; like MakeResident, it checks the whole list first.
NTSTATUS Kernel::Evict(const D3DKMT_EVICT* a) {
    if (a == nullptr || (a->NumAllocations != 0 && a->AllocationList == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        if (allocations_.count(a->AllocationList[i]) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    // An evict without a residency left is the kernel's no-op.
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        uint32_t& residency = allocations_[a->AllocationList[i]].residency;
        // The count is unsigned, so taking one from 0 would wrap to 0xFFFFFFFF.
        residency -= residency != 0 ? 1 : 0;
    }
    return KMT_STATUS_SUCCESS;
}

} // namespace kmt
