/*
 * Carries out residency, virtual address reservation and start-up and teardown for a device whose
 * kernel side runs paging work asynchronously. Finalize creates the paging queue, whose fence
 * value is read through a mapped address, and the later residency and mapping calls depend on it.
 * A kernel call that is still pending yields a fence value, which goes through RecordPagingFence
 * and is then waited for on the CPU or queued as a wait on a GPU context. residencyLock_ guards
 * the last recorded fence, while pendingLock_ guards the one that QueryGpuMemoryKernelAddresses
 * must wait for first. Cleanup undoes Finalize and copes with a Finalize that stopped halfway.
 */
#include "wddm/DeviceWddm2.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "core/Platform.h"
#include "d3dkmthk.h"
#include "wddm/GpuMemory.h"
#include "wddm/GpuMemoryWddm2.h"
#include "wddm/QueueWddm2.h"
#include "wddm/SvmRange.h"
#include "wddm/TimerQueue.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Wddm {

using ::Platform::GpuMemoryRef;
using PlatformQueue = ::Platform::Queue;
using ::Platform::Result;

namespace {

// This bit is tested against KindFlags, while the next two are tested against PropertyFlags. Both
// are plain integers, so the compiler does not notice a mix-up.
constexpr uint32_t kDescCpuSharedAddress = 1u << 4;
constexpr uint32_t kInternalSharedResident = 1u << 20;
constexpr uint32_t kInternalKernelAddresses = 1u << 27;
constexpr uint32_t kStackAllocations = 256;
// The core's device flag that keeps the device without a range of CPU-shared
// addresses.
constexpr uint32_t kDeviceNoSvmRange = 0x1000;

Result Map(NTSTATUS status) { return ::Platform::MapKernelStatus(static_cast<uint32_t>(status)); }

// A memory without the CPU-shared bit takes part. One with that bit takes part only if its
// properties also carry bit 20. MakeResident and Evict both select through this test, so they
// agree on which memories they skip.
bool TakesPartInResidency(const ::Platform::GpuMemory* memory) {
    return (memory->KindFlags() & kDescCpuSharedAddress) == 0 ||
           (memory->PropertyFlags() & kInternalSharedResident) != 0;
}

// The kernel allocations of the memories that take part, on the stack up to
// 256 handles and on the heap beyond.
class HandleList {
public:
    // False when the heap array cannot be had.
    template <typename Memory> bool Fill(uint32_t count, Memory memoryAt) {
        // The first pass only counts, so that the heap array is reserved once at its final size.
        // The push_back calls of the second pass then never reallocate and cannot throw outside
        // the try block. The allocation counts must not change between the two passes.
        uint32_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const auto* m = static_cast<const GpuMemory*>(memoryAt(i));
            if (TakesPartInResidency(m)) {
                total += m->AllocationCount();
            }
        }
        // Exactly 256 handles still fit on the stack; 257 move the whole list to the heap, and the
        // stack array then stays unused.
        if (total > kStackAllocations) {
            try {
                heap_.reserve(total);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            const auto* m = static_cast<const GpuMemory*>(memoryAt(i));
            if (!TakesPartInResidency(m)) {
                continue;
            }
            for (uint32_t a = 0; a < m->AllocationCount(); ++a) {
                Push(m->Allocation(a));
            }
        }
        return true;
    }
    // The pointer refers into this object or its vector, so the list must outlive the kernel call
    // that reads it.
    const D3DKMT_HANDLE* Data() const { return heap_.empty() ? stack_ : heap_.data(); }
    uint32_t Count() const { return count_; }
    bool OnHeap() const { return !heap_.empty(); }

private:
    void Push(D3DKMT_HANDLE h) {
        // Capacity is tested rather than emptiness, because the vector is still empty at the first
        // push after reserve. With 300 handles the capacity is at least 300 from the start, so
        // every handle lands on the heap and none on the stack.
        if (heap_.capacity() > 0) {
            heap_.push_back(h);
        } else {
            stack_[count_] = h;
        }
        ++count_;
    }
    D3DKMT_HANDLE stack_[kStackAllocations] = {};
    std::vector<D3DKMT_HANDLE> heap_;
    // Counts handles in either storage. Fill does not reset it, so a list is filled once and then
    // discarded.
    uint32_t count_ = 0;
};

} // namespace

