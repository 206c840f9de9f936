/*
 * Collects a batch as private records in one growing buffer, submits it to a kernel context that
 * uses GPU virtual addresses, and edits page mappings for the same queue. The Add methods append
 * records, FlushBatch fills in the header, submits and signals, and ResetBatchState starts the
 * next batch. Two fences order the work: fence_ counts finished submissions, while pagingFence_
 * makes page updates wait for earlier GPU work and later GPU work wait for page updates.
 * submitLock_ guards the paging values and the order of calls on the context. Init must succeed
 * before the queue is used.
 */
#include "wddm/QueueWddm2.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/KernelStatus.h"
#include "core/Fence.h"
#include "core/Vector.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/GpuMemory.h"
#include "wddm/MonitoredFence.h"
#include "wddm/Platform.h"

#include <d3dkmthk.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace Wddm {

namespace {

// Size of the first buffer allocation. ReserveCommandSpace doubles from here, so small batches
// never reallocate.
inline constexpr uint64_t FirstPrivateCapacity = 2048;
// Two 32-bit words open the buffer, the platform's record tag and the record count. FlushBatch
// writes them last, so records start at byte 8.
inline constexpr uint32_t HeaderSize = 8;
// Node ordinal passed to the kernel when the engine kind is 32 or more and so has no node to look
// up.
inline constexpr uint32_t NoNode = 0xFFFFFF;

// Copies through memcpy, so the offset need not be aligned for T. Nothing checks bounds: the
// caller must already have reserved the space.
template <typename T> void Put(uint8_t* p, uint64_t offset, T value) { std::memcpy(p + offset, &value, sizeof(T)); }

inline constexpr uint64_t PieceSize = GpuMemory::SplitSize;
// Picks the offset inside a piece, and matches PieceSize only while SplitSize is 0x8000000 bytes
// (128 MiB). Change the two together.
inline constexpr uint64_t PieceMask = 0x7FFFFFF;

} // namespace

QueueWddm2::QueueWddm2(DeviceWddm2* device, const ::Platform::QueueCreateInfo& createInfo)
    : Queue(device, createInfo) {}

DeviceWddm2* QueueWddm2::DeviceNew() const { return static_cast<DeviceWddm2*>(device_); }

// The context is destroyed through the device's thunks and the buffer goes back to the device's
// allocator, so the device must outlive the queue. The null and zero checks let a queue whose Init
// stopped halfway be torn down.
QueueWddm2::~QueueWddm2() {
    if (pagingFence_ != nullptr) {
        pagingFence_->ReleaseRef();
        pagingFence_ = nullptr;
    }
    if (hContext_ != 0) {
        D3DKMT_DESTROYCONTEXT destroy{hContext_};
        device_->Thunks().Call(Thunk::DestroyContext, &destroy);
        hContext_ = 0;
    }
    ::Platform::Release(device_->GetAllocCallbacks(), privateBuffer_);
    privateBuffer_ = nullptr;
}

// Gives 0 until InitKernelObjects has created the paging fence.
uint32_t QueueWddm2::PagingFenceHandle() const { return pagingFence_ == nullptr ? 0 : pagingFence_->Handle(); }

::Platform::Result QueueWddm2::Init(void* contextPlacement) {
    ::Platform::Result r = ::Platform::Queue::Init(contextPlacement);
    // Each step runs only if the one before it returned Success, and the first other result is
    // what the caller gets.
    r = r == ::Platform::Success ? AttachOwnHardwareContext() : r;
    return r != ::Platform::Success ? r : InitKernelObjects();
}

