#pragma once
// The Windows form of a platform queue: the kernel context, the planning that
// turns a submission's command buffers into IB records and kernel batches,
// and the operations the kernel-interface variants supply for each batch.
#include "core/Queue.h"
#include "core/QueueHardwareContext.h"
#include "core/Result.h"
#include "wddm/KernelLists.h"

#include <cstdint>

namespace Platform {
class CmdBuffer;
class Fence;
class QueueHardwareContext;
class CmdStream;
class WindowPresenter;
class WindowedPresenter;
class GpuMemory;
} // namespace Platform

namespace Wddm {

class Device;
class WindowPresentHost;

// An error of the first result wins, else an error of the second, else the
// larger value.
::Platform::Result MaxResult(::Platform::Result first, ::Platform::Result second);

// One indirect buffer of a batch.
struct IbDesc {
    ::Platform::GpuMemory* memory;
    uint64_t offset;
    uint32_t sizeBytes;
};

// A command buffer's per-submission option (the submission's 16-byte
// entries beside its command buffers): bit 0 of flags asks for it.
using CmdBufferOption = ::Platform::CmdBufferOption;

// One range of a remap: the virtual memory's pages from virtualOffset on
// take the real memory's pages from realOffset on, or, without a real
// memory, lose their backing (flags 1: no access, 2: read as zero).
struct RemapRange {
    ::Platform::GpuMemory* virtualMemory;
    uint64_t virtualOffset;
    ::Platform::GpuMemory* realMemory;
    uint64_t realOffset;
    uint64_t size;
    uint32_t flags;
};
static_assert(sizeof(RemapRange) == 48);

// The mappings of a source virtual range copied onto a destination range.
struct PageMappingCopy {
    ::Platform::GpuMemory* source;
    uint64_t sourceOffset;
    ::Platform::GpuMemory* destination;
    uint64_t destinationOffset;
    uint64_t size;
};
static_assert(sizeof(PageMappingCopy) == 40);

inline constexpr ::Platform::Result ErrorRealMemoryIsVirtual = -18;

// What a chunk-list entry that names a memory tells the kernel driver.
struct ChunkMemoryFacts {
    uint32_t gpuIndex; // of the device owning the memory behind it
    uint32_t sourceHandle; // first kernel allocation of that memory
    uint64_t address; // the named memory's GPU address
};

// The 64-byte IB record (type 0) of the kernel command buffer.
struct KernelCommandRecord {
    uint8_t bytes[64];
};

inline constexpr uint32_t RecordTypeIb = 0;
inline constexpr uint32_t RecordTypeCommand = 4;
inline constexpr uint32_t IbRecordSize = 64;
inline constexpr uint32_t CommandRecordSize = 72;

// The 64-byte private record every kernel context is created with.
struct ContextCreateRecord {
    uint32_t size;
    uint32_t flags;
    uint32_t cmdBufferSize;
    uint32_t allocListSize;
    uint32_t patchListSize;
    uint32_t reserved0;
    uint32_t deviceValue;
    uint32_t blockSize;
    uint64_t block;
    uint32_t engineValue;
    uint32_t creationValue;
    uint32_t reserved1[4];
};
static_assert(sizeof(ContextCreateRecord) == 64);

class Queue : public ::Platform::Queue {
public:
    Queue(Device* device, const ::Platform::QueueCreateInfo& createInfo);
    ~Queue() override;

    ::Platform::Result OsSubmit(const ::Platform::SubmitInfo& submitInfo,
                                const ::Platform::InternalSubmitInfo& internalInfo) override;
    ::Platform::Result OsWaitIdle() override;
    ::Platform::Result OsDelay(float, const ::Platform::PrivateScreen*) override {
        return ::Platform::ErrorUnavailable;
    }
    // Windowed presents go through the queue's presenter, made at the first
    // one: the windowed presenter where the device may present from the
    // queue's type through the kernel, else the GDI blit presenter.
    // Full-screen presents flip (KernelFlipPresenter).
    ::Platform::Result OsPresentDirect(const ::Platform::PresentDirectInfo& info) override;
    enum class PresenterKind { None, Windowed, GdiBlit, GdiWorker };
    // A command buffer of the queue's type and engine from the device's
    // internal allocator, in a placement of the device's callbacks (the
    // buffer's own address), as the presenters record their copies in.
    ::Platform::Result CreatePresentCmdBuffer(::Platform::CmdBuffer** out);
    PresenterKind GetPresenterKind() const { return presenterKind_; }
    const ::Platform::WindowPresenter* Presenter() const { return presenter_; }
    ::Platform::Result OsSignalQueueSemaphore(uint32_t kernelHandle) override;
    ::Platform::Result OsWaitQueueSemaphore(uint32_t kernelHandle) override;
    ::Platform::Result QueryKernelContextInfo(void* out) const override;
    // A swap chain's present, which the swap chain has counted already.
    ::Platform::Result PresentUncounted(const ::Platform::PresentDirectInfo& info) {
        return PresentDirectInternal(info, false);
    }
    ::Platform::Result SendOsNotification(const char16_t* a, const char16_t* b) override {
        return SendContextStrings(a, b);
    }