DeviceWddm2::DeviceWddm2(Platform* platform, Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex,
                         uint32_t screenCount, const uint8_t* block1, const uint8_t* block2, uint64_t placementOffset)
    : Device(platform, adapter, deviceIndex, gpuIndex, screenCount, block1, block2, placementOffset) {}

DeviceWddm2::~DeviceWddm2() = default;

// The value is read afresh through the volatile pointer at each call, since the kernel advances it
// while paging work completes. Zero without a paging queue means that only a wait for value 0
// counts as already reached.
uint64_t DeviceWddm2::PagingFenceValue() const { return pagingFenceAddress_ == nullptr ? 0 : *pagingFenceAddress_; }

Result DeviceWddm2::Finalize(const ::Platform::DeviceFinalizeInfo& info) {
    D3DKMT_CREATEPAGINGQUEUE paging = {};
    paging.hDevice = KernelDeviceHandle();
    paging.Priority = 0;
    Result result = Map(Thunks().Call(Thunk::CreatePagingQueue, &paging));
    if (result != ::Platform::Success) {
        return result;
    }
    // The handles are stored as soon as they exist, so that Cleanup can destroy the paging queue
    // even if a later step of Finalize fails.
    hPagingQueue_ = paging.hPagingQueue;
    hPagingSync_ = paging.hSyncObject;
    pagingFenceAddress_ = static_cast<const volatile uint64_t*>(paging.FenceValueCPUVirtualAddress);

    uint32_t contextRecord[16] = {64, 0x2000};
    D3DKMT_CREATECONTEXTVIRTUAL context = {};
    context.hDevice = KernelDeviceHandle();
    context.NodeOrdinal = 0;
    // One bit selects the GPU: index 0 gives mask 1, index 2 gives mask 4.
    context.EngineAffinity = 1u << GpuIndex();
    context.pPrivateDriverData = contextRecord;
    context.PrivateDriverDataSize = sizeof contextRecord;
    result = Map(Thunks().Call(Thunk::CreateContextVirtual, &context));
    if (result != ::Platform::Success) {
        return result;
    }
    hDeviceContext_ = context.hContext;

    const ::Platform::MemoryProperties& m = GetMemoryProperties();
    // Only the first GPU makes this reservation, and the count test protects the access to element
    // 0. A failure does not stop Finalize; the status is kept so that Cleanup frees the range only
    // if it was really reserved.
    if (GpuIndex() == 0 && (DeviceFlags() & 0x800u) != 0 && m.reservedRangeCount > 0) {
        D3DKMT_RESERVEGPUVIRTUALADDRESS reserve = {};
        reserve.hAdapter = AdapterHandle();
        reserve.BaseAddress = m.reservedRanges[0].base;
        reserve.Size = m.reservedRanges[0].size;
        fixedVaStatus_ = Map(Thunks().Call(Thunk::ReserveGpuVirtualAddress, &reserve));
    }
    result = Device::Finalize(info);
    if (result != ::Platform::Success || (GetPlatform()->GetFlags() & ::Platform::Platform::FlagSvmSupport) == 0 ||
        (DeviceFlags() & kDeviceNoSvmRange) != 0) {
        return result;
    }
    // If Init fails, the object stays in svmRange_ and Cleanup deletes it, giving back its address
    // range only if it holds one.
    svmRange_ = ::Platform::New<SvmRange>(GetAllocCallbacks(), ::Platform::AllocInternal, this);
    return svmRange_ == nullptr ? ::Platform::ErrorOutOfMemory : svmRange_->Init();
}