::Platform::Result QueueWddm2::InitKernelObjects() {
    const auto& cb = device_->GetAllocCallbacks();
    fence_ = ::Platform::New<MonitoredFence>(cb, ::Platform::AllocInternal, device_);
    if (fence_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    SetSubmissionContext(fence_);
    ::Platform::Result r = fence_->Init();
    if (r != ::Platform::Success) {
        return r;
    }
    const uint32_t engineIndex = EngineIndex();
    const uint32_t kind = device_->EngineNodeKind(GetEngineType(), engineIndex);
    ContextCreateRecord record = MakeContextRecord(false);
    D3DKMT_CREATECONTEXTVIRTUAL create{};
    create.hDevice = device_->KernelDeviceHandle();
    create.NodeOrdinal = kind < 32 ? device_->NodeOrdinal(kind) : NoNode;
    // One bit per GPU: index 0 gives mask 1, index 2 gives mask 4.
    create.EngineAffinity = 1u << device_->GpuIndex();
    create.pPrivateDriverData = &record;
    create.PrivateDriverDataSize = sizeof(record);
    r = ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::CreateContextVirtual, &create)));
    if (r != ::Platform::Success) {
        return r;
    }
    // Stored as soon as the kernel has created the context, so the destructor frees it even if a
    // later step fails.
    hContext_ = create.hContext;
    // Allocates the buffer up front. FlushBatch writes the header without reserving space, so the
    // buffer must exist even for a batch that has no records.
    r = ReserveCommandSpace(HeaderSize);
    if (r != ::Platform::Success) {
        return r;
    }
    ResetBatchState();
    QueryContextInfo();
    pagingFence_ = ::Platform::New<MonitoredFence>(cb, ::Platform::AllocInternal, device_);
    return pagingFence_ == nullptr ? ::Platform::ErrorOutOfMemory : pagingFence_->Init();
}

// Keeps the buffer and its capacity for the next batch and only moves the length back to just
// after the header. A zero first IB address and size mean that no IB has been added yet.
void QueueWddm2::ResetBatchState() {
    Queue::ResetBatchState();
    privateLength_ = HeaderSize;
    recordCount_ = 0;
    firstIbAddress_ = 0;
    firstIbSize_ = 0;
}

::Platform::Result QueueWddm2::ReserveCommandSpace(uint64_t bytes) {
    if (privateLength_ + bytes <= privateCapacity_) {
        return ::Platform::Success;
    }
    uint64_t capacity = privateCapacity_ == 0 ? FirstPrivateCapacity : privateCapacity_ * 2;
    // One doubling may not be enough for a large request, so it repeats until the whole request
    // fits.
    while (capacity < privateLength_ + bytes) {
        capacity *= 2;
    }
    const auto& cb = device_->GetAllocCallbacks();
    auto* buffer = static_cast<uint8_t*>(::Platform::Allocate(cb, capacity, 8, ::Platform::AllocInternal));
    if (buffer == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    if (privateBuffer_ != nullptr) {
        std::memcpy(buffer, privateBuffer_, privateLength_);
        ::Platform::Release(cb, privateBuffer_);
    }
    privateBuffer_ = buffer;
    privateCapacity_ = capacity;
    return ::Platform::Success;
}

::Platform::Result QueueWddm2::AddIbRecord(const IbDesc& ib, const KernelCommandRecord& record) {
    const ::Platform::Result r = ReserveCommandSpace(IbRecordSize);
    if (r != ::Platform::Success) {
        return r;
    }
    // Without a memory, the IB's offset is used as the full address.
    const uint64_t address = (ib.memory != nullptr ? ib.memory->GpuVirtAddr() : 0) + ib.offset;
    uint8_t* p = privateBuffer_ + privateLength_;
    // The prepared record is copied whole first, then type, size, IB length and address are
    // written over it. Reversing the order would lose those four fields.
    std::memcpy(p, record.bytes, IbRecordSize);
    Put<uint32_t>(p, 0, RecordTypeIb);
    Put<uint32_t>(p, 4, IbRecordSize);
    Put<uint32_t>(p, 8, ib.sizeBytes);
    Put<uint64_t>(p, 24, address);
    privateLength_ += IbRecordSize;
    // The kernel's submit call takes one command address and length, so the first IB is remembered
    // for it. Later IBs travel only in the private records.
    if (firstIbAddress_ == 0 && firstIbSize_ == 0) {
        firstIbAddress_ = address;
        firstIbSize_ = ib.sizeBytes;
    }
    ++recordCount_;
    return ::Platform::Success;
}

::Platform::Result QueueWddm2::AddCommandRecord(uint32_t code, uint32_t sub, const void* payload,
                                                uint32_t payloadSize) {
    // The first 16 bytes belong to the record itself. A larger payload would run past the space
    // reserved below.
    if (payloadSize > CommandRecordSize - 16) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::Result r = ReserveCommandSpace(CommandRecordSize);
    if (r != ::Platform::Success) {
        return r;
    }
    uint8_t* p = privateBuffer_ + privateLength_;
    std::memset(p, 0, CommandRecordSize);
    Put<uint32_t>(p, 0, RecordTypeCommand);
    Put<uint32_t>(p, 4, CommandRecordSize);
    // The code sits above a 10-bit sub code, and the word is cut to 18 bits. Code 190 with sub
    // code 1 gives 190 * 1024 + 1 = 194561.
    Put<uint32_t>(p, 8, ((code << 10) | (sub & 0x3FF)) & 0x3FFFF);
    if (payloadSize != 0) {
        std::memcpy(p + 16, payload, payloadSize);
    }
    privateLength_ += CommandRecordSize;
    ++recordCount_;
    return ::Platform::Success;
}

void QueueWddm2::AddPerfExperimentMarker() { AddCommandRecord(190, 1, nullptr, 0); }

::Platform::Result QueueWddm2::AddChunkEntries(const ::Platform::CmdBuffer& cmdBuffer) {
    uint64_t referenceAddress = 0;
    const auto& records = cmdBuffer.MemoryReferences();
    for (uint32_t i = 0; i < records.Size(); ++i) {
        const ::Platform::MemoryReferenceRecord& rec = records[i];
        const auto value = static_cast<uint32_t>(rec.second);
        uint8_t payload[24] = {};
        uint32_t code = 215;
        if (rec.kind == 0) {
            const ChunkMemoryFacts facts =
                DescribeChunkMemory(reinterpret_cast<const ::Platform::GpuMemory*>(rec.first));
            // Becomes the base for the records that follow, until the next memory record replaces
            // it.
            referenceAddress = facts.address;
            code = 210;
            Put<uint32_t>(payload, 0, facts.gpuIndex);
            Put<uint64_t>(payload, 8, facts.address);
            Put<uint32_t>(payload, 16, facts.sourceHandle);
            Put<uint32_t>(payload, 20, value);
        } else {
            // Stores the distance from the last memory's address in 32-bit arithmetic: value
            // 0x1500 after a memory at 0x1000 gives 0x500. Before the first memory record the base
            // is 0 and the value goes in unchanged.
            Put<uint32_t>(payload, 0, value - static_cast<uint32_t>(referenceAddress));
            Put<uint64_t>(payload, 8, rec.first);
        }
        const ::Platform::Result r = AddCommandRecord(code, 0, payload, sizeof(payload));
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

::Platform::Result QueueWddm2::AddCmdBufferOption(const CmdBufferOption& option) {
    uint8_t payload[8] = {};
    // Takes bits 1 to 3 of the flags, so flags 0xB give 5. The allocation handle after it stays 0
    // when the option has no memory.
    Put<uint32_t>(payload, 0, (option.flags >> 1) & 0x7u);
    if (option.memory != nullptr) {
        Put<uint32_t>(payload, 4,
                      static_cast<const GpuMemory*>(::Platform::GpuMemory::Of(option.memory))->FirstAllocation());
    }
    return AddCommandRecord(202, 0, payload, sizeof(payload));
}

::Platform::Result QueueWddm2::SignalFenceFromGpu(uint32_t handle, uint64_t value) {
    D3DKMT_SIGNALSYNCHRONIZATIONOBJECTFROMGPU signal{hContext_, 1, &handle, &value};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::SignalSynchronizationObjectFromGpu, &signal)));
}

