/*
 * Runs the GPU address space of a device whose driver places allocations itself.
 * CreateRangeManager reads the geometry from information block 2 and has to come before Finalize,
 * which sets up the first page directory, the partitions and the batch buffer and fails without a
 * range manager. AllocateVa then serves requests, while the range manager calls back through the
 * hooks here for host memory, locking and page-table blocks. Deferred frees are only counted at
 * first; FlushDeferredFrees later fetches the retired ranges from the device and gives them back
 * to the range manager. deferredLock_ guards that count and the batch, and managerLock_ is lent to
 * the range manager.
 */
#include "wddm/GpuVaManager.h"

#include "core/AllocCallbacks.h"
#include "core/GpuMemory.h"
#include "wddm/Device.h"

#include <cstring>

namespace Wddm {

namespace {

// The user pointer is cast straight back to GpuVaManager, so VaRangeManager::Create must be given
// exactly that object, as CreateRangeManager does with this.
void* HookAlloc(void* user, size_t size) {
    const auto& cb = static_cast<GpuVaManager*>(user)->GetDevice()->GetAllocCallbacks();
    return ::Platform::Allocate(cb, size, 8, ::Platform::AllocInternal);
}

void HookFree(void* user, void* memory) {
    ::Platform::Release(static_cast<GpuVaManager*>(user)->GetDevice()->GetAllocCallbacks(), memory);
}

uint64_t TableBlockAlloc(void* user, uint64_t spanAddress) {
    return static_cast<GpuVaManager*>(user)->AllocateTableBlock(spanAddress);
}

void TableBlockFree(void* user, uint64_t handle) { static_cast<GpuVaManager*>(user)->FreeTableBlock(handle); }

// Casts the lock object without a check, so info.lockObject must stay a std::recursive_mutex.
// Being recursive, it lets a thread that already holds it lock again, provided each lock is
// matched by an unlock.
int32_t LockManager(void*, VaLockArgs* args) {
    static_cast<std::recursive_mutex*>(args->lockObject)->lock();
    return 0;
}

void UnlockManager(void*, void* lockObject) { static_cast<std::recursive_mutex*>(lockObject)->unlock(); }

int32_t NeverSkip() { return 0; }
int32_t ReservedZero() { return 0; }
int32_t ReservedOne() { return 1; }

// Rounds down for values that are no power of two and gives 0 for both 0 and 1; 0x8000000 gives
// 27.
uint32_t FloorLog2(uint64_t v) {
    uint32_t r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

} // namespace

GpuVaManager::GpuVaManager(Device* device) : device_(device) {}

GpuVaManager::~GpuVaManager() = default;

// Copies the bytes instead of casting the pointer, so the offset needs no particular alignment.
uint32_t GpuVaManager::Block2Value(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, device_->Block2() + offset, sizeof(v));
    return v;
}

::Platform::Result GpuVaManager::CreateRangeManager() {
    if (manager_ != nullptr) {
        return ::Platform::Success;
    }
    const auto& props = device_->GetMemoryProperties();
    const uint64_t span = Block2Value(VaBlock2::DirectorySpan);
    uint32_t multiplier = Block2Value(VaBlock2::BlockMultiplier);
    if (multiplier == 0) {
        multiplier = 1;
    }
    // One table entry covers 4096 bytes of the span. For example, a span of 0x8000000 has 32768
    // entries; at 8 bytes each and a multiplier of 1 the block takes 262144 bytes.
    tableBlockSize_ = static_cast<uint64_t>(multiplier) * (span / 4096) * Block2Value(VaBlock2::TableEntrySize);
    spanShift_ = FloorLog2(span);
    spanCount_ = props.vaEnd >> spanShift_;
    const uint32_t freeBatch = Block2Value(VaBlock2::FreeBatchSetting);

    VaRangeManagerCreateInfo info{};
    info.size = VaCreateInfoSize;
    info.version = VaInterfaceVersion;
    info.allocate = HookAlloc;
    info.free = HookFree;
    info.allocateTableBlock = TableBlockAlloc;
    info.freeTableBlock = TableBlockFree;
    info.reserved0 = ReservedZero;
    info.reserved1 = ReservedOne;
    info.lock = LockManager;
    info.unlock = UnlockManager;
    info.reserved2 = ReservedZero;
    info.reserved3 = ReservedOne;
    info.skipPageTables = NeverSkip;
    info.start = props.vaStart;
    info.end = props.vaEnd;
    info.tableBlockSize = static_cast<uint32_t>(tableBlockSize_);
    info.coarseGranularity = Block2Value(VaBlock2::CoarseGranularity);
    info.lockObject = &managerLock_;
    // A zero setting leaves batched frees off in the range manager; any other value turns them on
    // and is also passed as the batch parameter.
    info.flags = freeBatch != 0 ? VaManagerFreeBatch : 0;
    info.batchParameter = freeBatch;
    info.nodeCount = 0;
    // The hooks are installed before Create, so they are already in place for whatever it
    // allocates.
    SetVaAllocHooks({HookAlloc, HookFree});
    manager_ = VaRangeManager::Create(this, info);
    return manager_ == nullptr ? ::Platform::ErrorInitializationFailed : ::Platform::Success;
}

::Platform::Result GpuVaManager::AllocateDirectory(bool full) {
    const auto& props = device_->GetMemoryProperties();
    const uint64_t span = Block2Value(VaBlock2::DirectorySpan);
    if (span == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    const uint64_t end = full ? props.vaEnd : device_->FirstPartitionEnd();
    ::Platform::GpuMemoryCreateInfo create{};
    // The end address is inclusive, hence the + 1. With start 0, end 0xFFFFFFF and a span of
    // 0x8000000 this gives 2 entries; without it the division would give 1.
    create.size = ((end - props.vaStart + 1) / span) * Block2Value(VaBlock2::DirectoryEntrySize);
    create.priority = 5;
    create.heapCount = 2;
    create.heaps[0] = 1;
    create.heaps[1] = 0;
    ::Platform::GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x204;
    ::Platform::GpuMemory* memory = nullptr;
    ::Platform::Result r;
    {
        std::lock_guard guard(device_->InternalMemory().Lock());
        r = device_->InternalMemory().CreateInternalGpuMemory(create, internal, &memory);
    }
    if (r == ::Platform::Success) {
        pageDirectory_.exchange(memory);
    }
    return r;
}

::Platform::Result GpuVaManager::Finalize() {
    ::Platform::Result r = AllocateDirectory(false);
    if (r == ::Platform::Success) {
        r = InitPartitions(device_->GetMemoryProperties());
    }
    if (r == ::Platform::Success) {
        batch_ = static_cast<VaFreeBatch*>(
            ::Platform::AllocateZeroed(device_->GetAllocCallbacks(), BatchBytes, 8, ::Platform::AllocInternal));
        if (batch_ == nullptr) {
            r = ::Platform::ErrorOutOfMemory;
        }
    }
    return r;
}

::Platform::Result GpuVaManager::Release() {
    const ::Platform::Result r = ReleasePartitions();
    pageDirectory_.store(nullptr);
    if (r == ::Platform::Success && (flags_ & FlagKernelNotified) != 0) {
        device_->SendPageTableNotice(1);
    }
    ::Platform::Release(device_->GetAllocCallbacks(), batch_);
    batch_ = nullptr;
    return r;
}

// Reached through TableBlockAlloc. The handle returned is the address of the memory object, and 0
// reports failure. The directory first covers just the first partition, so the first span beyond
// that partition's end makes a full one before its block is created.
uint64_t GpuVaManager::AllocateTableBlock(uint64_t spanAddress) {
    const uint32_t memFlags = device_->GetMemoryProperties().flags;
    if ((flags_ & FlagFullDirectory) == 0 && spanAddress > device_->FirstPartitionEnd()) {
        if (AllocateDirectory(true) != ::Platform::Success) {
            return 0;
        }
        // Set only after the full directory exists, so a failed attempt is tried again on the next
        // call.
        flags_ |= FlagFullDirectory;
        if ((memFlags & VaMemoryFlag::NotifyFullDirectory) != 0 &&
            device_->SendPageTableNotice(0) == ::Platform::Success) {
            // Remembers that the notice succeeded, because Release sends the closing notice only
            // in that case. A failed notice does not fail the allocation.
            flags_ |= FlagKernelNotified;
        }
    }
    ::Platform::GpuMemoryCreateInfo create{};
    create.size = tableBlockSize_;
    create.priority = 5;
    if ((memFlags & VaMemoryFlag::SystemPageTables) != 0) {
        create.heapCount = 1;
        create.heaps[0] = 2;
    } else {
        create.heapCount = 2;
        create.heaps[0] = 1;
        create.heaps[1] = 0;
    }
    ::Platform::GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x208;
    internal.gpuVirtAddr = spanAddress;
    ::Platform::GpuMemory* memory = nullptr;
    ::Platform::Result r;
    {
        std::lock_guard guard(device_->InternalMemory().Lock());
        r = device_->InternalMemory().CreateInternalGpuMemory(create, internal, &memory);
    }
    if (r != ::Platform::Success || memory == nullptr) {
        return 0;
    }
    tableBlockCount_.fetch_add(1);
    return reinterpret_cast<uint64_t>(memory);
}

void GpuVaManager::FreeTableBlock(uint64_t) { tableBlockCount_.fetch_sub(1); }

::Platform::Result GpuVaManager::AllocateIn(uint32_t partition, const GpuVaRequest& request, uint64_t* address) {
    if (manager_ == nullptr) {
        return ::Platform::ErrorOutOfGpuMemory;
    }
    VaAllocResult result{};
    // The incoming *address is part of the request and is overwritten only on success, so
    // AllocateVa can repeat the call with the same input after a failure.
    const VaAllocRequest r{request.size, request.alignment, 0, *address, 0, partitions_[partition]};
    if (manager_->Allocate(r, &result) != VaSuccess) {
        return ::Platform::ErrorOutOfGpuMemory;
    }
    *address = result.address;
    return ::Platform::Success;
}

::Platform::Result GpuVaManager::AllocateVa(const GpuVaRequest& request, uint64_t* address) {
    // Maps the VA-range kind to a partition: kind 1 uses partition 2, kind 3 uses partition 4.
    // Kinds from 4 up, or a device without PartitionByKind, use partition 0.
    static constexpr uint32_t KindPartition[4] = {0, 2, 3, 4};
    FlushDeferredFrees(false);
    const uint32_t memFlags = device_->GetMemoryProperties().flags;
    uint32_t partition =
        (memFlags & VaMemoryFlag::PartitionByKind) != 0 && request.vaRange < 4 ? KindPartition[request.vaRange] : 0;
    if (AllocateIn(partition, request, address) == ::Platform::Success) {
        return ::Platform::Success;
    }
    if (partition == 0 && (memFlags & VaMemoryFlag::Partition1Fallback) != 0) {
        partition = 1;
        if (AllocateIn(partition, request, address) == ::Platform::Success) {
            return ::Platform::Success;
        }
    }
    // Last resort: collect retired ranges even below the limit, then try once more in the
    // partition tried last, which is 1 if the fallback was taken.
    FlushDeferredFrees(true);
    return AllocateIn(partition, request, address);
}

void GpuVaManager::CountDeferredFree() {
    std::lock_guard guard(deferredLock_);
    ++deferredCount_;
}

::Platform::Result GpuVaManager::FetchAndFree(bool wait) {
    ::Platform::Result r;
    bool more = false;
    do {
        // The caller must hold deferredLock_, since the batch and the count are shared. The buffer
        // is reused in each round, so its count is cleared before the next fetch.
        batch_->SetCount(0);
        r = device_->FetchRetiredVaRanges(batch_, BatchBytes, wait, &more);
        if (r != ::Platform::Success) {
            break;
        }
        uint32_t count = batch_->Count();
        // Keeps the count within what BatchBytes can hold, so FreeBatch does not read past the
        // buffer.
        if (count > VaFreeBatch::Capacity(BatchBytes)) {
            count = VaFreeBatch::Capacity(BatchBytes);
            batch_->SetCount(count);
        }
        // Stops at 0 instead of wrapping around: with 5 counted and 8 fetched the result is 0.
        deferredCount_ = count > deferredCount_ ? 0 : deferredCount_ - count;
        if (manager_ != nullptr) {
            manager_->FreeBatch(batch_);
        }
    } while (more);
    return r;
}

::Platform::Result GpuVaManager::FlushDeferredFrees(bool force) {
    std::lock_guard guard(deferredLock_);
    // Without force nothing is fetched until more than 2728 frees are outstanding. Before Finalize
    // has made the batch there is nothing to fetch into, which counts as success.
    if (batch_ == nullptr || (deferredCount_ <= DeferredLimit && !force)) {
        return ::Platform::Success;
    }
    ::Platform::Result r = FetchAndFree(false);
    // Even a forced flush waits only if the first, non-waiting pass leaves the count above the
    // limit.
    if (deferredCount_ > DeferredLimit) {
        r = FetchAndFree(true);
    }
    return r;
}

} // namespace Wddm
