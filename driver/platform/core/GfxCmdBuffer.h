#pragma once
// What the command buffers of the graphics and compute engines share: the
// compute bind point's state and its user-data rules, saving and restoring
// it around the driver's own work (with active queries suspended), the
// pending-work mask the barriers consult, a word of internal memory the
// barriers' end-of-pipe waits use, and the GPU ranges of query slots whose
// end the recording has not yet waited for.
#include "core/ClearRecords.h"
#include "core/CmdBuffer.h"
#include "core/ColorSpaceCopy.h"
#include "core/ImageCopyRegion.h"
#include "core/ResolveRegion.h"
#include "core/ScaledCopyInfo.h"
#include "core/TreeMap.h"
#include "core/TypedBufferCopyRegion.h"

#include <cstdint>

namespace Platform {

class BorderColorPalette;
class GfxCmdStream;
class Pipeline;
class ResourceProcessing;

inline constexpr uint32_t MaxUserDataEntries = 16;

// The compute bind point's state; the graphics block of a universal command
// buffer starts with the same fields.
struct ComputeState {
    const Pipeline* pipeline;
    const BorderColorPalette* palette;
    // Bit 0 a pipeline was bound, bit 1 a palette.
    uint32_t pipelineStateFlags;
    uint64_t bindValue64;
    uint32_t bindValue32;
    uint32_t userData[MaxUserDataEntries];
    // Entries written since the state was cleared: entry i is bit i % 16 of
    // word i / 16.
    uint16_t userDataWritten[MaxUserDataEntries / 16];
};

// The part of a hardware layer's shader prefetcher this layer touches.
struct PrefetchControl {
    uint32_t enabledMask;
    uint32_t controllableMask;
};

// Pending-work bits: what earlier work may still run or have left in caches.
enum PendingWork : uint32_t {
    PendingGraphicsWork = 1u << 2,
    PendingGraphicsCaches = 1u << 3,
    PendingComputeWork = 1u << 4,
    PendingComputeCaches = 1u << 5,
    PendingTransferWork = 1u << 6,
    PendingTransferCachesA = 1u << 7,
    PendingTransferCachesB = 1u << 8,
    PendingEndOfPipeWait = 1u << 9,
};

// Flags of CmdSaveComputeState and CmdRestoreComputeState.
enum ComputeStateFlags : uint32_t {
    ComputeStatePipelineAndUserData = 1u << 0,
    ComputeStatePalette = 1u << 1,
};

inline constexpr uint32_t QueryKindCount = 3;

class GfxCmdBuffer : public CmdBuffer {
public:
    GfxCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, PrefetchControl* prefetch,
                 CmdStream* mainStream);
    ~GfxCmdBuffer() override;

    Result Begin(const CmdBufferBuildInfo& info) override;
    Result End() override;
    Result Reset(CmdAllocator* allocator, bool returnMemory) override;
    Result Init(const CmdBufferInternalCreateInfo& info) override;
    Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void ResetState() override;

    // Experiments sample on the universal engine's stream when the layer
    // supports it (engine mask bit 0), else on the compute stream.
    void CmdBeginPerfExperiment(PerfExperiment* experiment) override;
    void CmdUpdatePerfExperiment(PerfExperiment* experiment, uint32_t value) override;
    void CmdEndPerfExperiment(PerfExperiment* experiment) override;

    virtual bool IsQueryKindSupported(uint32_t kind) const = 0;
    virtual void CmdSaveGraphicsState() = 0;
    virtual void CmdRestoreGraphicsState() = 0;
    virtual CmdStream* GetCmdStreamByEngine(uint32_t engineMask) const = 0;
    // The state block of a bind point (0 compute, 1 graphics).
    virtual ComputeState* GetPipelineState(uint32_t bindPoint) = 0;
    // Sets or clears the kind's flag; the hardware layers add their events.
    virtual void StartQueryKind(uint32_t kind);
    virtual void StopQueryKind(uint32_t kind);
    // A query pool's begin and end of a query of a kind the command buffer
    // records (IsQueryKindSupported). The base keeps no count, as compute
    // command buffers keep none.
    virtual void AddQuery(uint32_t kind, uint32_t flags) { (void)kind, (void)flags; }
    virtual void RemoveQuery(uint32_t kind) { (void)kind; }
    // Rebinds the source's pipelines, user data and palettes; the hardware
    // layers supply it (the base inherits nothing).
    virtual void InheritState(const void* stateSource) { (void)stateSource; }