    // Tells the kernel driver two strings about the context (A optional).
    ::Platform::Result SendContextStrings(const char16_t* a, const char16_t* b);
    // Sets up the context's engine; engines without a code send nothing.
    ::Platform::Result SendEngineSetupEscape(uint32_t value);
    // The engine code of the setup escape; false for engines it does not cover.
    static bool EngineSetupCode(uint32_t engineType, uint32_t engineIndex, uint32_t* code);

    // Remapping of virtual memory pages; with a fence an empty submission
    // carrying it follows. The timer queue maps nothing.
    using ::Platform::Queue::CopyVirtualMemoryPageMappings;
    ::Platform::Result RemapVirtualMemoryPages(uint32_t count, const ::Platform::VirtualMemoryRemapRange* ranges,
                                               ::Platform::IFence* fence) override;
    virtual ::Platform::Result RemapVirtualMemoryPages(uint32_t count, const RemapRange* ranges,
                                                       ::Platform::Fence* fence) {
        (void)count;
        (void)ranges;
        (void)fence;
        return ::Platform::ErrorUnavailable;
    }
    virtual ::Platform::Result CopyVirtualMemoryPageMappings(uint32_t count, const PageMappingCopy* entries) {
        (void)count;
        (void)entries;
        return ::Platform::ErrorUnavailable;
    }
    // -18 for a real memory that is itself virtual, -9 for a range past its end.
    static ::Platform::Result CheckRemapRange(const RemapRange& range);

    // Batch operations of the kernel-interface variants, called by the planning.
    virtual void AddPerfExperimentMarker() {}
    virtual ::Platform::Result AddIbRecord(const IbDesc& ib, const KernelCommandRecord& record) = 0;
    virtual ::Platform::Result AddChunkEntries(const ::Platform::CmdBuffer& cmdBuffer) {
        (void)cmdBuffer;
        return ::Platform::ErrorUnavailable;
    }
    virtual ::Platform::Result AddCmdBufferOption(const CmdBufferOption& option) {
        (void)option;
        return ::Platform::ErrorUnavailable;
    }
    virtual ::Platform::Result FlushBatch(const ::Platform::SubmitInfo& submitInfo,
                                          const ::Platform::InternalSubmitInfo& internalInfo, bool last) = 0;
    virtual void ResetBatchState();

    // The memory behind a chunk-list entry: a peer memory stands for the
    // memory it opens.
    static ChunkMemoryFacts DescribeChunkMemory(const ::Platform::GpuMemory* memory);

    // Command code of an entry of a submission's second memory list.
    static uint32_t SecondaryRefCode(uint32_t flags, bool last) {
        if ((flags & 2u) != 0) {
            return last ? 205 : 206;
        }
        return (flags & 1u) != 0 ? 206 : 187;
    }

    // Packs the IB flags of a stream's flag word, the queue's priority and
    // the caller's first-IB flag into a record.
    static KernelCommandRecord MakeIbRecord(uint32_t sizeBytes, uint32_t streamFlags, uint32_t priority,
                                            bool callerFlag);

    // The hardware layer attaches its combining context (it keeps owning
    // it); mode 3 offers even a single command buffer for combining.
    void SetHardwareContext(::Platform::QueueHardwareContext* context, uint32_t submitOptimisationMode) {
        hwContext_ = context;
        submitOptimisationMode_ = submitOptimisationMode;
    }

    // A universal queue owns the hardware context of its device's generation,
    // when the generation has one; others, and queues whose generation has
    // none, chain through their streams' own packets.
    ::Platform::Result AttachOwnHardwareContext();
    ::Platform::QueueHardwareContext* HardwareContext() const { return hwContext_; }

