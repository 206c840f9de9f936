#pragma once
// The universal, compute and DMA queue of the older kernel interface. Every
// batch is a kernel command buffer of private records (header, IB records,
// an end record, page-update records) with an allocation list naming every
// kernel allocation the batch touches and a patch-location list of command
// words telling the kernel driver what each one is for. Residency is
// explicit: each batch lists the device-wide references, the queue's own
// and the submission's memories. Completion is a 64-bit value the GPU
// writes into the queue fence's memory at the end of each submission.
#include "core/Vector.h"
#include "wddm/Device.h"
#include "wddm/EndRecordPool.h"
#include "wddm/MemoryReferenceMap.h"
#include "wddm/Queue.h"

#include <cstdint>
#include <mutex>

namespace Platform {
class Fence;
}

namespace Wddm {

class DeviceWddm1;
class MemoryFence;

// One range of a page-table update: the virtual memory's pages at
// gpuAddress take the real memory's pages from offset on, or lose their
// backing when realMemory is null.
struct PageMapping {
    ::Platform::GpuMemory* virtualMemory;
    uint64_t gpuAddress;
    ::Platform::GpuMemory* realMemory;
    uint64_t offset;
    uint64_t size;
};

class QueueWddm1 final : public Queue, public OsQueueLink {
public:
    static constexpr uint32_t RecordTypeEnd = 1;
    static constexpr uint32_t RecordTypePageUpdate = 3;
    static constexpr uint32_t PageUpdateHeaderSize = 52;
    static constexpr uint32_t PageUpdateEntrySize = 20;
    // The device's patch template covers this many allocation indices, and
    // the queue's reference set never needs more.
    static constexpr uint32_t MaxReferences = 16384;

    QueueWddm1(DeviceWddm1* device, const ::Platform::QueueCreateInfo& createInfo);
    ~QueueWddm1() override;

    void Destroy() override;
    ::Platform::Result Init(void* contextPlacement) override;
    // The kernel objects of the queue: fence, legacy context, batch arrays.
    ::Platform::Result InitKernelObjects();

    ::Platform::Result OsSubmit(const ::Platform::SubmitInfo& submitInfo,
                                const ::Platform::InternalSubmitInfo& internalInfo) override;
    void AddPerfExperimentMarker() override;
    ::Platform::Result AddIbRecord(const IbDesc& ib, const KernelCommandRecord& record) override;
    ::Platform::Result AddChunkEntries(const ::Platform::CmdBuffer& cmdBuffer) override;
    ::Platform::Result AddCmdBufferOption(const CmdBufferOption& option) override;
    ::Platform::Result FlushBatch(const ::Platform::SubmitInfo& submitInfo,
                                  const ::Platform::InternalSubmitInfo& internalInfo, bool last) override;
    void ResetBatchState() override;

    ::Platform::Result AddReferences(uint32_t count, const ::Platform::GpuMemoryRef* references) override;
    ::Platform::Result RemoveReferences(uint32_t count, ::Platform::IGpuMemory* const* memories) override;
    ::Platform::Result MakeResidentOnQueue(::Platform::GpuMemory*, uint32_t) override {
        return ::Platform::ErrorUnavailable;
    }

    // Each range maps or unmaps through the virtual memory's own page
    // table, which sends the page-update records; copying mappings reads
    // the source's table.
    ::Platform::Result RemapVirtualMemoryPages(uint32_t count, const RemapRange* ranges,
                                               ::Platform::Fence* fence) override;
    ::Platform::Result CopyVirtualMemoryPageMappings(uint32_t count, const PageMappingCopy* entries) override;
    ::Platform::Result MapPageRange(const PageMapping& range) { return UpdatePageMappings(&range, 1, 0); }
    ::Platform::Result UnmapPageRanges(const PageMapping* ranges, uint32_t count) {
        return UpdatePageMappings(ranges, count, 1);
    }

    // Writes page-update records (mode 0 map, 1 unmap) and submits each one.
    ::Platform::Result UpdatePageMappings(const PageMapping* ranges, uint32_t count, uint32_t mode);

    MemoryFence* Fence() const { return fence_; }
    uint32_t ReferenceCount();
    bool ReferencesDirty();
    uint32_t EndRecordsOutstanding() const { return endRecordPool_.Outstanding(); }

private:
    struct PageUpdateEntry {
        uint32_t handle;
        uint64_t gpuAddress;
        uint32_t offset;
        uint32_t size;
    };

    DeviceWddm1* DeviceOld() const;
    ::Platform::Result AddMemoryEntries(::Platform::GpuMemory* memory, uint32_t value, uint32_t code, uint32_t sub,
                                        bool readOnly, uint32_t driverId = 0);
    ::Platform::Result AddValueEntry(uint32_t code, uint32_t sub, uint32_t value);
    ::Platform::Result AddRawPatch(const PatchLocationEntry& entry);
    ::Platform::Result BuildQueueReferences();
    ::Platform::Result RefreshDeviceReferences();
    ::Platform::Result AppendQueueReferences();
    ::Platform::Result AddSubmissionMemories(const ::Platform::SubmitInfo& submitInfo, bool last);
    ::Platform::Result AddEndRecord();
    ::Platform::Result AddFenceWrite(::Platform::Fence* fence, bool* advanced);
    uint64_t CountNeeded(const ::Platform::SubmitInfo& submitInfo) const;
    ::Platform::Result WritePageUpdateRecord(const PageUpdateEntry* entries, uint32_t count, uint32_t mode);
    ::Platform::Result SubmitPageUpdate(const PageMapping* ranges, uint32_t count);
    ::Platform::Result CopyPageMappings(const PageMappingCopy& entry);

    std::recursive_mutex listLock_;
    MemoryReferenceMap references_;
    bool referencesDirty_ = false;
    uint32_t deviceRefGeneration_ = 0;
    ::Platform::Vector<AllocationListEntry, 16> queueRefs_;
    ::Platform::Vector<AllocationListEntry, 16> deviceRefAllocs_;
    ::Platform::Vector<PatchLocationEntry, 16> deviceRefPatches_;
    EndRecordPool endRecordPool_;
    uint32_t ibCount_ = 0;
    uint32_t optionCount_ = 0;
    uint32_t recordCount_ = 0;
    ::Platform::Vector<IbDesc, 16> ibList_;
    uint32_t chunkEntriesAdded_ = 0;
    MemoryFence* fence_ = nullptr;
};

} // namespace Wddm