Result DeviceWddm2::Cleanup() {
    Result result = ::Platform::Success;
    if (hDeviceContext_ != 0) {
        D3DKMT_DESTROYCONTEXT destroy = {hDeviceContext_};
        result = Map(Thunks().Call(Thunk::DestroyContext, &destroy));
        // The handle is cleared whatever the kernel answered, so a second Cleanup does not destroy
        // the context again.
        hDeviceContext_ = 0;
    }
    if (fixedVaStatus_ == ::Platform::Success) {
        const ::Platform::VaRangeRecord& r = GetMemoryProperties().reservedRanges[0];
        result = FreeGpuVa(r.base, r.size);
        // Back to the initial state, so that a repeated Cleanup does not free the same range
        // twice.
        fixedVaStatus_ = ::Platform::ErrorUnavailable;
    }
    if (hPagingQueue_ != 0) {
        D3DKMT_DESTROYPAGINGQUEUE destroy = {hPagingQueue_};
        result = Map(Thunks().Call(Thunk::DestroyPagingQueue, &destroy));
        hPagingQueue_ = 0;
        hPagingSync_ = 0;
        // The mapped fence value belongs to the paging queue and must not be read once that is
        // destroyed. PagingFenceValue answers 0 from here on.
        pagingFenceAddress_ = nullptr;
    }
    if (result == ::Platform::Success) {
        // The address range is freed while the object still exists, because base and size are read
        // from it. The object itself is deleted further down.
        if (svmRange_ != nullptr && svmRange_->HoldsReservation()) {
            result = FreeGpuVa(svmRange_->Base(), svmRange_->Size());
        }
        if (result == ::Platform::Success) {
            result = Device::Cleanup();
        }
    }
    // The range goes whatever the kernel answered; only the result tells.
    if (svmRange_ != nullptr) {
        ::Platform::Delete(GetAllocCallbacks(), svmRange_);
        svmRange_ = nullptr;
    }
    return result;
}

Result DeviceWddm2::WaitPagingFenceCpu(uint64_t value) {
    // The mapped value spares a kernel call when the work is already done. If the fence stands at
    // 7, waiting for 5 or 7 returns at once and waiting for 8 enters the kernel.
    if (PagingFenceValue() >= value) {
        return ::Platform::Success;
    }
    const D3DKMT_HANDLE object = hPagingSync_;
    // The last member is the event to signal; with a null event the call blocks the calling thread
    // until the fence reaches the value.
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait = {KernelDeviceHandle(), 1, &object, &value, nullptr};
    return Map(Thunks().Call(Thunk::WaitForSynchronizationObjectFromCpu, &wait));
}

// Puts the wait into the queue's kernel context, so later work of that context is held back while
// the CPU goes on. Success therefore does not mean that the paging work is finished. A null queue
// or one of another class is refused, but only if the fence has not been reached yet.
Result DeviceWddm2::WaitPagingFenceOnQueue(PlatformQueue* queue, uint64_t value) {
    if (PagingFenceValue() >= value) {
        return ::Platform::Success;
    }
    auto* osQueue = dynamic_cast<Queue*>(queue);
    if (osQueue == nullptr) {
        return ::Platform::ErrorInvalidValue;
    }
    const D3DKMT_HANDLE object = hPagingSync_;
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait = {osQueue->ContextHandle(), 1, &object, &value};
    return Map(Thunks().Call(Thunk::WaitForSynchronizationObjectFromGpu, &wait));
}

Result DeviceWddm2::RecordPagingFence(uint64_t value) {
    // Callers hold residencyLock_.
    if (value == 0 || value >= lastPagingFence_) {
        lastPagingFence_ = value;
        return ::Platform::NotReady;
    }
    // An older fence than one already handed on: the order of the waits the
    // caller would make is no longer safe, so wait for it now.
    const Result result = WaitPagingFenceCpu(value);
    lastPagingFence_ = value;
    return result;
}

