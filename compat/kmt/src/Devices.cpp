// Devices of an adapter: their execution state, queued-present limit and
// the wait for their contexts' work; destroying one takes its objects along.
#include "Kernel.h"

namespace kmt {

// The handle is written only after the adapter has been found, so a refused call leaves the struct
// as it was.
NTSTATUS Kernel::CreateDevice(D3DKMT_CREATEDEVICE* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (adapters_.count(a->hAdapter) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hDevice = NewHandle();
    devices_.emplace(a->hDevice, Device{a->hAdapter});
    return KMT_STATUS_SUCCESS;
}

// Removes everything that names the device, all under one hold of lock_, so no other caller taking
// the lock sees it half removed. Pending signals of its contexts go with them.
NTSTATUS Kernel::DestroyDevice(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    if (devices_.erase(h) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::erase_if(contexts_, [h](const auto& c) { return c.second.device == h; });
    std::erase_if(syncObjects_, [h](const auto& s) { return s.second.device == h; });
    std::erase_if(pagingQueues_, [h](const auto& p) { return p.second.device == h; });
    std::erase_if(sourceOwners_, [h](const auto& o) { return o.second.device == h; });
    std::erase_if(scanOuts_, [h](const auto& s) { return s.second.device == h; });
    for (auto it = allocations_.begin(); it != allocations_.end();) {
        if (it->second.device == h) {
            // Mappings are searched on every adapter and dropped before the allocation, because
            // the comparison reads its handle through the iterator that erase makes invalid.
            for (auto& [handle, adapter] : adapters_) {
                std::erase_if(adapter.va, [&](const auto& r) { return r.second.allocation == it->first; });
            }
            it = allocations_.erase(it);
        } else {
            ++it;
        }
    }
    // With its contexts gone, a WaitForIdle on this device has nothing left to wait for and must
    // be woken to notice.
    WakeWaiters();
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::WaitForIdle(D3DKMT_HANDLE device) {
    std::unique_lock lock(lock_);
    if (devices_.count(device) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Idle once every signal queued by the device's contexts has landed;
    // manual contexts are only waited for when a test completes them.
    changed_.wait(lock, [&] {
        for (const auto& [h, c] : contexts_) {
            if (c.device == device && !c.pending.empty()) {
                return false;
            }
        }
        return true;
    });
    // The wait releases lock_, so the device may have been destroyed meanwhile; it is looked up
    // again before use. A device that vanished gives success, and a hung one is reported only
    // after its signals have landed.
    return devices_.count(device) == 1 && devices_.at(device).hung ? KMT_STATUS_DEVICE_REMOVED : KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::GetDeviceState(D3DKMT_GETDEVICESTATE* a) {
    if (a == nullptr || (a->StateType != KMT_DEVICESTATE_EXECUTION && a->StateType != KMT_DEVICESTATE_PRESENT)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = devices_.find(a->hDevice);
    if (it == devices_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The simulated desktop is never switched.
    if (a->StateType == KMT_DEVICESTATE_PRESENT) {
        a->ExecutionState = 0;
        return KMT_STATUS_SUCCESS;
    }
    // A hang outranks a DMA fault when both are set.
    a->ExecutionState = it->second.hung       ? KMT_DEVICEEXECUTION_HUNG
                        : it->second.dmaFault ? KMT_DEVICEEXECUTION_ERROR_DMAFAULT
                                              : KMT_DEVICEEXECUTION_ACTIVE;
    return KMT_STATUS_SUCCESS;
}

// A limit of 0 is refused, as are other limit types.
NTSTATUS Kernel::SetQueuedLimit(const D3DKMT_SETQUEUEDLIMIT* a) {
    if (a == nullptr || a->Type != KMT_QUEUEDLIMIT_PRESENT || a->QueuedPresentLimit == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = devices_.find(a->hDevice);
    if (it == devices_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    it->second.queuedLimit = a->QueuedPresentLimit;
    return KMT_STATUS_SUCCESS;
}

// Returns 0 for an unknown device, a value SetQueuedLimit never stores.
uint32_t Kernel::QueuedLimit(uint32_t device) {
    std::lock_guard g(lock_);
    auto it = devices_.find(device);
    return it == devices_.end() ? 0 : it->second.queuedLimit;
}

// Marks the device so that GetDeviceState reports it hung and WaitForIdle ends with device
// removed. Pending signals are left alone and no waiter is woken.
void Kernel::InjectHang(uint32_t device) {
    std::lock_guard g(lock_);
    auto it = devices_.find(device);
    if (it != devices_.end()) {
        it->second.hung = true;
    }
}

} // namespace kmt