    // Copies, fills and clears go to the graphics device's resource processing with
    // the arguments unchanged; without one the recording fails with
    // "unavailable". Regions given in tiles are converted to texels first.
    void CmdCopyImage(const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout, uint32_t regionCount,
                      const ImageCopyRegion* regions, uint32_t flags);
    void CmdCopyMemoryToImage(const GpuMemory& src, const Image& dst, uint32_t dstLayout, uint32_t regionCount,
                              const MemoryImageCopyRegion* regions);
    void CmdCopyImageToMemory(const Image& src, uint32_t srcLayout, const GpuMemory& dst, uint32_t regionCount,
                              const MemoryImageCopyRegion* regions);
    void CmdCopyMemoryToTiledImage(const GpuMemory& src, const Image& dst, uint32_t dstLayout, uint32_t regionCount,
                                   const MemoryImageCopyRegion* regions);
    void CmdCopyTiledImageToMemory(const Image& src, uint32_t srcLayout, const GpuMemory& dst, uint32_t regionCount,
                                   const MemoryImageCopyRegion* regions);
    void CmdCopyTypedBuffer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                            const TypedBufferCopyRegion* regions);
    void CmdClearColorImage(const Image& image, uint32_t layout, const ClearColor& color, uint32_t rangeCount,
                            const SubresRange* ranges, uint32_t boxCount, const ClearBox* boxes, uint32_t flags);
    void CmdClearDepthStencil(const Image& image, uint32_t depthLayout, uint32_t stencilLayout, float depth,
                              uint8_t stencil, uint32_t rangeCount, const SubresRange* ranges, uint32_t rectCount,
                              const ClearRect* rects, uint32_t flags);
    void CmdClearColorBuffer(const GpuMemory& memory, const ClearColor& color, const SwizzledFormat& format,
                             uint32_t bufferOffset, uint32_t bufferExtent, uint32_t rangeCount,
                             const BufferRange* ranges);
    void CmdClearBufferView(const GpuMemory& memory, const ClearColor& color, const void* descriptor,
                            uint32_t rangeCount, const BufferRange* ranges);
    void CmdClearImageView(const Image& image, uint32_t layout, const ClearColor& color, const void* descriptor,
                           uint32_t rectCount, const ClearRect* rects);
    void CmdClearBoundColorTargets(uint32_t targetCount, const BoundColorTarget* targets, uint32_t regionCount,
                                   const BoundClearRegion* regions);
    void CmdClearBoundDepthStencilTargets(float depth, uint8_t stencil, uint32_t samples, uint32_t fragments,
                                          uint32_t flags, uint32_t regionCount, const BoundClearRegion* regions);
    void CmdResolveImage(const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout, ResolveMode mode,
                         uint32_t regionCount, const ResolveRegion* regions, uint32_t flags) override;
    // A client's scaled copy converts sRGB sources; both images must be
    // given (-9 otherwise).
    void CmdScaledCopyImage(const ScaledCopyInfo& copy);
    void CmdColorSpaceConversionCopy(const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout,
                                     uint32_t regionCount, const ColorSpaceConversionRegion* regions, uint32_t filter,
                                     const ColorSpaceConversionTable& table);
    void CmdCopyImageToPackedPixelImage(const Image& src, const Image& dst, const ImageCopyRegion& region,
                                        uint32_t packedPixelType);
    // The presentation paths' copy: the source's whole base subresource
    // onto a box of its size at dstOffset of the destination, point
    // sampled; an sRGB source is copied as its plain numbers.
    void CmdCopyImageForPresent(const Image& src, const Image& dst, const SignedOffset3d& dstOffset);
    // The compute state is saved around the fill unless an internal
    // operation already holds it.
    void CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) override;
    // The hardware layer that owns the blit paths hands them in; the
    // graphics device's own is taken at construction.
    void SetResourceProcessing(const ResourceProcessing* processing) { resourceProcessing_ = processing; }
    // What an operation of the resource processing the layer has not built
    // records.
    void NoteUnavailable() { SetRecordingError(ErrorUnavailable); }

    void CmdSaveComputeState(uint32_t flags);
    void CmdRestoreComputeState(uint32_t flags);

    // The compute user-data setter: marks the entries written and keeps
    // their values. Entries past the 16 the state holds are not kept.
    static void WriteComputeUserData(CmdBuffer* cmdBuffer, uint32_t first, uint32_t count, const uint32_t* values);
    // A nested command buffer's bindings into its caller's block: palette and
    // pipeline when bound, then every entry below entryCount the source
    // wrote; entries it never wrote keep the destination's values.
    static void InheritPipelineState(const ComputeState& source, ComputeState* destination, uint32_t entryCount);
    static void MarkUserDataWritten(ComputeState* state, uint32_t first, uint32_t count, const uint32_t* values);
    static bool IsUserDataWritten(const ComputeState& state, uint32_t entry);

    // The pipe point to wait for before overwriting memory that pending work
    // may still use: 7 graphics, 5 compute, 1 transfer, 0 none.
    uint32_t GetPendingWaitPoint() const;

    uint32_t PendingWorkMask() const { return pendingWork_; }
    void SetPendingWork(uint32_t bits) { pendingWork_ |= bits; }
    void ClearPendingWork(uint32_t bits) { pendingWork_ &= ~bits; }
    const ComputeState& GetComputeState() const { return computeState_; }
    const ComputeState& SavedComputeState() const { return savedComputeState_; }
    bool InInternalOperation() const { return internalOperation_; }
    bool QueryKindActive(uint32_t kind) const { return kind < QueryKindCount && queryKindFlags_[kind] != 0; }
    // Active queries of a kind; the hardware layers count them.
    uint32_t& QueryKindCounter(uint32_t kind) { return queryKindCounters_[kind]; }
    GpuMemory* TimestampMemory() const { return timestampMemory_; }
    uint64_t TimestampOffset() const { return timestampOffset_; }
    uint32_t SupportedEngineMask() const { return supportedEngines_; }
    void SetSupportedEngineMask(uint32_t mask) { supportedEngines_ = mask; }
    uint32_t GfxIpLevel() const { return gfxIpLevel_; }
    // The device's user-data entry count, at most 16.
    uint32_t UserDataEntryCount() const;
    PerfExperiment* CurrentPerfExperiment() const { return currentExperiment_; }
    bool InPerfExperiment() const { return perfExperiment_; }
    const ChunkVector& GeneratedDataChunks() const { return generatedData_.Active(); }
    // Query slots ({first byte, last byte}) whose end sample was recorded
    // since the last wait for the end of the pipe: a reset of them must
    // wait first. Emptied by every reset of the recording state.
    TreeMap& PendingQueryRanges() { return pendingQueryRanges_; }
    // Notes the range; out of memory fails the recording (-4).
    void AddPendingQueryRange(uint64_t first, uint64_t last);

