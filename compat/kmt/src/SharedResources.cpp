// Resources shared by global handle, with the keyed mutex and monitored fence
// each carries, and the GPU-side waits and signals that order work around
// them.
#include "Bytes.h"
#include "Injection.h"
#include "Kernel.h"

#include <algorithm>
#include <cstring>

namespace kmt {

namespace {

// The private data of an allocation as the kernel hands it back.
const std::vector<uint8_t>* PrivateDataOf(const std::map<D3DKMT_HANDLE, std::vector<uint8_t>>& data, D3DKMT_HANDLE h) {
    // The pointer returned leads into the map, so it lasts no longer than the map does; null means
    // the handle has no entry, which differs from an entry with empty data.
    auto it = data.find(h);
    return it == data.end() ? nullptr : &it->second;
}

} // namespace

// Takes no lock itself although it adds to several of the kernel's maps, so the caller has to hold
// lock_. The allocations must already exist, because their handles are read from pAllocationInfo
// here.
void Kernel::CreateSharedResource(D3DKMT_CREATEALLOCATION& a) {
    SharedResource r;
    r.device = a.hDevice;
    r.globalShare = NewHandle();
    for (UINT i = 0; i < a.NumAllocations; ++i) {
        r.allocations.push_back(a.pAllocationInfo[i].hAllocation);
    }
    // The driver's bytes are copied, so the caller may free its buffer once the call returns.
    if (a.pPrivateDriverData != nullptr) {
        const auto* p = static_cast<const uint8_t*>(a.pPrivateDriverData);
        r.privateData.assign(p, p + a.PrivateDriverDataSize);
    }
    // The resource's keyed mutex starts released with key 0; its fence is a
    // monitored fence of the creating device.
    r.keyedMutexShare = NewHandle();
    // The state sits behind a shared pointer: every handle that OpenKeyedMutex makes refers to
    // this one object, and it outlives the share if a handle is still open.
    keyedMutexShares_.emplace(r.keyedMutexShare, std::make_shared<KeyedMutexState>());
    const D3DKMT_HANDLE fence = NewHandle();
    syncObjects_.emplace(fence, SyncObject{a.hDevice, KMT_SYNC_MONITORED_FENCE, 0, 0, std::make_shared<uint64_t>(0)});
    r.syncShare = NewHandle();
    // The share leads to the handle of the creator's fence object, not to its value, so it can be
    // opened only as long as that object is in syncObjects_.
    syncShares_.emplace(r.syncShare, fence);
    r.runtimeData.assign(KMT_SHARED_RUNTIME_DATA_SIZE, 0);
    // An opener learns the two share handles from the runtime data, at byte offsets 32 and 36; the
    // rest stays zero. OpenKeyedMutex and OpenSyncObject look these same handles up.
    PutDword(r.runtimeData.data(), 32, r.keyedMutexShare);
    PutDword(r.runtimeData.data(), 36, r.syncShare);
    a.hResource = NewHandle();
    a.hGlobalShare = r.globalShare;
    resources_.emplace(a.hResource, std::move(r));
}

// Like CreateSharedResource, this relies on the caller for lock_. A resource can be destroyed only
// by the device recorded in it, whether that device created or opened it.
NTSTATUS Kernel::DestroyResource(D3DKMT_HANDLE device, D3DKMT_HANDLE resource) {
    auto it = resources_.find(resource);
    if (it == resources_.end() || it->second.device != device) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // An opened resource only names the allocations of its creator.
    if (it->second.globalShare != 0) {
        // The creator's allocations go even if other devices have opened the resource; their
        // entries then name handles that no longer resolve.
        for (D3DKMT_HANDLE h : it->second.allocations) {
            allocations_.erase(h);
        }
        // Only the share is removed, so no new handle can be opened. Handles opened before hold
        // the state themselves and go on working.
        keyedMutexShares_.erase(it->second.keyedMutexShare);
        auto fence = syncShares_.find(it->second.syncShare);
        if (fence != syncShares_.end()) {
            // The object is erased first because its handle is read through the share's iterator,
            // which the next erase invalidates. Waiters are woken after both are gone. Fence
            // handles opened earlier have their own entries and keep the value alive.
            syncObjects_.erase(fence->second);
            syncShares_.erase(fence);
            WakeWaiters();
        }
    }
    // The list is copied because erasing the resource destroys it, and the erase has to come
    // before the release: ReleaseUnnamedSurface keeps an allocation that a resource still names,
    // and would find this one.
    const std::vector<D3DKMT_HANDLE> named = it->second.allocations;
    resources_.erase(it);
    for (D3DKMT_HANDLE h : named) {
        // Frees an allocation only if it belongs to no device, as a window's redirection surface
        // does, and no remaining resource names it. For the creator's allocations erased above it
        // finds nothing.
        ReleaseUnnamedSurface(h);
    }
    return KMT_STATUS_SUCCESS;
}

// Share 0 is refused because opened resources carry 0 and would otherwise match. The pointer leads
// into resources_, so it may be used only while lock_ is held and the entry stays.
const SharedResource* Kernel::ResourceByShare(D3DKMT_HANDLE globalShare) const {
    for (const auto& [h, r] : resources_) {
        if (globalShare != 0 && r.globalShare == globalShare) {
            return &r;
        }
    }
    return nullptr;
}

// Gives a caller the sizes and the allocation count that OpenResource then checks its buffers
// against.
NTSTATUS Kernel::QueryResourceInfo(D3DKMT_QUERYRESOURCEINFO* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const SharedResource* r = ResourceByShare(a->hGlobalShare);
    if (devices_.count(a->hDevice) == 0 || r == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    UINT total = 0;
    for (D3DKMT_HANDLE h : r->allocations) {
        auto it = allocations_.find(h);
        // An allocation that has gone counts as zero bytes here, whereas OpenResource refuses the
        // whole resource in that case.
        total += it == allocations_.end() ? 0 : static_cast<UINT>(it->second.privateData.size());
    }
    // The caller's size has to be read before it is overwritten below. A buffer that is too small
    // gets the leading bytes, and the full size is still reported.
    if (a->pPrivateRuntimeData != nullptr) {
        std::memcpy(a->pPrivateRuntimeData, r->runtimeData.data(),
                    std::min<size_t>(a->PrivateRuntimeDataSize, r->runtimeData.size()));
    }
    a->PrivateRuntimeDataSize = static_cast<UINT>(r->runtimeData.size());
    a->TotalPrivateDriverDataSize = total;
    a->ResourcePrivateDriverDataSize = static_cast<UINT>(r->privateData.size());
    a->NumAllocations = static_cast<UINT>(r->allocations.size());
    return KMT_STATUS_SUCCESS;
}

// Everything is checked before the first write, so a refused call leaves the caller's structure
// and buffers as they were.
NTSTATUS Kernel::OpenResource(D3DKMT_OPENRESOURCE* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    const SharedResource* r = ResourceByShare(a->hGlobalShare);
    // The number of allocations must match exactly, since one entry is written for each; the
    // buffers may be larger than needed.
    if (devices_.count(a->hDevice) == 0 || r == nullptr || a->NumAllocations != r->allocations.size() ||
        a->pOpenAllocationInfo == nullptr || a->PrivateRuntimeDataSize < r->runtimeData.size() ||
        a->ResourcePrivateDriverDataSize < r->privateData.size() ||
        (a->pPrivateRuntimeData == nullptr && !r->runtimeData.empty()) ||
        (a->pResourcePrivateDriverData == nullptr && !r->privateData.empty())) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::map<D3DKMT_HANDLE, std::vector<uint8_t>> data;
    size_t total = 0;
    for (D3DKMT_HANDLE h : r->allocations) {
        auto it = allocations_.find(h);
        if (it == allocations_.end()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        data.emplace(h, it->second.privateData);
        total += it->second.privateData.size();
    }
    // The total is compared before any copying, which lets the loop below write without checking
    // each piece. A null buffer is accepted only when there is nothing to put in it.
    if (total > a->TotalPrivateDriverDataBufferSize || (total != 0 && a->pTotalPrivateDriverDataBuffer == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    auto* out = static_cast<uint8_t*>(a->pTotalPrivateDriverDataBuffer);
    size_t offset = 0;
    for (UINT i = 0; i < a->NumAllocations; ++i) {
        const D3DKMT_HANDLE h = r->allocations[i];
        // Cannot be null here: the loop above entered every handle of the resource, and
        // NumAllocations equals their number.
        const std::vector<uint8_t>* d = PrivateDataOf(data, h);
        // An allocation without private data copies nothing (and may have
        // no buffer to copy into).
        if (!d->empty()) {
            std::memcpy(out + offset, d->data(), d->size());
        }
        a->pOpenAllocationInfo[i].hAllocation = h;
        // The pieces lie back to back in allocation order. With 24 and 40 bytes of private data,
        // the entries point at offsets 0 and 24, and 64 bytes are used in all.
        a->pOpenAllocationInfo[i].pPrivateDriverData = out + offset;
        a->pOpenAllocationInfo[i].PrivateDriverDataSize = static_cast<UINT>(d->size());
        offset += d->size();
    }
    if (!r->runtimeData.empty()) {
        std::memcpy(a->pPrivateRuntimeData, r->runtimeData.data(), r->runtimeData.size());
    }
    if (!r->privateData.empty()) {
        std::memcpy(a->pResourcePrivateDriverData, r->privateData.data(), r->privateData.size());
    }
    // The copy names the same allocations under the opening device, which is how DeviceReaches
    // lets that device use them. A share of 0 marks it as opened: DestroyResource then leaves the
    // creator's objects alone.
    SharedResource opened = *r;
    opened.device = a->hDevice;
    opened.globalShare = 0;
    a->hResource = NewHandle();
    resources_.emplace(a->hResource, std::move(opened));
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::OpenKeyedMutex(D3DKMT_OPENKEYEDMUTEX* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = keyedMutexShares_.find(a->hSharedHandle);
    if (it == keyedMutexShares_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hKeyedMutex = NewHandle();
    // The new handle shares the state, so an acquire or release through it is seen by every other
    // handle of the same mutex.
    keyedMutexes_.emplace(a->hKeyedMutex, it->second);
    return KMT_STATUS_SUCCESS;
}

// Blocks the calling thread until the mutex is free under the wanted key. The wait gives lock_ up
// meanwhile, so another thread can get into ReleaseKeyedMutex.
NTSTATUS Kernel::AcquireKeyedMutex(D3DKMT_ACQUIREKEYEDMUTEX* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::unique_lock lock(lock_);
    auto it = keyedMutexes_.find(a->hKeyedMutex);
    if (it == keyedMutexes_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The state is held by a pointer of its own because the handle may be destroyed while lock_ is
    // given up, after which the iterator must not be used.
    const std::shared_ptr<KeyedMutexState> state = it->second;
    const uint64_t key = a->Key;
    // Being released is not enough; the last release must have left the same key. After a release
    // with key 1, an acquire of key 0 goes on waiting until somebody releases with 0.
    auto free = [&] { return !state->held && state->key == key; };
    if (a->pTimeout == nullptr) {
        changed_.wait(lock, free);
    } else {
        // Relative time-outs are negative; an absolute one counts from now too.
        const int64_t units = *a->pTimeout < 0 ? -*a->pTimeout : *a->pTimeout;
        // The time-out counts units of 100 nanoseconds, so ten make a microsecond: -10000000
        // becomes 1000000 microseconds, one second. A time-out of 0 tests the state once and
        // returns at once if it is not free.
        if (!changed_.wait_for(lock, std::chrono::microseconds(units / 10), free)) {
            return KMT_STATUS_TIMEOUT;
        }
    }
    // The wait comes back with lock_ held and the condition true, so of several waiters for one
    // key only the first gets here; the others find it held and sleep again.
    state->held = true;
    a->FenceValue = state->fence;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::ReleaseKeyedMutex(const D3DKMT_RELEASEKEYEDMUTEX* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = keyedMutexes_.find(a->hKeyedMutex);
    // A mutex that is not held cannot be released, which keeps a stray call from changing the key
    // that waiters look for.
    if (it == keyedMutexes_.end() || !it->second->held) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    it->second->held = false;
    it->second->key = a->Key;
    it->second->fence = a->FenceValue;
    // Waiters may want different keys, and waking just one could pick a thread whose key does not
    // match while the right one sleeps on.
    changed_.notify_all();
    return KMT_STATUS_SUCCESS;
}

// Drops the handle alone. It does not release a held mutex, and the state lives on while the share
// or another handle refers to it.
NTSTATUS Kernel::DestroyKeyedMutex(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    return keyedMutexes_.erase(h) == 1 ? KMT_STATUS_SUCCESS : KMT_STATUS_INVALID_PARAMETER;
}

bool Kernel::GetKeyedMutex(uint32_t handle, KmtKeyedMutex* out) {
    std::lock_guard g(lock_);
    auto it = keyedMutexes_.find(handle);
    if (it == keyedMutexes_.end() || out == nullptr) {
        return false;
    }
    *out = {it->second->held ? 1u : 0u, it->second->key, it->second->fence};
    return true;
}

NTSTATUS Kernel::OpenSyncObject(D3DKMT_OPENSYNCHRONIZATIONOBJECT* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    // Two steps, from share to the creator's fence handle and from there to the object; a failure
    // in either ends at syncObjects_.end() and is refused.
    auto share = syncShares_.find(a->hSharedHandle);
    auto fence = share == syncShares_.end() ? syncObjects_.end() : syncObjects_.find(share->second);
    if (fence == syncObjects_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Every opened handle reads and writes the one fence value.
    SyncObject opened{fence->second.device, fence->second.type, 0, 0, fence->second.value};
    a->hSyncObject = NewHandle();
    syncObjects_.emplace(a->hSyncObject, std::move(opened));
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::WaitFromGpu2(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT2* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxGpuSyncObjects) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // The older call has one value for all objects, while WaitFromGpu takes one for each: three
    // objects and value 7 become 7, 7, 7. The count is bounded above because it sizes this vector.
    std::vector<uint64_t> values(a->ObjectCount, a->FenceValue);
    const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait = {a->hContext, a->ObjectCount, a->ObjectHandleArray,
                                                             values.data()};
    return WaitFromGpu(&wait);
}

// Spreads the single fence value over the objects as WaitFromGpu2 does, then takes the common
// signal path.
NTSTATUS Kernel::SignalFromGpu2(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT2* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxGpuSyncObjects) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::vector<uint64_t> values(a->ObjectCount, a->FenceValue);
    const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU signal = {a->hContext, a->ObjectCount, a->ObjectHandleArray,
                                                              values.data()};
    return SignalFromGpu(&signal);
}

NTSTATUS Kernel::SignalFromGpuBroadcast(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxGpuSyncObjects || a->ObjectHandleArray == nullptr ||
        a->BroadcastContextCount == 0 || a->BroadcastContextArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::vector<uint64_t> values(a->ObjectCount, a->FenceValue);
    // Contexts signal in array order and the first failure ends the loop. If the second of three
    // is refused, the first has already signalled and the third is not reached.
    for (UINT i = 0; i < a->BroadcastContextCount; ++i) {
        const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU signal = {a->BroadcastContextArray[i], a->ObjectCount,
                                                                  a->ObjectHandleArray, values.data()};
        const NTSTATUS status = SignalFromGpu(&signal);
        if (status != KMT_STATUS_SUCCESS) {
            return status;
        }
    }
    return KMT_STATUS_SUCCESS;
}

} // namespace kmt

using kmt::Kernel;

extern "C" {

NTSTATUS APIENTRY D3DKMTQueryResourceInfo(D3DKMT_QUERYRESOURCEINFO* a) {
    KMT_INJECT(D3DKMTQueryResourceInfo);
    return Kernel::Instance().QueryResourceInfo(a);
}
NTSTATUS APIENTRY D3DKMTOpenResource(D3DKMT_OPENRESOURCE* a) {
    KMT_INJECT(D3DKMTOpenResource);
    return Kernel::Instance().OpenResource(a);
}
NTSTATUS APIENTRY D3DKMTOpenKeyedMutex(D3DKMT_OPENKEYEDMUTEX* a) {
    KMT_INJECT(D3DKMTOpenKeyedMutex);
    return Kernel::Instance().OpenKeyedMutex(a);
}
NTSTATUS APIENTRY D3DKMTAcquireKeyedMutex(D3DKMT_ACQUIREKEYEDMUTEX* a) {
    KMT_INJECT(D3DKMTAcquireKeyedMutex);
    return Kernel::Instance().AcquireKeyedMutex(a);
}
NTSTATUS APIENTRY D3DKMTReleaseKeyedMutex(const D3DKMT_RELEASEKEYEDMUTEX* a) {
    KMT_INJECT(D3DKMTReleaseKeyedMutex);
    return Kernel::Instance().ReleaseKeyedMutex(a);
}
NTSTATUS APIENTRY D3DKMTDestroyKeyedMutex(const D3DKMT_DESTROYKEYEDMUTEX* a) {
    KMT_INJECT(D3DKMTDestroyKeyedMutex);
    // Null is caught here because the method takes the bare handle; the other entry points pass
    // their pointer on for the method to check.
    return a == nullptr ? KMT_STATUS_INVALID_PARAMETER : Kernel::Instance().DestroyKeyedMutex(a->hKeyedMutex);
}
NTSTATUS APIENTRY D3DKMTOpenSynchronizationObject(D3DKMT_OPENSYNCHRONIZATIONOBJECT* a) {
    KMT_INJECT(D3DKMTOpenSynchronizationObject);
    return Kernel::Instance().OpenSyncObject(a);
}
NTSTATUS APIENTRY D3DKMTWaitForSynchronizationObject2(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT2* a) {
    KMT_INJECT(D3DKMTWaitForSynchronizationObject2);
    return Kernel::Instance().WaitFromGpu2(a);
}
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObject2(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT2* a) {
    KMT_INJECT(D3DKMTSignalSynchronizationObject2);
    return Kernel::Instance().SignalFromGpu2(a);
}
NTSTATUS APIENTRY D3DKMTSignalSynchronizationObjectFromGpu2(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2* a) {
    KMT_INJECT(D3DKMTSignalSynchronizationObjectFromGpu2);
    return Kernel::Instance().SignalFromGpuBroadcast(a);
}
bool KmtGetKeyedMutex(uint32_t handle, KmtKeyedMutex* out) { return Kernel::Instance().GetKeyedMutex(handle, out); }

} // extern "C"