Result DeviceWddm2::MakeResident(uint32_t count, const GpuMemoryRef* references, uint32_t residencyFlags,
                                 uint64_t* pagingFence) {
    HandleList handles;
    if (!handles.Fill(count, [references](uint32_t i) { return ::Platform::GpuMemory::Of(references[i].memory); })) {
        return ::Platform::ErrorOutOfMemory;
    }
    lastResidentOnHeap_ = handles.OnHeap();
    Result result = ::Platform::Success;
    uint64_t fence = 0;
    // An empty list, or one whose memories all stay out of residency, never reaches the kernel and
    // counts as success.
    if (handles.Count() > 0) {
        // The lock spans both the kernel call and the recording, so two threads cannot record
        // their fences in a different order from the one in which the kernel gave them out.
        std::lock_guard guard(residencyLock_);
        D3DKMT_MAKERESIDENT resident = {hPagingQueue_, handles.Count(), handles.Data(), 0};
        (void)residencyFlags;
        result = Map(Thunks().Call(Thunk::MakeResident, &resident));
        if (result == ::Platform::NotReady) {
            fence = resident.PagingFenceValue;
            result = RecordPagingFence(fence);
        }
    }
    if (result == ::Platform::NotReady) {
        if (pagingFence != nullptr) {
            *pagingFence = std::max(*pagingFence, fence);
            return ::Platform::NotReady;
        }
        // The lock has been released by now, so other threads can request residency during this
        // wait.
        return WaitPagingFenceCpu(fence);
    }
    // Zero tells the caller that this request left nothing to wait for, either because it finished
    // at once or because RecordPagingFence already waited.
    if (result == ::Platform::Success && pagingFence != nullptr) {
        *pagingFence = 0;
    }
    return result;
}

// Takes handles through the same filter as MakeResident. No paging fence is involved, so neither
// the lock nor a wait is needed.
Result DeviceWddm2::Evict(uint32_t count, ::Platform::IGpuMemory* const* memories) {
    HandleList handles;
    if (!handles.Fill(count, [memories](uint32_t i) { return ::Platform::GpuMemory::Of(memories[i]); })) {
        return ::Platform::ErrorOutOfMemory;
    }
    if (handles.Count() == 0) {
        return ::Platform::Success;
    }
    D3DKMT_EVICT evict = {KernelDeviceHandle(), handles.Count(), handles.Data()};
    return Map(Thunks().Call(Thunk::Evict, &evict));
}

Result DeviceWddm2::AddGpuMemoryReferences(uint32_t count, const GpuMemoryRef* references,
                                           ::Platform::IQueue* interfaceQueue, uint32_t residencyFlags) {
    PlatformQueue* queue = ::Platform::Queue::Of(interfaceQueue);
    if (count != 0 && references == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ::Platform::GpuMemory* memory = ::Platform::GpuMemory::Of(references[i].memory);
        // Peer memories need their source handled first. With a queue, the queue's link does it;
        // without one, the device that owns the source makes it resident and waits on the CPU,
        // because no out fence is passed. Afterwards the whole list, peers included, goes through
        // MakeResident on this device.
        if ((memory->KindFlags() & ::Platform::GpuMemory::KindPeer) == 0) {
            continue;
        }
        Result result;
        if (queue != nullptr) {
            auto* link = dynamic_cast<OsQueueLink*>(queue);
            result =
                link != nullptr ? link->MakeResidentOnQueue(memory, residencyFlags) : ::Platform::ErrorInvalidValue;
        } else {
            ::Platform::GpuMemory* source = memory->Source();
            auto* owner = source != nullptr ? dynamic_cast<DeviceWddm2*>(source->GetDevice()) : nullptr;
            const GpuMemoryRef ref = {references[i].flags, source};
            result = owner != nullptr ? owner->MakeResident(1, &ref, residencyFlags, nullptr)
                                      : ::Platform::ErrorInvalidValue;
        }
        if (result != ::Platform::Success) {
            return result;
        }
    }
    uint64_t fence = 0;
    Result result = MakeResident(count, references, residencyFlags, &fence);
    if (result == ::Platform::NotReady) {
        result = queue != nullptr ? WaitPagingFenceOnQueue(queue, fence) : WaitPagingFenceCpu(fence);
    }
    // A wait queued on the GPU says nothing to the CPU, so the fence is kept for
    // QueryGpuMemoryKernelAddresses to wait for. The flag of the first memory decides for the
    // whole list, and a fence of 0 means that nothing was pending.
    if (result == ::Platform::Success && count > 0 &&
        (::Platform::GpuMemory::Of(references[0].memory)->PropertyFlags() & kInternalKernelAddresses) != 0 &&
        fence != 0) {
        std::lock_guard guard(pendingLock_);
        pendingPagingFence_ = fence;
    }
    return result;
}

