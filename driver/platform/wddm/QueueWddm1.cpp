/*
 * Builds submissions for the older Windows kernel interface: a command buffer of records, an
 * allocation list naming memory, and a patch list whose entries carry values or point into the
 * allocation list. The Add methods collect a batch's records and entries; FlushBatch then adds
 * device, queue and submission memory, hands the batch to RenderFlush and clears the counters.
 * Page updates are written as records and flushed as batches of their own. listLock_ guards the
 * reference list and the batch under construction. InitKernelObjects has to succeed before the
 * first batch.
 */
#include "wddm/QueueWddm1.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/Fence.h"
#include "core/GpuMemory.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/GpuMemory.h"
#include "wddm/GpuMemoryWddm1.h"
#include "wddm/MemoryFence.h"

#include <d3dkmthk.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace Wddm {

namespace {

// Returned when a list, the command buffer or the reference limit has no room left. The checks
// come before the write, so the refused item leaves nothing behind.
inline constexpr ::Platform::Result ListFull = -22;
inline constexpr uint32_t ResidencyDriverId = 0x8000;
inline constexpr uint32_t EndRecordSize = 64;
inline constexpr uint32_t MinPageUpdateRoom = 136;
// Memory with several allocations is split into pieces of this size, one allocation to a piece.
// PieceMask has to stay PieceSize - 1 (0x8000000 - 1), because UpdatePageMappings finds the piece
// by division and the offset inside it by the mask.
inline constexpr uint64_t PieceSize = GpuMemory::SplitSize;
inline constexpr uint64_t PieceMask = 0x7FFFFFF;

// Copies bytes rather than storing through a cast pointer, since record fields can be misaligned:
// a page update entry has a 64-bit address at byte 4. The caller has already checked that the room
// is there.
template <typename T> void Put(uint8_t* p, uint64_t offset, T value) { std::memcpy(p + offset, &value, sizeof(T)); }

inline bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

const GpuMemory* WddmMemory(const ::Platform::GpuMemory* memory) { return static_cast<const GpuMemory*>(memory); }

// Opened memory names its one allocation without counting it; virtual
// memory has none, and is never listed.
uint32_t AllocationsOf(const ::Platform::GpuMemory* memory) {
    const GpuMemory* m = WddmMemory(memory);
    return m->AllocationCount() != 0 ? m->AllocationCount() : (m->FirstAllocation() != 0 ? 1 : 0);
}

// For opened memory the index is ignored and the single handle returned, which matches the count
// of 1 that AllocationsOf gives. Callers keep i below that count.
uint32_t AllocationOf(const ::Platform::GpuMemory* memory, uint32_t i) {
    const GpuMemory* m = WddmMemory(memory);
    return m->AllocationCount() == 0 ? m->FirstAllocation() : m->Allocation(i);
}

} // namespace

QueueWddm1::QueueWddm1(DeviceWddm1* device, const ::Platform::QueueCreateInfo& createInfo)
    : Queue(device, createInfo), references_(&device->GetAllocCallbacks()), queueRefs_(&device->GetAllocCallbacks()),
      deviceRefAllocs_(&device->GetAllocCallbacks()), deviceRefPatches_(&device->GetAllocCallbacks()),
      endRecordPool_(device), ibList_(&device->GetAllocCallbacks()) {}

QueueWddm1::~QueueWddm1() {
    // A zero handle means that no context was made, as when initialisation stopped early, and then
    // there is nothing to destroy.
    if (hContext_ != 0) {
        D3DKMT_DESTROYCONTEXT destroy{hContext_};
        device_->Thunks().Call(Thunk::DestroyContext, &destroy);
        hContext_ = 0;
    }
}

DeviceWddm1* QueueWddm1::DeviceOld() const { return static_cast<DeviceWddm1*>(device_); }

void QueueWddm1::Destroy() {
    // The pool is drained before the base class tears the queue down, because it works with the
    // queue's device and fence.
    endRecordPool_.Drain();
    ::Platform::Queue::Destroy();
}

::Platform::Result QueueWddm1::Init(void* contextPlacement) {
    ::Platform::Result r = ::Platform::Queue::Init(contextPlacement);
    // Each step runs only if the one before it succeeded, and the first failure is what the caller
    // gets.
    r = r == ::Platform::Success ? AttachOwnHardwareContext() : r;
    return r != ::Platform::Success ? r : InitKernelObjects();
}

