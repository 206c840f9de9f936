#pragma once
// The universal, compute and DMA queue of the GPU-virtual-address interface:
// a batch is one kernel submission whose private data lists the IBs by GPU
// address; completion is a monitored fence signalled from the GPU, and page
// updates are ordered against the queue's work by a second fence.
#include "wddm/Device.h"
#include "wddm/Queue.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Wddm {

class DeviceWddm2;
class MonitoredFence;

class QueueWddm2 final : public Queue, public OsQueueLink {
public:
    QueueWddm2(DeviceWddm2* device, const ::Platform::QueueCreateInfo& createInfo);
    ~QueueWddm2() override;

    ::Platform::Result Init(void* contextPlacement) override;
    // The kernel objects of the queue: fence, context, paging fence.
    ::Platform::Result InitKernelObjects();

    ::Platform::Result OsSignalQueueSemaphore(uint32_t kernelHandle) override;
    ::Platform::Result OsWaitQueueSemaphore(uint32_t kernelHandle) override;

    void AddPerfExperimentMarker() override;
    ::Platform::Result AddIbRecord(const IbDesc& ib, const KernelCommandRecord& record) override;
    ::Platform::Result AddChunkEntries(const ::Platform::CmdBuffer& cmdBuffer) override;
    ::Platform::Result AddCmdBufferOption(const CmdBufferOption& option) override;
    ::Platform::Result FlushBatch(const ::Platform::SubmitInfo& submitInfo,
                                  const ::Platform::InternalSubmitInfo& internalInfo, bool last) override;
    void ResetBatchState() override;

    // The older interface's reference lists do not exist here.
    ::Platform::Result AddReferences(uint32_t, const ::Platform::GpuMemoryRef*) override {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Result RemoveReferences(uint32_t, ::Platform::IGpuMemory* const*) override {
        return ::Platform::ErrorUnavailable;
    }
    // A peer memory's source made resident on its own device; this queue's
    // context waits on the GPU for a paging still pending there.
    ::Platform::Result MakeResidentOnQueue(::Platform::GpuMemory* memory, uint32_t residencyFlags) override;

    // Makes room for bytes more of private records; -4 leaves the old buffer.
    ::Platform::Result ReserveCommandSpace(uint64_t bytes);
    // One command record (type 4) with up to 56 bytes of payload.
    ::Platform::Result AddCommandRecord(uint32_t code, uint32_t sub, const void* payload, uint32_t payloadSize);
    ::Platform::Result RemapVirtualMemoryPages(uint32_t count, const RemapRange* ranges,
                                               ::Platform::Fence* fence) override;
    ::Platform::Result CopyVirtualMemoryPageMappings(uint32_t count, const PageMappingCopy* entries) override;

    // Orders a page-table update against this queue's work.
    ::Platform::Result UpdateGpuVirtualAddress(const void* operations, uint32_t count, bool doNotWait);

    MonitoredFence* Fence() const { return fence_; }
    uint32_t PagingFenceHandle() const;
    uint64_t PrivateCapacity() const { return privateCapacity_; }
    uint64_t PrivateLength() const { return privateLength_; }
    uint64_t PagingFenceValue() const { return pagingFenceValue_; }

private:
    ::Platform::Result WaitPagingFence();
    // Has the kernel set the event once the queue fence reaches the value.
    ::Platform::Result SetEventWhenReached(uint64_t event, uint64_t value);
    ::Platform::Result SignalFenceFromGpu(uint32_t handle, uint64_t value);
    DeviceWddm2* DeviceNew() const;

    uint64_t firstIbAddress_ = 0;
    uint32_t firstIbSize_ = 0;
    uint8_t* privateBuffer_ = nullptr;
    uint64_t privateLength_ = 0;
    uint64_t privateCapacity_ = 0;
    uint32_t recordCount_ = 0;
    std::recursive_mutex submitLock_;
    MonitoredFence* fence_ = nullptr;
    MonitoredFence* pagingFence_ = nullptr;
    uint64_t pagingFenceValue_ = 0;
    uint64_t pagingFenceWaited_ = 0;
    bool gpuWorkSincePaging_ = false;
};

} // namespace Wddm