Result DeviceWddm2::RemoveGpuMemoryReferences(uint32_t count, ::Platform::IGpuMemory* const* memories,
                                              ::Platform::IQueue* interfaceQueue) {
    PlatformQueue* queue = ::Platform::Queue::Of(interfaceQueue);
    if (count != 0 && memories == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ::Platform::GpuMemory* memory = ::Platform::GpuMemory::Of(memories[i]);
        if ((memory->KindFlags() & ::Platform::GpuMemory::KindPeer) == 0) {
            continue;
        }
        ::Platform::GpuMemory* source = memory->Source();
        ::Platform::IGpuMemory* const sources[] = {source};
        // The owning device drops the source through this same method, so a source that is itself
        // a peer is followed further. Sources are evicted before the memories of this list.
        auto* owner = source != nullptr ? dynamic_cast<DeviceWddm2*>(source->GetDevice()) : nullptr;
        const Result result =
            owner != nullptr ? owner->RemoveGpuMemoryReferences(1, sources, queue) : ::Platform::ErrorInvalidValue;
        if (result != ::Platform::Success) {
            return result;
        }
    }
    return Evict(count, memories);
}

Result DeviceWddm2::QueryGpuMemoryKernelAddresses(PlatformQueue*, uint32_t count,
                                                  ::Platform::GpuMemory* const* memories) {
    if (count != 0 && memories == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    {
        // The lock is held during the wait, so concurrent callers also get past this block only
        // once the fence is reached. The value is cleared only after success; a failed wait leaves
        // it for the next call.
        std::lock_guard guard(pendingLock_);
        if (pendingPagingFence_ != 0) {
            const Result result = WaitPagingFenceCpu(pendingPagingFence_);
            if (result != ::Platform::Success) {
                return result;
            }
            pendingPagingFence_ = 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Result result = static_cast<GpuMemory*>(memories[i])->QueryKernelAddresses();
        if (result != ::Platform::Success) {
            return result;
        }
    }
    return ::Platform::Success;
}

Result DeviceWddm2::ReserveGpuVa(uint32_t kind, uint64_t base, uint64_t size, uint32_t protection, uint32_t mappingKind,
                                 uint64_t* address) {
    if (address == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const ::Platform::MemoryProperties& m = GetMemoryProperties();
    // Kinds 1, 2 and 3 use partitions 2, 3 and 4. Kind 0, kinds from 4 up and memory without
    // partitions use partition 0. Partition 1 is not in the table and serves only as the fallback
    // below.
    static const uint32_t kPartitionOfKind[4] = {0, 2, 3, 4};
    const uint32_t partition =
        (m.flags & ::Platform::MemoryFlag::Partitioned) != 0 && kind < 4 ? kPartitionOfKind[kind] : 0;
    auto reserveIn = [&](uint32_t p, uint64_t* reserved) {
        D3DKMT_RESERVEGPUVIRTUALADDRESS reserve = {};
        reserve.hAdapter = AdapterHandle();
        reserve.BaseAddress = base;
        // The search is bounded by the partition: a base of 0x100000 with a size of 0x200000 gives
        // a maximum of 0x300000.
        reserve.MinimumAddress = m.partitions[p].base;
        reserve.MaximumAddress = m.partitions[p].base + m.partitions[p].size;
        reserve.Size = size;
        const Result r = Map(Thunks().Call(Thunk::ReserveGpuVirtualAddress, &reserve));
        *reserved = reserve.ReservedAddress;
        return r;
    };
    uint64_t reserved = 0;
    Result result = reserveIn(partition, &reserved);
    // Only requests for partition 0 may move to partition 1, and only if the upper range exists.
    // The other partitions report their failure directly.
    if (result != ::Platform::Success && partition == 0 && (m.flags & ::Platform::MemoryFlag::UpperRange) != 0) {
        result = reserveIn(1, &reserved);
    }
    if (result != ::Platform::Success) {
        return result;
    }
    if (protection == 1 && mappingKind != 0) {
        D3DKMT_MAPGPUVIRTUALADDRESS map = {};
        map.hPagingQueue = hPagingQueue_;
        map.BaseAddress = reserved;
        // The kernel counts in pages of 4096 bytes, so a size of 65536 maps 16 pages. The size
        // should be a multiple of the page size.
        map.SizeInPages = size / 4096;
        result = Map(Thunks().Call(Thunk::MapGpuVirtualAddress, &map));
        if (result == ::Platform::NotReady) {
            // The guard ends with this block, so the CPU wait that may follow does not hold up
            // residency requests.
            std::lock_guard guard(residencyLock_);
            result = RecordPagingFence(map.PagingFenceValue);
        }
        if (result == ::Platform::NotReady) {
            result = WaitPagingFenceCpu(map.PagingFenceValue);
        }
        if (result != ::Platform::Success) {
            // The caller gets no address on failure, so the reservation has to be given back here.
            // It is freed by the kernel's own address, before any offset is added.
            FreeGpuVa(reserved, size);
            return result;
        }
    }
    *address = reserved + AddressOffset();
    return ::Platform::Success;
}

// The base goes to the kernel unchanged. The AddressOffset that ReserveGpuVa adds to its answer is
// not taken off here.
Result DeviceWddm2::FreeGpuVa(uint64_t base, uint64_t size) {
    D3DKMT_FREEGPUVIRTUALADDRESS free = {AdapterHandle(), base, size};
    return Map(Thunks().Call(Thunk::FreeGpuVirtualAddress, &free));
}

size_t DeviceWddm2::GetGpuMemoryObjectSize() const { return sizeof(GpuMemoryWddm2); }

::Platform::GpuMemory* DeviceWddm2::ConstructGpuMemoryObject(void* placement) {
    return placement == nullptr ? nullptr : new (placement) GpuMemoryWddm2(this);
}

// The caller allocates before ConstructQueueObject chooses the class, so the size has to hold the
// larger of the two. A further queue class must be added here too.
size_t DeviceWddm2::GetQueueObjectSize() const { return std::max(sizeof(QueueWddm2), sizeof(TimerQueue)); }

PlatformQueue* DeviceWddm2::ConstructQueueObject(const ::Platform::QueueCreateInfo& info, void* placement) {
    if (placement == nullptr) {
        return nullptr;
    }
    if (info.queueType == ::Platform::QueueTypeTimer) {
        // The timer engine may still run the older interface's contexts.
        const bool virtualContext = (GetEngineInfo(::Platform::EngineTypeTimer).flags & 1u) == 0;
        return new (placement) TimerQueue(this, info, virtualContext, false);
    }
    // Types above the DMA type construct nothing and give null, leaving the placement memory
    // untouched.
    return info.queueType <= ::Platform::QueueTypeDma ? new (placement) QueueWddm2(this, info) : nullptr;
}

} // namespace Wddm