::Platform::Result QueueWddm1::InitKernelObjects() {
    fence_ = ::Platform::New<MemoryFence>(device_->GetAllocCallbacks(), ::Platform::AllocInternal, device_);
    if (fence_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    SetSubmissionContext(fence_);
    ::Platform::Result r = fence_->Init();
    if (r != ::Platform::Success) {
        return r;
    }
    r = CreateLegacyContext();
    if (r != ::Platform::Success) {
        return r;
    }
    // allocListSize_ is read only after CreateLegacyContext has run, so this step cannot move
    // above it. ibList_ is resized, not just reserved, because AddIbRecord writes by index and
    // takes Size() as its limit.
    r = ibList_.Resize(allocListSize_);
    r = r == ::Platform::Success ? queueRefs_.Reserve(allocListSize_) : r;
    if (r != ::Platform::Success) {
        return r;
    }
    endRecordPool_.SetFence(fence_);
    ResetBatchState();
    return ::Platform::Success;
}

// Clears only what belongs to one batch. The reference lists built for the queue and the device
// stay, as they are reused until something marks them stale.
void QueueWddm1::ResetBatchState() {
    Queue::ResetBatchState();
    ibCount_ = 0;
    optionCount_ = 0;
    recordCount_ = 0;
    chunkEntriesAdded_ = 0;
}

::Platform::Result QueueWddm1::OsSubmit(const ::Platform::SubmitInfo& submitInfo,
                                        const ::Platform::InternalSubmitInfo& internalInfo) {
    ::Platform::ICmdBuffer* internal = InternalCmdBuffer();
    if (submitInfo.cmdBufferCount != 0 || internal == nullptr) {
        return Queue::OsSubmit(submitInfo, internalInfo);
    }
    // The kernel runs no batch without commands: the queue's own empty
    // command buffer stands in.
    ::Platform::SubmitInfo withInternal = submitInfo;
    // The caller's description is const, so a copy is changed. It points at the local variable
    // internal, which is enough because the base call finishes before this function returns.
    withInternal.cmdBufferCount = 1;
    withInternal.cmdBuffers = &internal;
    return Queue::OsSubmit(withInternal, internalInfo);
}

// ---- References ----

::Platform::Result QueueWddm1::AddReferences(uint32_t count, const ::Platform::GpuMemoryRef* references) {
    // With direct commands FlushBatch builds none of these lists, so references are accepted
    // without being recorded.
    if (DirectCommands()) {
        return ::Platform::Success;
    }
    if (count != 0 && references == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    std::lock_guard guard(listLock_);
    // An upper bound on the growth: a new memory named twice in one call counts twice. Counting
    // before Add means that a call over the limit changes nothing, and 64 bits keep the sum from
    // wrapping.
    uint64_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        added += references_.Contains(references[i].memory) ? 0 : 1;
    }
    if (references_.Count() + added > MaxReferences) {
        return ListFull;
    }
    uint32_t newMemories = 0;
    const ::Platform::Result result = references_.Add(count, references, &newMemories);
    // Naming a memory that is already listed leaves the flag alone, so the next flush can reuse
    // queueRefs_ as it is.
    referencesDirty_ = referencesDirty_ || newMemories != 0;
    return result;
}

::Platform::Result QueueWddm1::RemoveReferences(uint32_t count, ::Platform::IGpuMemory* const* memories) {
    if (DirectCommands()) {
        return ::Platform::Success;
    }
    if (count != 0 && memories == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    std::lock_guard guard(listLock_);
    for (uint32_t i = 0; i < count; ++i) {
        bool gone = false;
        references_.RemoveOne(memories[i], &gone);
        // Only a memory that has left the list altogether makes the built list stale. The flag is
        // or-ed, so an earlier pending change is not lost.
        referencesDirty_ = referencesDirty_ || gone;
    }
    return ::Platform::Success;
}

uint32_t QueueWddm1::ReferenceCount() {
    std::lock_guard guard(listLock_);
    return references_.Count();
}

bool QueueWddm1::ReferencesDirty() {
    std::lock_guard guard(listLock_);
    return referencesDirty_;
}

::Platform::Result QueueWddm1::BuildQueueReferences() {
    // Flattens the references into one entry per allocation, so a memory with three allocations
    // gives three. Bit 0 of an entry's flags means write access, the reverse of readOnly. Runs
    // under listLock_, which FlushBatch holds.
    queueRefs_.Clear();
    ::Platform::Result r = ::Platform::Success;
    references_.ForEach([&](::Platform::IGpuMemory* listed, const MemoryReference& reference) {
        const ::Platform::GpuMemory* memory = ::Platform::GpuMemory::Of(listed);
        for (uint32_t i = 0; i < AllocationsOf(memory) && r == ::Platform::Success; ++i) {
            r = queueRefs_.PushBack({AllocationOf(memory, i), reference.readOnly ? 0u : 1u});
        }
    });
    if (r != ::Platform::Success) {
        // Built again at the next submission.
        queueRefs_.Clear();
        return r;
    }
    referencesDirty_ = false;
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::RefreshDeviceReferences() {
    DeviceWddm1* device = DeviceOld();
    // The two lists are kept between batches and rebuilt only when the device's generation has
    // moved on. Below this block they are copied into the current batch every time.
    if (device->ReferenceGeneration() != deviceRefGeneration_) {
        const bool dma = GetQueueType() == ::Platform::QueueTypeDma;
        // The rebuilt list starts with an empty entry, so the first real allocation has index 1,
        // just as in the batch's own list. The patches store these list-relative indices.
        deviceRefAllocs_.Clear();
        deviceRefPatches_.Clear();
        ::Platform::Result r = deviceRefAllocs_.PushBack(AllocationListEntry{0, 0});
        // The generation comes from the walk itself, not from the test above, so what is stored
        // belongs to the entries that were actually visited.
        const uint32_t generation =
            device->ForEachReference([&](const ::Platform::IGpuMemory* listed, const DeviceReference& reference) {
                const ::Platform::GpuMemory* memory = ::Platform::GpuMemory::Of(listed);
                const uint32_t flags = memory->PropertyFlags();
                // Memory with property bit 6 is left out on every queue, and memory with bit 9 on
                // DMA queues only.
                if (Bit(flags, 6) || (dma && Bit(flags, 9))) {
                    return;
                }
                const bool notice = Bit(flags, 7);
                // Bit 7 takes precedence over bit 12. With bit 7 the access follows the reference;
                // without it, bit 12 alone decides. Memory with only bit 12 set thus gets code
                // 188, read-only access and driver id 0, while memory with neither bit gets 149,
                // write access and ResidencyDriverId.
                const uint32_t code = notice ? 148 : (Bit(flags, 12) ? 188 : 149);
                const bool readOnly = notice ? reference.readOnly : Bit(flags, 12);
                for (uint32_t i = 0; i < AllocationsOf(memory) && r == ::Platform::Success; ++i) {
                    r = deviceRefAllocs_.PushBack({AllocationOf(memory, i), readOnly ? 0u : 1u});
                    if (r == ::Platform::Success) {
                        r = deviceRefPatches_.PushBack({deviceRefAllocs_.Size() - 1, SlotWord(code, notice ? 1 : 0),
                                                        readOnly ? 0u : ResidencyDriverId, 0, 0, 0});
                    }
                }
            });
        if (r != ::Platform::Success) {
            // Generation 0 is never the device's: the lists are made again.
            deviceRefGeneration_ = 0;
            return r;
        }
        deviceRefGeneration_ = generation;
    }
    // Entry 0 of the device's list is the batch's own empty entry.
    const uint32_t base = allocCount_ - 1;
    // Starts at 1 to skip the list's empty entry. The returned index is not used: the patches
    // below count on these entries landing one after another from the current allocCount_.
    for (uint32_t i = 1; i < deviceRefAllocs_.Size(); ++i) {
        uint32_t index = 0;
        const ::Platform::Result r =
            AddAllocationEntry(deviceRefAllocs_[i].handle, (deviceRefAllocs_[i].flags & 1u) != 0, &index);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    // Each patch is taken by value, so the cached one keeps its relative index. With 5 entries
    // already in the batch, base is 4 and relative index 1 becomes 5, the place its allocation was
    // just given.
    for (PatchLocationEntry entry : deviceRefPatches_) {
        entry.allocationIndex += base;
        const ::Platform::Result r = AddRawPatch(entry);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::AppendQueueReferences() {
    // The template is indexed by the allocation's place in the batch, so the entry at an index
    // must already carry that same index. It only saves building the entry; both branches give the
    // same kind of patch.
    const PatchLocationEntry* patchTemplate = DeviceOld()->PatchTemplate();
    for (const AllocationListEntry& ref : queueRefs_) {
        uint32_t index = 0;
        ::Platform::Result r = AddAllocationEntry(ref.handle, (ref.flags & 1u) != 0, &index);
        if (r != ::Platform::Success) {
            return r;
        }
        // Past the template's end the same entry is written directly.
        r = AddRawPatch(patchTemplate != nullptr && index < PatchTemplateEntries
                            ? patchTemplate[index]
                            : PatchLocationEntry{index, SlotWord(149, 0), ResidencyDriverId, 0, 0, 0});
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

// ---- Entries ----

::Platform::Result QueueWddm1::AddRawPatch(const PatchLocationEntry& entry) {
    if (patchList_ == nullptr || patchCount_ >= patchListSize_) {
        return ListFull;
    }
    patchList_[patchCount_++] = entry;
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::AddValueEntry(uint32_t code, uint32_t sub, uint32_t value) {
    // Carries a bare value and no memory, so it points at allocation index 0, the batch's empty
    // entry.
    return AddPatchLocation(0, value, 0, code, sub, false, ResidencyDriverId);
}

::Platform::Result QueueWddm1::AddMemoryEntries(::Platform::GpuMemory* memory, uint32_t value, uint32_t code,
                                                uint32_t sub, bool readOnly, uint32_t driverId) {
    // Null memory still yields one patch, on the empty entry 0. Memory without allocations, such
    // as virtual memory, yields none and succeeds.
    if (memory == nullptr) {
        return AddPatchLocation(0, value, 0, code, sub, readOnly, driverId);
    }
    // Every allocation gets its own list entry and a patch with the same value. A failure part way
    // leaves the earlier entries in the lists; FlushBatch then resets them instead of submitting.
    for (uint32_t i = 0; i < AllocationsOf(memory); ++i) {
        uint32_t index = 0;
        ::Platform::Result r = AddAllocationEntry(AllocationOf(memory, i), !readOnly, &index);
        if (r == ::Platform::Success) {
            r = AddPatchLocation(index, value, 0, code, sub, readOnly, driverId);
        }
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

void QueueWddm1::AddPerfExperimentMarker() {
    std::lock_guard guard(listLock_);
    AddValueEntry(190, 1, 0);
}

::Platform::Result QueueWddm1::AddIbRecord(const IbDesc& ib, const KernelCommandRecord& record) {
    std::lock_guard guard(listLock_);
    // An IB without room is refused: dropping it would lose the work.
    if (cmdBuffer_ == nullptr || cmdBufferSize_ - cmdLength_ < IbRecordSize || ibCount_ >= ibList_.Size()) {
        return ListFull;
    }
    uint8_t* p = cmdBuffer_ + cmdLength_;
    // The prepared bytes go in first and the three header words over them, so type, record size
    // and IB size come from here whatever the caller's record held.
    std::memcpy(p, record.bytes, IbRecordSize);
    Put<uint32_t>(p, 0, RecordTypeIb);
    Put<uint32_t>(p, 4, IbRecordSize);
    Put<uint32_t>(p, 8, ib.sizeBytes);
    cmdLength_ += IbRecordSize;
    // Only remembered for now. FlushBatch adds the IB's memory to the lists later, after it has
    // had the chance to grow them.
    ibList_[ibCount_++] = ib;
    ++recordCount_;
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::AddChunkEntries(const ::Platform::CmdBuffer& cmdBuffer) {
    std::lock_guard guard(listLock_);
    // Carries over from one record to the next: the kind 0 record sets the address against which
    // the records after it are measured, so the records have to be handled in order.
    uint64_t referenceAddress = 0;
    const auto& records = cmdBuffer.MemoryReferences();
    for (uint32_t i = 0; i < records.Size(); ++i) {
        const ::Platform::MemoryReferenceRecord& rec = records[i];
        const auto value = static_cast<uint32_t>(rec.second);
        ::Platform::Result r = ::Platform::Success;
        if (rec.kind == 0) {
            const ChunkMemoryFacts facts =
                DescribeChunkMemory(reinterpret_cast<const ::Platform::GpuMemory*>(rec.first));
            referenceAddress = facts.address;
            // The value list has 32-bit fields, so the address is sent as a low and a high half.
            const uint32_t entries[5][2] = {{210, facts.gpuIndex},
                                            {211, static_cast<uint32_t>(facts.address)},
                                            {212, static_cast<uint32_t>(facts.address >> 32)},
                                            {213, facts.sourceHandle},
                                            {214, value}};
            for (const auto& e : entries) {
                r = r == ::Platform::Success ? AddValueEntry(e[0], 0, e[1]) : r;
            }
        } else {
            const uint64_t address = rec.first;
            // Subtracts in 32 bits and may wrap on the way. With a low word of 0x10 and a
            // reference ending in 0xFFFFFFF0 the result is 0x20, the true distance across the 4
            // GiB boundary.
            r = AddValueEntry(215, 0, value - static_cast<uint32_t>(referenceAddress));
            r = r == ::Platform::Success ? AddValueEntry(216, 0, static_cast<uint32_t>(address)) : r;
            r = r == ::Platform::Success ? AddValueEntry(217, 0, static_cast<uint32_t>(address >> 32)) : r;
        }
        if (r != ::Platform::Success) {
            return r;
        }
        // Counted once at the leading record: 5 entries of its own and 3 for each of the value
        // records that follow it. A value of 2 gives 11. CountNeeded uses the sum to size the
        // lists.
        chunkEntriesAdded_ += rec.kind == 0 ? 3 * value + 5 : 0;
    }
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::AddCmdBufferOption(const CmdBufferOption& option) {
    std::lock_guard guard(listLock_);
    // Bit 0 of the flags is dropped and the rest is sent as the value, so flags of 5 send 2.
    const ::Platform::Result r =
        AddMemoryEntries(::Platform::GpuMemory::Of(option.memory), option.flags >> 1, 202, 0, true);
    optionCount_ += r == ::Platform::Success ? 1 : 0;
    return r;
}

::Platform::Result QueueWddm1::AddEndRecord() {
    if (cmdBuffer_ == nullptr || cmdBufferSize_ - cmdLength_ < EndRecordSize) {
        return ListFull;
    }
    uint8_t* p = cmdBuffer_ + cmdLength_;
    std::memset(p, 0, EndRecordSize);
    Put<uint32_t>(p, 0, RecordTypeEnd);
    Put<uint32_t>(p, 4, EndRecordSize);
    // The record states only the size. The memory itself is named by the patch with code 152 that
    // FlushBatch adds straight after this record.
    Put<uint32_t>(p, 8, EndRecordPool::MemorySize);
    cmdLength_ += EndRecordSize;
    ++recordCount_;
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::AddSubmissionMemories(const ::Platform::SubmitInfo& s, bool last) {
    ::Platform::Result r = ::Platform::Success;
    for (uint32_t i = 0; i < s.memoryRefCount && r == ::Platform::Success; ++i) {
        ::Platform::GpuMemory* memory = ::Platform::GpuMemory::Of(s.memoryRefs[i].memory);
        const uint32_t flags = memory->PropertyFlags();
        // Bit 13 takes precedence over bit 12, and memory with neither gets the plain code 149.
        // Here the access comes from bit 0 of the caller's reference, not from the memory's
        // properties.
        const uint32_t code = Bit(flags, 13) ? 207 : (Bit(flags, 12) ? 188 : 149);
        r = AddMemoryEntries(memory, 0, code, 0, (s.memoryRefs[i].flags & 1u) != 0);
    }
    for (uint32_t i = 0; i < s.secondaryRefCount && r == ::Platform::Success; ++i) {
        r = AddMemoryEntries(::Platform::GpuMemory::Of(s.secondaryRefs[i].memory), 0,
                             SecondaryRefCode(s.secondaryRefs[i].flags, last), 0, true);
    }
    // The primaries the submission writes.
    for (uint32_t i = 0; i < s.limitedMemoryCount && r == ::Platform::Success; ++i) {
        r = AddMemoryEntries(::Platform::GpuMemory::Of(s.limitedMemory[i]), 0, 149, 0, false);
    }
    return r;
}

::Platform::Result QueueWddm1::AddFenceWrite(::Platform::Fence* fence, bool* advanced) {
    if ((DeviceOld()->SubmissionFeatures() & DeviceWddm1::SubmitFenceWrites) == 0) {
        return ::Platform::ErrorUnknown;
    }
    // The next value is only proposed here. It is stored in the fence once both halves are in the
    // patch list, so a full list leaves the fence as it was.
    const uint64_t value = fence_->LastTimestamp() + 1;
    const uint32_t engineIndex = EngineIndex();
    // Each queue type has 16 codes, two per engine for the low and high half: type 1 with engine 2
    // gives 20 and 21. An engine index above 7 would run into the next type's codes.
    const uint32_t sub = 16 * GetQueueType() + 2 * engineIndex;
    // The fence's place in its memory is sent in units of 8 bytes, shifted past the low byte.
    // Offset 64 gives 8 * 256 + 1 = 0x801, and the high half, with bit 7 added, 0x881.
    const uint32_t driverId = static_cast<uint32_t>((fence_->Offset() / 8) & 0x7FFFF) * 256 + 1;
    uint32_t index = 0;
    ::Platform::Result r = AddAllocationEntry(WddmMemory(fence_->Memory())->FirstAllocation(), true, &index);
    r = r == ::Platform::Success ? AddPatchLocation(index, static_cast<uint32_t>(value), 0, 78, sub, false, driverId)
                                 : r;
    r = r == ::Platform::Success
            ? AddPatchLocation(index, static_cast<uint32_t>(value >> 32), 0, 78, sub + 1, false, driverId | 0x80)
            : r;
    if (r != ::Platform::Success) {
        return r;
    }
    // From here FlushBatch has to take the value back if the batch does not go in. That includes a
    // failure of the event entry below, which is why advanced is set before it is tried.
    fence_->SetLastTimestamp(value);
    *advanced = true;
    if (fence != nullptr) {
        fence->SetTimestamp(value);
        const uint64_t event = fence->EventHandle();
        if (event != 0) {
            // The handle's high half rides in the index field, the low half in the driver id.
            r = AddPatchLocation(static_cast<uint32_t>(event >> 32), 0, 0, 171, 0, true, static_cast<uint32_t>(event));
        }
    }
    return r;
}

uint64_t QueueWddm1::CountNeeded(const ::Platform::SubmitInfo& s) const {
    // The larger device figure is used because the cached list can be out of date in either
    // direction: it may still be short of new references, or hold more entries than there are
    // memories when some have several allocations.
    uint64_t needed = std::max<uint64_t>(DeviceOld()->ReferenceCount(), deviceRefAllocs_.Size()) + chunkEntriesAdded_ +
                      optionCount_ + 15 + ibCount_ + queueRefs_.Size() + s.secondaryRefCount + s.limitedMemoryCount;
    for (uint32_t i = 0; i < s.memoryRefCount; ++i) {
        needed += AllocationsOf(::Platform::GpuMemory::Of(s.memoryRefs[i].memory));
    }
    return needed;
}

::Platform::Result QueueWddm1::FlushBatch(const ::Platform::SubmitInfo& s, const ::Platform::InternalSubmitInfo&,
                                          bool last) {
    // Held for the whole flush, so another thread's records and entries cannot slip into the batch
    // between counting and submission.
    std::unique_lock guard(listLock_);
    ::Platform::Result r =
        cmdBuffer_ != nullptr && fence_ != nullptr ? ::Platform::Success : ::Platform::ErrorUnavailable;
    bool advanced = false;
    bool endTaken = false;
    if (r == ::Platform::Success && !DirectCommands()) {
        if (referencesDirty_) {
            r = BuildQueueReferences();
        }
        if (r == ::Platform::Success) {
            // Sizes are settled before FlushBatch adds its own entries. One count serves both
            // lists, since most entries take a place in each or in the patch list alone.
            const uint64_t needed = CountNeeded(s);
            if (needed > allocListSize_ || needed > patchListSize_) {
                // Capped before the cast: a count just above 32 bits would otherwise turn into a
                // tiny list size.
                const auto n = static_cast<uint32_t>(std::min<uint64_t>(needed, 0xFFFFFFF0u));
                r = GrowKernelLists(cmdBufferSize_, n, n);
            }
        }
        // AddIbRecord refuses IBs beyond ibList_.Size(), so the list has to follow when the
        // allocation list has grown.
        if (r == ::Platform::Success && ibList_.Size() < allocListSize_) {
            r = ibList_.Resize(allocListSize_);
        }
        r = r == ::Platform::Success ? RefreshDeviceReferences() : r;
        for (uint32_t i = 0; i < ibCount_ && r == ::Platform::Success; ++i) {
            r = AddMemoryEntries(ibList_[i].memory, static_cast<uint32_t>(ibList_[i].offset), 143, 2, true);
        }
        if (r == ::Platform::Success && last) {
            // Only the batch that ends a submission gets an end record and its memory. endTaken
            // notes that the pool gave something out, so that it can be returned if the batch
            // fails.
            r = AddEndRecord();
            ::Platform::GpuMemory* endMemory = nullptr;
            if (r == ::Platform::Success) {
                r = endRecordPool_.Acquire(&endMemory);
                endTaken = endMemory != nullptr;
            }
            r = r == ::Platform::Success ? AddMemoryEntries(endMemory, 0, 152, 0, false) : r;
        }
        if (r == ::Platform::Success) {
            // The record count is written after the end record has been added, so that it is
            // included.
            Put<uint32_t>(cmdBuffer_, 0, RecordTag());
            Put<uint32_t>(cmdBuffer_, 4, recordCount_);
            r = AppendQueueReferences();
        }
        r = r == ::Platform::Success ? AddSubmissionMemories(s, last) : r;
        if (r == ::Platform::Success && last) {
            // The fence write belongs to the last batch alone; with several batches, an earlier
            // one would otherwise report the whole submission as finished.
            r = AddFenceWrite(::Platform::Fence::Of(s.fence), &advanced);
        }
    }
    // The kernel driver sets this word when it takes the batch.
    volatile uint32_t accepted = 0;
    // Without this feature nothing is asked of the driver and a zero word means nothing, so the
    // test after RenderFlush also depends on it.
    const bool acceptance = (DeviceOld()->SubmissionFeatures() & DeviceWddm1::SubmitAcceptanceReport) != 0;
    if (r == ::Platform::Success && acceptance) {
        const auto address = reinterpret_cast<uint64_t>(&accepted);
        // The driver gets the address of a local variable, in two halves. It is valid only until
        // this function returns, and volatile makes the test below read memory again rather than
        // assume the zero.
        r = AddValueEntry(181, 0, static_cast<uint32_t>(address));
        r = r == ::Platform::Success ? AddValueEntry(181, 1, static_cast<uint32_t>(address >> 32)) : r;
    }
    bool submitted = false;
    if (r == ::Platform::Success) {
        r = RenderFlush(&submitted);
        // A batch that was handed over but not accepted counts as not submitted, so the fence
        // value and end memory are taken back below.
        if (submitted && acceptance && accepted == 0) {
            submitted = false;
            r = ::Platform::ErrorDeviceLost;
        }
    } else if (cmdBuffer_ != nullptr) {
        r = MaxResult(r, ResetKernelLists());
    }
    // A batch the kernel took still reaches its fence value, even when the
    // context cannot take more after it.
    if (!submitted && last) {
        // The batch that would have reached the value never went in.
        if (advanced) {
            // If the last value was 41, AddFenceWrite made it 42. Without this step a wait for the
            // latest value would wait for 42, which no batch is going to write; now the next batch
            // uses 42 again.
            fence_->SetLastTimestamp(fence_->LastTimestamp() - 1);
        }
        if (endTaken) {
            endRecordPool_.Release();
        }
    }
    // Runs after success and failure alike, so the next batch never starts with this one's counts.
    ResetBatchState();
    return r;
}

// ---- Page updates ----

::Platform::Result QueueWddm1::WritePageUpdateRecord(const PageUpdateEntry* entries, uint32_t count, uint32_t mode) {
    // The caller has already chosen a count that fits in the rest of the command buffer; nothing
    // is checked here. Clearing the whole record first leaves the fields not written below at
    // zero.
    const uint32_t size = PageUpdateHeaderSize + PageUpdateEntrySize * count;
    uint8_t* p = cmdBuffer_ + cmdLength_;
    std::memset(p, 0, size);
    Put<uint32_t>(p, 0, RecordTypePageUpdate);
    Put<uint32_t>(p, 4, size);
    Put<uint32_t>(p, 8, 64);
    Put<uint32_t>(p, 12, mode);
    Put<uint32_t>(p, 20, 1);
    Put<uint32_t>(p, 48, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = p + PageUpdateHeaderSize + PageUpdateEntrySize * i;
        Put<uint32_t>(e, 0, entries[i].handle);
        Put<uint64_t>(e, 4, entries[i].gpuAddress);
        Put<uint32_t>(e, 12, entries[i].offset);
        Put<uint32_t>(e, 16, entries[i].size);
    }
    cmdLength_ += size;
    ++recordCount_;
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::SubmitPageUpdate(const PageMapping* ranges, uint32_t count) {
    ::Platform::Vector<::Platform::GpuMemoryRef, 16> refs(&device_->GetAllocCallbacks());
    for (uint32_t i = 0; i < count; ++i) {
        // Flag bit 0 marks read-only access in AddSubmissionMemories: the real memory is only
        // named, the virtual memory is listed as written. A memory met twice keeps the flags of
        // its first appearance.
        const ::Platform::GpuMemoryRef pair[2] = {{1u, ranges[i].realMemory}, {0u, ranges[i].virtualMemory}};
        for (const auto& ref : pair) {
            const bool seen = std::any_of(refs.begin(), refs.end(),
                                          [&](const ::Platform::GpuMemoryRef& r) { return r.memory == ref.memory; });
            // An unmapped range has no real memory. Such nulls must stay out of the list, because
            // AddSubmissionMemories reads the properties of each memory in it.
            if (ref.memory != nullptr && !seen && refs.PushBack(ref) != ::Platform::Success) {
                return ::Platform::ErrorOutOfMemory;
            }
        }
    }
    ::Platform::Result r = ::Platform::Success;
    const ::Platform::CmdBuffer* internal = InternalCmdBuffer();
    // The page update record alone is no command for the GPU, so the internal command buffer's
    // first stream goes along when it has a chunk.
    if (internal != nullptr && internal->GetCmdStreamCount() > 0 &&
        internal->GetCmdStream(0)->FirstChunk() != nullptr) {
        r = AddStreamIb(*internal->GetCmdStream(0), false);
    }
    ::Platform::SubmitInfo submit{};
    submit.memoryRefCount = refs.Size();
    submit.memoryRefs = refs.Data();
    const ::Platform::InternalSubmitInfo none{};
    // Passing false for last keeps the end record and the fence write out of this batch.
    return r != ::Platform::Success ? r : FlushBatch(submit, none, false);
}

::Platform::Result QueueWddm1::RemapVirtualMemoryPages(uint32_t count, const RemapRange* ranges,
                                                       ::Platform::Fence* fence) {
    if (count != 0 && ranges == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // All ranges are checked before the first is applied, so an invalid one at the end cannot
    // leave the earlier ones remapped. A failure while applying still can.
    for (uint32_t i = 0; i < count; ++i) {
        const ::Platform::Result r = CheckRemapRange(ranges[i]);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* memory = static_cast<GpuMemoryWddm1*>(ranges[i].virtualMemory);
        const ::Platform::Result r = ranges[i].realMemory != nullptr ? memory->MapVirtualPages(this, ranges[i])
                                                                     : memory->UnmapVirtualPages(this, ranges[i]);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    // The fence goes out in a submission without command buffers after the updates, for which
    // OsSubmit puts in the internal command buffer.
    if (fence == nullptr) {
        return ::Platform::Success;
    }
    ::Platform::SubmitInfo submit{};
    submit.fence = fence;
    const ::Platform::InternalSubmitInfo internal{};
    return OsSubmit(submit, internal);
}

::Platform::Result QueueWddm1::CopyVirtualMemoryPageMappings(uint32_t count, const PageMappingCopy* entries) {
    if (count != 0 && entries == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ::Platform::Result r = CopyPageMappings(entries[i]);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::CopyPageMappings(const PageMappingCopy& entry) {
    if (entry.source == nullptr || entry.destination == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    auto* source = static_cast<GpuMemoryWddm1*>(entry.source);
    auto* destination = static_cast<GpuMemoryWddm1*>(entry.destination);
    uint64_t first = 0;
    uint64_t count = 0;
    uint64_t firstOut = 0;
    uint64_t countOut = 0;
    ::Platform::Result r = source->PageRange(entry.sourceOffset, entry.size, &first, &count);
    if (r == ::Platform::Success) {
        r = destination->PageRange(entry.destinationOffset, entry.size, &firstOut, &countOut);
    }
    // An empty page range ends here with success, so the walk below has at least one page.
    if (r != ::Platform::Success || count == 0) {
        return r;
    }
    const uint64_t page = source->VirtualPageSize();
    const GpuMemoryWddm1::PageRecord* pages = source->Pages();
    // Copying onto a later part of the same table reads from the end, so no
    // page is overwritten before it is read.
    const bool backwards = source == destination && firstOut > first && firstOut < first + count;
    // Joins neighbouring pages that one remap can cover. Ordering the pair first lets the same
    // test serve both directions. With 64 KiB pages, offsets 0 and 0x10000 of one memory join,
    // while 0 and 0x20000 do not; unmapped neighbours join whatever their offsets.
    const auto sameRun = [&](uint64_t a, uint64_t b) { // b follows a in the walk's direction
        const GpuMemoryWddm1::PageRecord& lo = pages[std::min(a, b)];
        const GpuMemoryWddm1::PageRecord& hi = pages[std::max(a, b)];
        return lo.memory == hi.memory && (lo.memory == nullptr || hi.offset == lo.offset + page);
    };
    uint64_t done = 0;
    while (done < count) {
        // The run covers table pages [start, start + length) of the source.
        uint64_t length = 1;
        // For pages 0 to 3 copied onto 2 to 5, the backward walk begins at 3. If 2 joins it, start
        // moves down to 2 and length becomes 2, so start is the run's lowest page in either
        // direction.
        uint64_t start = backwards ? first + count - 1 - done : first + done;
        while (done + length < count) {
            const uint64_t next = backwards ? start - 1 : start + length;
            if (!sameRun(backwards ? start : next - 1, next)) {
                break;
            }
            if (backwards) {
                --start;
            }
            ++length;
        }
        const GpuMemoryWddm1::PageRecord run = pages[start];
        // The destination keeps the run's distance from the first page, whichever way the walk
        // goes. The real offset is that of the lowest page, and the pages above it follow on from
        // there.
        const RemapRange range{
            destination, (start - first) * page + entry.destinationOffset, run.memory, run.offset, length * page, 0};
        r = run.memory != nullptr ? destination->MapVirtualPages(this, range)
                                  : destination->UnmapVirtualPages(this, range);
        // Runs already applied stay in place when a later one fails.
        if (r != ::Platform::Success) {
            return r;
        }
        done += length;
    }
    return ::Platform::Success;
}

::Platform::Result QueueWddm1::UpdatePageMappings(const PageMapping* ranges, uint32_t count, uint32_t mode) {
    if (count != 0 && ranges == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const ::Platform::AllocCallbacks* callbacks = &device_->GetAllocCallbacks();
    ::Platform::Vector<PageUpdateEntry, 16> entries(callbacks);
    ::Platform::Vector<uint32_t, 16> owner(callbacks); // the range each entry came from
    const auto add = [&](const PageUpdateEntry& entry, uint32_t range) {
        const ::Platform::Result r = entries.PushBack(entry);
        return r == ::Platform::Success ? owner.PushBack(range) : r;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const PageMapping& m = ranges[i];
        // Only mode 0 with real memory of several allocations is cut up. Otherwise the range
        // becomes one entry, on allocation 0 or, when there is no real memory, on handle 0.
        const bool pieces = mode == 0 && m.realMemory != nullptr && WddmMemory(m.realMemory)->AllocationCount() > 1;
        if (!pieces) {
            // An entry holds 32-bit offsets and sizes: more would be cut short.
            if (m.offset + m.size < m.offset || m.offset + m.size > 0xFFFFFFFFull) {
                return ::Platform::ErrorInvalidValue;
            }
            const uint32_t handle = m.realMemory != nullptr ? AllocationOf(m.realMemory, 0) : 0;
            if (add({handle, m.gpuAddress, static_cast<uint32_t>(m.offset), static_cast<uint32_t>(m.size)}, i) !=
                ::Platform::Success) {
                return ::Platform::ErrorOutOfMemory;
            }
            continue;
        }
        uint64_t offset = m.offset;
        uint64_t address = m.gpuAddress;
        uint64_t left = m.size;
        while (left != 0) {
            const uint64_t piece = offset / PieceSize;
            if (piece >= WddmMemory(m.realMemory)->AllocationCount()) {
                return ::Platform::ErrorInvalidValue;
            }
            // A run ends at the piece boundary or at the end of the range. Offset 0x7FF0000 with
            // size 0x20000 gives 0x10000 bytes at the end of allocation 0, then 0x10000 at offset
            // 0 of allocation 1.
            const uint64_t run = std::min(left, PieceSize - (offset & PieceMask));
            if (add({AllocationOf(m.realMemory, static_cast<uint32_t>(piece)), address,
                     static_cast<uint32_t>(offset & PieceMask), static_cast<uint32_t>(run)},
                    i) != ::Platform::Success) {
                return ::Platform::ErrorOutOfMemory;
            }
            offset += run;
            address += run;
            left -= run;
        }
    }
    // Held across writing and flushing, so that each record goes out in the batch it was written
    // to. FlushBatch locks again on the same thread, so listLock_ has to be recursive.
    std::lock_guard guard(listLock_);
    uint32_t next = 0;
    while (next < entries.Size()) {
        if (cmdBuffer_ == nullptr || cmdBufferSize_ - cmdLength_ < MinPageUpdateRoom) {
            return ::Platform::ErrorOutOfMemory;
        }
        // MinPageUpdateRoom has to cover the header and one entry: the subtraction is unsigned,
        // and a fit of 0 would leave the loop without progress.
        const uint32_t fit = (cmdBufferSize_ - cmdLength_ - PageUpdateHeaderSize) / PageUpdateEntrySize;
        const auto n = static_cast<uint32_t>(std::min(fit, entries.Size() - next));
        WritePageUpdateRecord(entries.Data() + next, n, mode);
        // Finds the ranges this record touches, so that its batch lists only their memory. With
        // owners 0, 0, 0, 1 and two entries to a record, the first batch lists range 0 and the
        // second ranges 0 and 1.
        const uint32_t first = owner[next];
        const uint32_t lastRange = owner[next + n - 1];
        const ::Platform::Result r = SubmitPageUpdate(ranges + first, lastRange - first + 1);
        // Stops at the first failure. Records flushed in earlier rounds are already with the
        // kernel and are not undone.
        if (r != ::Platform::Success) {
            return r;
        }
        next += n;
    }
    return ::Platform::Success;
}

} // namespace Wddm
