// Synchronisation objects (mutexes, semaphores, fences, monitored fences):
// CPU waits and signals, GPU waits and signals ordered on a context, and the
// landing of a signal with the waits it releases.
#include "Kernel.h"

#include <cstring>

namespace kmt {

namespace {

// Keeps a table of sync objects and decides when waits on them are over. Reached is the one test
// behind both kinds of CPU wait: threads sleeping on changed_ and entries in asyncWaits_ that set
// an event. ApplySignal changes counts and fence values, then releases async waits and notifies
// sleepers. A CPU signal goes there directly, while a GPU signal is logged on its context and
// handed to QueueSignal. The public calls take lock_; Reached, ApplySignal, WakeWaiters and
// ReleaseAsyncWaits take no lock and rely on their callers holding it.
constexpr uint32_t kMaxWaitObjects = 32;

} // namespace

NTSTATUS Kernel::CreateSyncObject(D3DKMT_CREATESYNCHRONIZATIONOBJECT2* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (devices_.count(a->hDevice) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (a->Type != KMT_SYNC_MUTEX && a->Type != KMT_SYNC_SEMAPHORE && a->Type != KMT_SYNC_FENCE &&
        a->Type != KMT_SYNC_MONITORED_FENCE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Only semaphores have their counts checked here; an initial count equal to the maximum is
    // accepted.
    if (a->Type == KMT_SYNC_SEMAPHORE && a->InitialCount > a->MaxCount) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    a->hSyncObject = NewHandle();
    // The value lives in its own heap cell, so the address handed out below does not depend on
    // where the map keeps the entry.
    auto& so = syncObjects_
                   .emplace(a->hSyncObject, SyncObject{a->hDevice, a->Type, a->InitialCount, a->MaxCount,
                                                       std::make_unique<uint64_t>(a->InitialFenceValue)})
                   .first->second;
    a->FenceValueCPUVirtualAddress = so.value.get();
    a->FenceValueGPUVirtualAddress = 0;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::DestroySyncObject(D3DKMT_HANDLE h) {
    std::lock_guard g(lock_);
    if (syncObjects_.erase(h) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Reached counts a missing object as reached, so waiters must be made to look again after the
    // erase; otherwise a thread blocked on this handle could sleep on.
    WakeWaiters();
    return KMT_STATUS_SUCCESS;
}

// Fences pass at or above the wanted value: at 5, waits for 4 and 5 pass and a wait for 6 holds.
// Semaphores and mutexes ignore the value and need a count above zero. Testing does not take the
// count.
bool Kernel::Reached(D3DKMT_HANDLE object, uint64_t value) const {
    auto it = syncObjects_.find(object);
    if (it == syncObjects_.end()) {
        return true; // a destroyed object no longer holds anyone back
    }
    if (it->second.type == KMT_SYNC_SEMAPHORE || it->second.type == KMT_SYNC_MUTEX) {
        return it->second.count > 0;
    }
    return *it->second.value >= value;
}

// Memory writes land before the events are set, so a thread woken by an event finds them done.
// Waiters are looked at once, after the whole object list is applied, so they see all of the
// signal's changes together.
void Kernel::ApplySignal(const Signal& s) {
    for (const LegacyFenceWrite& w : s.writes) {
        auto it = allocations_.find(w.allocation);
        // An allocation destroyed before its work completed takes no write.
        if (it != allocations_.end() && w.offset + 8 <= it->second.size) {
            std::memcpy(it->second.memory.get() + w.offset, &w.value, sizeof w.value);
        }
    }
    for (HANDLE event : s.events) {
        SetEvent(event);
    }
    for (size_t i = 0; i < s.objects.size(); ++i) {
        auto it = syncObjects_.find(s.objects[i]);
        // The object may have been destroyed between queueing and landing; the rest of the list
        // still applies.
        if (it == syncObjects_.end()) {
            continue;
        }
        SyncObject& so = it->second;
        // A semaphore already at its maximum stays there, and a mutex goes to 1 however often it
        // is signalled. A monitored fence only moves forward: at 7, a signal of 5 leaves 7, while
        // a KMT_SYNC_FENCE object takes the 5.
        if (so.type == KMT_SYNC_SEMAPHORE || so.type == KMT_SYNC_MUTEX) {
            if (so.count < so.maxCount || so.type == KMT_SYNC_MUTEX) {
                so.count = so.type == KMT_SYNC_MUTEX ? 1 : so.count + 1;
            }
        } else if (s.values[i] > *so.value || so.type == KMT_SYNC_FENCE) {
            *so.value = s.values[i];
        }
    }
    ReleaseAsyncWaits();
    changed_.notify_all();
}

void Kernel::WakeWaiters() {
    ReleaseAsyncWaits();
    changed_.notify_all();
}

// A wait needs all of its objects reached at the same check. Setting the event and dropping the
// entry happen in one step, so each registered wait fires once.
void Kernel::ReleaseAsyncWaits() {
    std::erase_if(asyncWaits_, [this](const AsyncWait& w) {
        for (size_t i = 0; i < w.objects.size(); ++i) {
            if (!Reached(w.objects[i], w.values[i])) {
                return false;
            }
        }
        SetEvent(w.event);
        return true;
    });
}

NTSTATUS Kernel::WaitFromCpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr ||
        a->FenceValueArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::unique_lock lock(lock_);
    AsyncWait w;
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        auto it = syncObjects_.find(a->ObjectHandleArray[i]);
        if (it == syncObjects_.end() || it->second.type != KMT_SYNC_MONITORED_FENCE) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        w.objects.push_back(a->ObjectHandleArray[i]);
        w.values.push_back(a->FenceValueArray[i]);
    }
    // With an event the call returns at once. Checking right after registering covers a wait that
    // is already satisfied, which might otherwise see no later signal to release it.
    if (a->hAsyncEvent != nullptr) {
        w.event = a->hAsyncEvent;
        asyncWaits_.push_back(std::move(w));
        ReleaseAsyncWaits();
        return KMT_STATUS_SUCCESS;
    }
    // The wait gives up lock_ while asleep, which lets signalling calls in, and tests every object
    // again on waking. It has no timeout; destroying an object also satisfies its part.
    changed_.wait(lock, [&] {
        for (size_t i = 0; i < w.objects.size(); ++i) {
            if (!Reached(w.objects[i], w.values[i])) {
                return false;
            }
        }
        return true;
    });
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SignalFromCpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMCPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr ||
        a->FenceValueArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Handles are all looked up before anything is applied, so one unknown handle leaves every
    // object unchanged.
    std::lock_guard g(lock_);
    Signal s;
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        if (syncObjects_.count(a->ObjectHandleArray[i]) == 0) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        s.objects.push_back(a->ObjectHandleArray[i]);
        s.values.push_back(a->FenceValueArray[i]);
    }
    ApplySignal(s);
    return KMT_STATUS_SUCCESS;
}

// The calling thread does not block here; the wait is recorded on the context through LogGpuSync,
// with 0 as the entry's first field where SignalFromGpu uses 1.
NTSTATUS Kernel::WaitFromGpu(const D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    if (contexts_.count(a->hContext) == 0) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        auto it = syncObjects_.find(a->ObjectHandleArray[i]);
        if (it == syncObjects_.end()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        // The GPU takes a semaphore's count when it passes the wait.
        if ((it->second.type == KMT_SYNC_SEMAPHORE) && it->second.count > 0) {
            --it->second.count;
        }
    }
    Context& c = contexts_.at(a->hContext);
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        LogGpuSync(c, {0, a->ObjectHandleArray[i],
                       a->MonitoredFenceValueArray != nullptr ? a->MonitoredFenceValueArray[i] : 0});
    }
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SignalFromGpu(const D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU* a) {
    if (a == nullptr || a->ObjectCount == 0 || a->ObjectCount > kMaxWaitObjects || a->ObjectHandleArray == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto c = contexts_.find(a->hContext);
    if (c == contexts_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    Signal s;
    for (UINT i = 0; i < a->ObjectCount; ++i) {
        auto it = syncObjects_.find(a->ObjectHandleArray[i]);
        if (it == syncObjects_.end()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        // Semaphores and mutexes take no value, so the value array may be null for them; a 0 is
        // stored to keep objects and values index for index.
        const bool needsValue = it->second.type == KMT_SYNC_MONITORED_FENCE || it->second.type == KMT_SYNC_FENCE;
        if (needsValue && a->MonitoredFenceValueArray == nullptr) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        s.objects.push_back(a->ObjectHandleArray[i]);
        s.values.push_back(needsValue ? a->MonitoredFenceValueArray[i] : 0);
    }
    // Logging waits until the whole list has passed its checks, and must come before the move
    // below empties s.
    for (size_t i = 0; i < s.objects.size(); ++i) {
        LogGpuSync(c->second, {1, s.objects[i], s.values[i]});
    }
    QueueSignal(c->second, std::move(s));
    return KMT_STATUS_SUCCESS;
}

} // namespace kmt