::Platform::Result QueueWddm2::SetEventWhenReached(uint64_t event, uint64_t value) {
    if (event == 0) {
        return ::Platform::Success;
    }
    const D3DKMT_HANDLE handle = fence_->Handle();
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{device_->KernelDeviceHandle(), 1, &handle, &value,
                                                    reinterpret_cast<HANDLE>(event)};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObjectFromCpu, &wait)));
}

::Platform::Result QueueWddm2::WaitPagingFence() {
    if (pagingFence_ == nullptr || pagingFence_->IsTimestampRetired(pagingFenceValue_) ||
        pagingFenceWaited_ >= pagingFenceValue_) {
        return ::Platform::Success;
    }
    const D3DKMT_HANDLE handle = pagingFence_->Handle();
    const uint64_t value = pagingFenceValue_;
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait{hContext_, 1, &handle, &value};
    pagingFenceWaited_ = pagingFenceValue_;
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObjectFromGpu, &wait)));
}

::Platform::Result QueueWddm2::UpdateGpuVirtualAddress(const void* operations, uint32_t count, bool doNotWait) {
    const KernelThunk update = device_->Thunks().Get(Thunk::UpdateGpuVirtualAddress);
    if (update == nullptr || pagingFence_ == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    // Numbering, signal and update must stay together. A submission slipping in between could run
    // on pages that are about to change without being waited for.
    std::lock_guard guard(submitLock_);
    ++pagingFenceValue_;
    ::Platform::Result r = ::Platform::Success;
    bool wait = false;
    // Only work submitted since the last such signal needs waiting for. The context signals the
    // first value behind that work, and the update waits for it, so pages don't change under
    // running commands. With no new work, or when the caller asks not to wait, nothing would
    // signal that value, so the do-not-wait flag is set.
    if (gpuWorkSincePaging_ && !doNotWait) {
        r = SignalFenceFromGpu(pagingFence_->Handle(), pagingFenceValue_);
        gpuWorkSincePaging_ = false;
        wait = true;
    }
    D3DKMT_UPDATEGPUVIRTUALADDRESS args{device_->KernelDeviceHandle(),
                                        hContext_,
                                        pagingFence_->Handle(),
                                        count,
                                        static_cast<const KMT_UPDATEGPUVIRTUALADDRESS_OPERATION*>(operations),
                                        pagingFenceValue_,
                                        wait ? 0u : KMT_UPDATEVA_FLAG_DO_NOT_WAIT};
    r = MaxResult(r, ::Platform::MapKernelStatus(static_cast<uint32_t>(update(&args))));
    // The kernel signals one more than the value it was given, and that completion value is what
    // later waits must use.
    pagingFence_->SetLastTimestamp(++pagingFenceValue_);
    return r;
}

::Platform::Result QueueWddm2::RemapVirtualMemoryPages(uint32_t count, const RemapRange* ranges,
                                                       ::Platform::Fence* fence) {
    if (count != 0 && ranges == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const ::Platform::AllocCallbacks* callbacks = &device_->GetAllocCallbacks();
    ::Platform::Vector<KMT_UPDATEGPUVIRTUALADDRESS_OPERATION, 16> ops(callbacks);
    // Virtual memory remapped onto peer memory remembers it once the kernel
    // took the update.
    struct PeerRemap {
        ::Platform::GpuMemory* virtualMemory;
        ::Platform::GpuMemory* peer;
    };
    ::Platform::Vector<PeerRemap, 4> peers(callbacks);
    const ::Platform::GpuMemory* current = nullptr;
    // Sends the collected operations and empties both lists whatever the result. Peers are
    // recorded only for a non-negative result, so a refused update leaves no trace on the virtual
    // memory.
    const auto flush = [&]() {
        const ::Platform::Result r =
            ops.IsEmpty() ? ::Platform::Success : UpdateGpuVirtualAddress(ops.Data(), ops.Size(), false);
        if (r >= 0) {
            for (const PeerRemap& remap : peers) {
                remap.virtualMemory->RecordRemappedPeer(remap.peer);
            }
        }
        ops.Clear();
        peers.Clear();
        return r;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const RemapRange& range = ranges[i];
        ::Platform::Result r = CheckRemapRange(range);
        // An update covers a single virtual memory, so moving to another one sends what has been
        // gathered so far.
        if (r == ::Platform::Success && current != nullptr && range.virtualMemory != current) {
            r = flush();
        }
        if (r != ::Platform::Success) {
            return r;
        }
        current = range.virtualMemory;
        // The kernel's page operations take addresses without the device's address offset, so it
        // is subtracted here and in the copy path.
        const uint64_t base = range.virtualMemory->GpuVirtAddr() - device_->AddressOffset() + range.virtualOffset;
        // No real memory means unmap. Flags 2 set protection bit 2 (value 4), flags 1 set bit 3
        // (value 8), and other flags leave it 0.
        if (range.realMemory == nullptr) {
            KMT_UPDATEGPUVIRTUALADDRESS_OPERATION op{};
            op.OperationType = KMT_UPDATEVA_UNMAP;
            op.Protection = range.flags == 2 ? 1u << 2 : (range.flags == 1 ? 1u << 3 : 0u);
            op.BaseAddress = base;
            op.SizeInBytes = range.size;
            if (ops.PushBack(op) != ::Platform::Success) {
                return ::Platform::ErrorOutOfMemory;
            }
            continue;
        }
        if ((range.realMemory->KindFlags() & ::Platform::GpuMemory::KindPeer) != 0 &&
            peers.PushBack({range.virtualMemory, range.realMemory}) != ::Platform::Success) {
            return ::Platform::ErrorOutOfMemory;
        }
        // A memory of several kernel allocations maps piece by piece.
        const auto* real = static_cast<const GpuMemory*>(range.realMemory);
        const bool pieces = real->AllocationCount() > 1;
        uint64_t offset = range.realOffset;
        uint64_t address = base;
        uint64_t left = range.size;
        // Emits one map operation per piece touched. With 128 MiB pieces, 0x20000 bytes from
        // offset 0x7FF0000 become 0x10000 bytes at the end of piece 0 and 0x10000 at the start of
        // piece 1. A memory with a single allocation takes one operation for the whole range.
        while (left != 0) {
            const uint64_t piece = pieces ? offset / PieceSize : 0;
            const uint64_t within = pieces ? offset & PieceMask : offset;
            const uint64_t run = pieces ? std::min(left, PieceSize - within) : left;
            // The range reaches beyond the last allocation. Operations gathered for this virtual
            // memory are dropped unsent.
            if (pieces && piece >= real->AllocationCount()) {
                return ::Platform::ErrorInvalidValue;
            }
            KMT_UPDATEGPUVIRTUALADDRESS_OPERATION op{};
            op.OperationType = KMT_UPDATEVA_MAP_PROTECT;
            op.Protection = 1;
            op.BaseAddress = address;
            op.SizeInBytes = run;
            op.hAllocation = pieces ? real->Allocation(static_cast<uint32_t>(piece)) : real->FirstAllocation();
            op.AllocationOffsetInBytes = within;
            op.DriverProtection = 1;
            if (ops.PushBack(op) != ::Platform::Success) {
                return ::Platform::ErrorOutOfMemory;
            }
            offset += run;
            address += run;
            left -= run;
        }
    }
    ::Platform::Result r = flush();
    // The fence travels in a submission without commands. FlushBatch queues the paging wait before
    // it signals, so the fence completes only after the new mappings are in place.
    if (r == ::Platform::Success && fence != nullptr) {
        ::Platform::SubmitInfo submit{};
        submit.fence = fence;
        const ::Platform::InternalSubmitInfo internal{};
        r = OsSubmit(submit, internal);
    }
    return r;
}

::Platform::Result QueueWddm2::CopyVirtualMemoryPageMappings(uint32_t count, const PageMappingCopy* entries) {
    if (count != 0 && entries == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    ::Platform::Vector<KMT_UPDATEGPUVIRTUALADDRESS_OPERATION, 16> ops(&device_->GetAllocCallbacks());
    if (ops.Resize(count) != ::Platform::Success) {
        return ::Platform::ErrorOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const PageMappingCopy& e = entries[i];
        if (e.source == nullptr || e.destination == nullptr) {
            return ::Platform::ErrorInvalidPointer;
        }
        ops[i].OperationType = KMT_UPDATEVA_COPY;
        ops[i].BaseAddress = e.source->GpuVirtAddr() - device_->AddressOffset() + e.sourceOffset;
        ops[i].SizeInBytes = e.size;
        ops[i].DestAddress = e.destination->GpuVirtAddr() - device_->AddressOffset() + e.destinationOffset;
    }
    if (count == 0) {
        return ::Platform::Success;
    }
    const ::Platform::Result r = UpdateGpuVirtualAddress(ops.Data(), count, false);
    if (r >= 0) {
        for (uint32_t i = 0; i < count; ++i) {
            // The destination now shares the source's pages, so if those lead to peer memory, it
            // has to remember the same peer.
            if ((entries[i].source->PropertyFlags() & ::Platform::GpuMemory::PropRemappedPeer) != 0) {
                entries[i].destination->RecordRemappedPeer(entries[i].source->Source());
            }
        }
    }
    return r;
}

::Platform::Result QueueWddm2::FlushBatch(const ::Platform::SubmitInfo& s, const ::Platform::InternalSubmitInfo&,
                                          bool last) {
    if (privateBuffer_ == nullptr || fence_ == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Result r = ::Platform::Success;
    // These records can still grow and move the buffer, so the header and the buffer pointer are
    // filled in only after this loop.
    for (uint32_t i = 0; i < s.secondaryRefCount && s.secondaryRefs != nullptr && r == ::Platform::Success; ++i) {
        const ::Platform::GpuMemoryRef& ref = s.secondaryRefs[i];
        const uint32_t code = SecondaryRefCode(ref.flags, last);
        const auto* memory = static_cast<const GpuMemory*>(::Platform::GpuMemory::Of(ref.memory));
        const auto reserved = static_cast<uint32_t>(memory != nullptr ? memory->Reserved() : 0);
        r = AddCommandRecord(code, 0, &reserved, sizeof(reserved));
    }
    if (r == ::Platform::Success) {
        D3DKMT_SUBMITCOMMAND submit{};
        submit.Commands = firstIbAddress_;
        submit.CommandLength = firstIbSize_;
        submit.BroadcastContextCount = 1;
        submit.BroadcastContext[0] = hContext_;
        // The platform base refuses more written primaries than the record holds.
        for (uint32_t i = 0; i < s.limitedMemoryCount && i < std::size(submit.WrittenPrimaries); ++i) {
            submit.WrittenPrimaries[submit.NumPrimaries++] =
                static_cast<const GpuMemory*>(::Platform::GpuMemory::Of(s.limitedMemory[i]))->FirstAllocation();
        }
        // The token goes with one batch only; clearing the flag keeps it off the following ones.
        if (presentPending_) {
            submit.Flags |= 2u;
            submit.PresentHistoryToken = presentToken_;
            presentPending_ = false;
        }
        const Platform* platform = device_->GetWddmPlatform();
        Put<uint32_t>(privateBuffer_, 0, platform != nullptr ? platform->RecordTag() : 0);
        Put<uint32_t>(privateBuffer_, 4, recordCount_);
        submit.pPrivateDriverData = privateBuffer_;
        submit.PrivateDriverDataSize = static_cast<UINT>(privateLength_);

        // Held from the waits through the signal, so a page update from another thread can't come
        // between them and fence values reach the context in rising order.
        std::lock_guard guard(submitLock_);
        // Both waits are queued on the context ahead of the commands, so the batch can't start
        // before the paging it depends on is done. An error in either one skips the submit.
        r = device_->WaitPagingFenceOnQueue(this, highestFenceValue_);
        if (r >= 0) {
            r = MaxResult(r, WaitPagingFence());
        }
        if (r >= 0) {
            r = SubmissionStatus(device_->Thunks().Call(Thunk::SubmitCommand, &submit));
        }
        if (r == ::Platform::Success) {
            // Tells the next page update that there is GPU work it must wait for.
            gpuWorkSincePaging_ = true;
            // Only the last batch advances the fence, so one value stands for the whole
            // submission. If the last value was 7, the context signals 8, and the caller's fence
            // and its event both go by 8.
            if (last) {
                const uint64_t value = fence_->LastTimestamp() + 1;
                fence_->SetLastTimestamp(value);
                r = SignalFenceFromGpu(fence_->Handle(), value);
                if (s.fence != nullptr) {
                    ::Platform::Fence* fence = ::Platform::Fence::Of(s.fence);
                    fence->SetTimestamp(value);
                    r = MaxResult(r, SetEventWhenReached(fence->EventHandle(), value));
                }
            }
        }
    }
    ResetBatchState();
    return r;
}

::Platform::Result QueueWddm2::MakeResidentOnQueue(::Platform::GpuMemory* memory, uint32_t residencyFlags) {
    ::Platform::GpuMemory* source = memory != nullptr ? memory->Source() : nullptr;
    auto* owner = source != nullptr ? dynamic_cast<DeviceWddm2*>(source->GetDevice()) : nullptr;
    if (owner == nullptr) {
        return ::Platform::ErrorInvalidValue;
    }
    const ::Platform::GpuMemoryRef reference{0, source};
    uint64_t pagingFence = 0;
    const ::Platform::Result r = owner->MakeResident(1, &reference, residencyFlags, &pagingFence);
    // NotReady means that paging is still under way. The context then waits on the owner's paging
    // object for the returned value, which spares the CPU from blocking. Success and errors go
    // straight back.
    if (r != ::Platform::NotReady) {
        return r;
    }
    const D3DKMT_HANDLE sync = owner->PagingSyncObject();
    D3DKMT_WAITFORSYNCHRONIZATIONOBJECTFROMGPU wait{hContext_, 1, &sync, &pagingFence};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObjectFromGpu, &wait)));
}

::Platform::Result QueueWddm2::OsSignalQueueSemaphore(uint32_t kernelHandle) {
    // The lock keeps this queue's submissions and page updates from falling between the paging
    // wait and the semaphore call.
    std::lock_guard guard(submitLock_);
    return MaxResult(WaitPagingFence(), Queue::OsSignalQueueSemaphore(kernelHandle));
}

::Platform::Result QueueWddm2::OsWaitQueueSemaphore(uint32_t kernelHandle) {
    std::lock_guard guard(submitLock_);
    // The semaphore wait is still issued when the paging wait fails, and the two results are
    // merged into one.
    return MaxResult(WaitPagingFence(), Queue::OsWaitQueueSemaphore(kernelHandle));
}

} // namespace Wddm