    Device* GetWddmDevice() const { return device_; }
    uint32_t ContextHandle() const { return hContext_; }
    // The next submission carries a redirected present of this window
    // surface.
    void MarkPresentPending(uint64_t windowSurface) {
        presentToken_ = windowSurface;
        presentPending_ = true;
    }
    uint32_t AllocationListSize() const { return allocListSize_; }
    uint32_t PatchListSize() const { return patchListSize_; }
    uint64_t HighestFenceValue() const { return highestFenceValue_; }

protected:
    ::Platform::Result PlanUniversalSubmit(const ::Platform::SubmitInfo& submitInfo,
                                           const ::Platform::InternalSubmitInfo& internalInfo);
    ::Platform::Result PlanDmaSubmit(const ::Platform::SubmitInfo& submitInfo,
                                     const ::Platform::InternalSubmitInfo& internalInfo);
    // The queue context's preamble or postamble streams that hold
    // something, one IB record each.
    ::Platform::Result AddContextStreams(::Platform::CmdStream* const* streams, uint32_t count);
    ::Platform::Result AddRunIndirectBuffers(const ::Platform::SubmitInfo& submitInfo, uint32_t first,
                                             uint32_t* runLength);
    ::Platform::Result AddStreamIb(const ::Platform::CmdStream& stream, bool callerFlag);
    ::Platform::Result AddCombinedRun(const ::Platform::SubmitInfo& submitInfo, uint32_t first, uint32_t count,
                                      ::Platform::CombinedRun* run);
    // Ends a stream with a chain to next, or with padding when next is null.
    ::Platform::Result CloseStreamTail(::Platform::CmdStream* stream, ::Platform::CmdStream* next);
    bool CombiningWanted(const ::Platform::SubmitInfo& submitInfo) const;
    // The option of the submission's i-th command buffer, when it asks for one.
    ::Platform::Result AddOptionOf(const ::Platform::SubmitInfo& submitInfo, uint32_t i);
    // The 64-byte context record; legacy selects the older interface's sizes.
    ContextCreateRecord MakeContextRecord(bool legacy) const;

    // ---- The older interface's kernel command buffer and lists ----

    // Creates the context of the older interface and takes its lists; a
    // kernel that hands out no usable lists fails with -3.
    ::Platform::Result CreateLegacyContext();
    // Empties the lists down to the opening entries; -22 when they do not fit.
    virtual ::Platform::Result ResetKernelLists();
    // Asks the kernel for lists of at least these sizes, keeping what they hold.
    ::Platform::Result GrowKernelLists(uint32_t commandBytes, uint32_t allocationEntries, uint32_t patchEntries);
    // Hands the batch to the kernel and starts the next one; submitted tells
    // whether the kernel took the batch, whatever the result.
    ::Platform::Result RenderFlush(bool* submitted = nullptr);
    ::Platform::Result AddPatchLocation(uint32_t allocationIndex, uint32_t value, uint32_t patchOffset, uint32_t code,
                                        uint32_t sub, bool readOnly, uint32_t driverId);
    ::Platform::Result AddAllocationEntry(uint32_t handle, bool write, uint32_t* index);
    // Takes the buffers the kernel handed out; false (and no lists) when they
    // cannot hold even an opening batch.
    bool TakeKernelLists(void* commands, uint32_t commandSize, void* allocations, uint32_t allocationSize,
                         void* patches, uint32_t patchSize);
    // Flag bit 0: the older interface's commands go straight into the kernel
    // command buffer, without the header and records.
    bool DirectCommands() const { return (Flags() & 1u) != 0; }
    uint32_t RecordTag() const;
    // Queries the kernel driver's information about the new context.
    ::Platform::Result QueryContextInfo();
    // A kernel status of a submission, with the device-state follow-up of a GPU exception.
    ::Platform::Result SubmissionStatus(int32_t status) const;

    Device* device_;
    uint32_t hContext_ = 0;
    uint8_t contextInfo_[16] = {};
    bool contextInfoValid_ = false;
    bool presentPending_ = false;
    uint64_t presentToken_ = 0;
    uint64_t highestFenceValue_ = 0;
    bool isUniversalOrCompute_;
    ::Platform::QueueHardwareContext* hwContext_ = nullptr;
    ::Platform::QueueHardwareContext* ownHwContext_ = nullptr;
    // The queue's presenter for windows (QueuePresent.cpp): the windowed
    // one with its operating-system host and copy command buffer, or the
    // GDI blit presenter.
    ::Platform::Result CreatePresenter();
    ::Platform::Result CreateWindowedPresenter();
    ::Platform::Result CreateGdiBlitPresenter();
    // -2 when the device cannot copy through a DMA queue.
    ::Platform::Result CreateGdiPresentWorker();
    ::Platform::Result PresentFullscreen(const ::Platform::PresentDirectInfo& info);
    void DestroyPresenter();
    PresenterKind presenterKind_ = PresenterKind::None;
    WindowPresentHost* presentHost_ = nullptr;
    ::Platform::CmdBuffer* presentCopy_ = nullptr;
    ::Platform::WindowPresenter* presenter_ = nullptr;
    uint32_t submitOptimisationMode_ = 0;
    uint8_t* cmdBuffer_ = nullptr;
    uint32_t cmdBufferSize_ = 0;
    uint32_t cmdLength_ = 0;
    AllocationListEntry* allocList_ = nullptr;
    uint32_t allocListSize_ = 0;
    uint32_t allocCount_ = 0;
    PatchLocationEntry* patchList_ = nullptr;
    uint32_t patchListSize_ = 0;
    uint32_t patchCount_ = 0;
};

} // namespace Wddm
