/*
 * Keeps CPU-mapped GPU memories in a deque, oldest submission at the front. Acquire reissues the
 * front memory when its fence value is reached or the pool is full, and otherwise creates another;
 * either way the memory goes to the back under the fence's next value. Release undoes the newest
 * Acquire, and Drain empties the pool. SetFence has to come before Acquire, which fails without a
 * fence.
 */
#include "wddm/EndRecordPool.h"

#include "core/GpuMemory.h"
#include "wddm/DeviceStateWait.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/MemoryFence.h"
#include "wddm/VaRangeManager.h"

#include <windows.h>

#include <mutex>
#include <new>

namespace Wddm {

::Platform::Result EndRecordPool::Create(Entry* entry) {
    ::Platform::GpuMemoryCreateInfo create{};
    create.size = MemorySize;
    create.alignment = 4096;
    create.priority = 3;
    create.heapCount = 1;
    create.heaps[0] = ::Platform::GpuHeapSysCache;
    ::Platform::GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x240;
    ::Platform::GpuMemory* memory = nullptr;
    ::Platform::Result r = ::Platform::Success;
    {
        // The lock covers only the allocation and is dropped before Map; the failure path below
        // takes it again to free.
        std::lock_guard guard(device_->InternalMemory().Lock());
        r = device_->InternalMemory().CreateInternalGpuMemory(create, internal, &memory);
    }
    if (r != ::Platform::Success || memory == nullptr) {
        // Success without a memory still becomes an error, so no entry ever holds a null memory.
        return r != ::Platform::Success ? r : ::Platform::ErrorMemoryNotBound;
    }
    void* cpu = nullptr;
    r = memory->Map(&cpu);
    if (r == ::Platform::Success && cpu == nullptr) {
        // Map succeeded here, so the mapping is undone before the memory is freed below.
        memory->Unmap();
        r = ::Platform::ErrorMemoryNotCpuVisible;
    }
    if (r != ::Platform::Success) {
        std::lock_guard guard(device_->InternalMemory().Lock());
        device_->InternalMemory().FreeDedicated(memory);
        return r;
    }
    *entry = {memory, static_cast<uint8_t*>(cpu), 0};
    // FreeBatch reads this count even if nobody adds a range, so new memory must start with an
    // empty batch.
    reinterpret_cast<VaFreeBatch*>(entry->cpu)->SetCount(0);
    return ::Platform::Success;
}

void EndRecordPool::Destroy(const Entry& entry) {
    if (entry.memory->Unmap() != ::Platform::Success) {
        return;
    }
    std::lock_guard guard(device_->InternalMemory().Lock());
    device_->InternalMemory().FreeDedicated(entry.memory);
}

::Platform::Result EndRecordPool::WaitFor(uint64_t value) const {
    return SpinWhileDeviceRuns(*device_, [&] { return fence_->IsReached(value); });
}

::Platform::Result EndRecordPool::FreeBatch(const Entry& entry) {
    auto* batch = reinterpret_cast<VaFreeBatch*>(entry.cpu);
    // An empty batch frees nothing; a manager that takes no batches (its
    // free-batch setting off) must not fail every submission for it.
    if (batch->Count() == 0) {
        return ::Platform::Success;
    }
    VaRangeManager* manager = device_->VaManager()->Manager();
    // A corrupt count would make the manager read past the memory.
    const bool sane = batch->Count() <= VaFreeBatch::Capacity(MemorySize);
    // The manager sees the batch only when its count fits in the 0x4000 bytes; a missing manager
    // counts as a failure.
    const bool freed = sane && manager != nullptr && manager->FreeBatch(batch) == VaSuccess;
    // Cleared on failure too, so the reissued memory starts empty and the same ranges are not
    // handed over twice.
    batch->SetCount(0);
    return freed ? ::Platform::Success : ::Platform::ErrorUnknown;
}

EndRecordPool::EndRecordPool(DeviceWddm1* device) : device_(device), entries_(&device->GetAllocCallbacks()) {}

::Platform::Result EndRecordPool::Acquire(::Platform::GpuMemory** memory) {
    if (fence_ == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    // With a last timestamp of 41 the memory is stamped 42, the value of the submission about to
    // be made.
    const uint64_t next = fence_->LastTimestamp() + 1;
    ::Platform::Result r = ::Platform::Success;
    // With 127 entries and the front not reached, a 128th is created; with 128, the call waits for
    // the front one instead.
    if (!entries_.IsEmpty() && (fence_->IsReached(entries_.Front().fenceValue) || entries_.Count() >= MaxOutstanding)) {
        r = WaitFor(entries_.Front().fenceValue);
        if (r != ::Platform::Success) {
            // The front entry has not been popped yet, so after a failed wait it stays in the pool
            // for a later Acquire or Drain.
            return r;
        }
        Entry entry = entries_.PopFront();
        // A failure here does not stop the reissue: r is returned at the end, with the memory set
        // and its entry at the back.
        r = FreeBatch(entry);
        entry.fenceValue = next;
        if (entries_.PushBack(entry) != ::Platform::Success) {
            // The popped entry is in no list now, so it is destroyed here or its memory would be
            // lost.
            Destroy(entry);
            return ::Platform::ErrorOutOfMemory;
        }
    } else {
        Entry entry{};
        r = Create(&entry);
        if (r != ::Platform::Success) {
            return r;
        }
        entry.fenceValue = next;
        if (entries_.PushBack(entry) != ::Platform::Success) {
            Destroy(entry);
            return ::Platform::ErrorOutOfMemory;
        }
    }
    *memory = entries_.Back().memory;
    return r;
}

void EndRecordPool::Release() {
    if (entries_.IsEmpty()) {
        return;
    }
    Entry entry = entries_.PopBack();
    // Nothing will ever pass its value: it is free for the next batch at once.
    entry.fenceValue = 0;
    // The front is where Acquire looks first, and value 0 there keeps the deque ordered from
    // lowest to highest.
    if (entries_.PushFront(entry) != ::Platform::Success) {
        Destroy(entry);
    }
}

::Platform::Result EndRecordPool::Drain() {
    ::Platform::Result result = ::Platform::Success;
    while (!entries_.IsEmpty()) {
        const Entry entry = entries_.PopFront();
        const ::Platform::Result waited = fence_ != nullptr ? WaitFor(entry.fenceValue) : ::Platform::Success;
        // After a failed wait the GPU may still use the ranges, so they are not handed back.
        if (waited == ::Platform::Success) {
            FreeBatch(entry);
        }
        // The first failed wait is the one reported, while the loop still goes on to empty the
        // pool.
        result = result == ::Platform::Success ? waited : result;
        Destroy(entry);
    }
    return result;
}

} // namespace Wddm