protected:
    // Room for generated (indirect) commands: a kept chunk first, else a new
    // one from the embedded-data pool. A failure becomes the recording error
    // and the chunk returned is one whose contents never reach the GPU.
    CmdStreamChunk* GetNextGeneratedDataChunk();
    void ResetGeneratedData(bool returnToAllocator);
    CmdStreamChunk* CurrentGeneratedDataChunk() const { return generatedCurrent_; }
    void ClearPerfExperiment() { currentExperiment_ = nullptr; }
    void PausePerfExperiment();
    void ResumePerfExperiment();

    ComputeState computeState_ = {};
    ComputeState savedComputeState_ = {};

private:
    uint32_t PerfEngineMask() const;

    // Hands the regions, converted from tiles to texels, to copy; when they
    // cannot be held the recording error becomes -4 and nothing is copied.
    template <typename Copy>
    void ForwardTiledRegions(const Image& image, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                             Copy&& copy);

    PrefetchControl* prefetch_;
    const ResourceProcessing* resourceProcessing_ = nullptr;
    uint32_t supportedEngines_ = 0;
    uint32_t pendingWork_ = 0;
    DataChunkList generatedData_;
    TreeMap pendingQueryRanges_;
    CmdStreamChunk* generatedCurrent_ = nullptr;
    PerfExperiment* currentExperiment_ = nullptr;
    bool experimentActive_ = false; // begun and not ended in this recording
    uint32_t gfxIpLevel_;
    uint8_t queryKindFlags_[QueryKindCount] = {1, 1, 1};
    uint32_t queryKindCounters_[QueryKindCount] = {};
    GpuMemory* timestampMemory_ = nullptr;
    uint64_t timestampOffset_ = 0;
    bool internalOperation_ = false;
    bool perfExperiment_ = false;
};

} // namespace Platform
