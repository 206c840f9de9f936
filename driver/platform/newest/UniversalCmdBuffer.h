#pragma once
// The newest generation's command buffer of the universal engine: a
// draw-engine and a constant-engine stream, the recorded state that binding
// marks dirty for the next draw, and the prologue and epilogue around every
// recording. It sits on the platform's universal base, so the copies,
// fills, clears and resolves that base forwards reach the device's blit
// paths.
#include "core/CoreSettings.h"
#include "core/UniversalCmdBuffer.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/BlitGraphicsCmdBuffer.h"
#include "newest/Barrier.h"
#include "newest/CeTables.h"
#include "newest/ShaderPrefetcher.h"
#include "newest/CmdStream.h"
#include "newest/DrawTime.h"
#include "newest/PacketBuilder.h"
#include "newest/UserDataWriters.h"

#include <cstdint>

namespace Ardo4 {

struct Settings;
class ColorBlendState;
class ComputePipeline;
struct ComputeUserDataLayout;
class DepthStencilState;
class GraphicsPipeline;
class MsaaState;

// The settings word the command buffer folds its settings into once, at
// construction.
uint32_t CachedSettingsWord(const Settings& settings, const ::Platform::CoreSettings& core, uint32_t publicSettings);
// Binning fields packed as the draw-time code reads them.
uint32_t BinningDefaults(const Settings& settings);

// A stream-output buffer as the caller binds it; no address unbinds.
struct StreamOutTarget {
    uint64_t gpuAddr;
    uint64_t size; // bytes
};

class UniversalCmdBuffer final : public ::Platform::UniversalCmdBuffer,
                                 public GfxIp::BlitCmdBuffer,
                                 public GfxIp::BlitGraphicsCmdBuffer {
    friend struct DrawTime;

public:
    // cachedSettings bits the prologue and epilogue read.
    static constexpr uint32_t CachedFillModeMask = 0x7;
    static constexpr uint32_t CachedClearA003Bit1 = 1u << 3;
    static constexpr uint32_t CachedClearA003Bits3And5 = 1u << 4;
    static constexpr uint32_t CachedBinSizeBit18 = 1u << 5;
    static constexpr uint32_t CachedGsModeReset = 1u << 17;
    static constexpr uint32_t CachedDeveloperCallback = 1u << 20;

    // gfxStateFlags bits.
    static constexpr uint32_t DmaPending = 1u << 6;
    static constexpr uint32_t DmaPendingTail = 1u << 7;
    // Set by every reset of the recording state: the first query reset of
    // a recording waits for the end of the pipe.
    static constexpr uint32_t QueryResetWait = 1u << 9;
    // ceSyncFlags bit 5: the draw engine must count after its next work.
    static constexpr uint32_t CeWaitedOnCe = CeSyncIncrementDe;
    // Entries of the indirect user-data table the object keeps a copy of.
    static constexpr uint32_t MaxIndirectUserData = 256;
    // beginFlags bit 6: no constant-engine wait at begin and end.
    static constexpr uint32_t BeginNoCeWait = 1u << 6;
    // Engines the universal command buffer runs work on: universal, compute
    // and DMA.
    static constexpr uint32_t UniversalEngines = 7;

    // Registers the fixed-function state writes.
    static constexpr uint32_t RegDepthBoundsMin = 0xA008;
    static constexpr uint32_t RegGlobalScissorTopLeft = 0xA081;
    static constexpr uint32_t RegRestartIndex = 0xA103;
    static constexpr uint32_t RegBlendRed = 0xA105;
    static constexpr uint32_t RegStencilRefMaskFront = 0xA10C;
    static constexpr uint32_t RegUserClipPlane0 = 0xA16F;
    static constexpr uint32_t RegSuControl = 0xA205;
    static constexpr uint32_t RegPointSize = 0xA280;
    static constexpr uint32_t RegHiSCompare0 = 0xA2B0;
    static constexpr uint32_t RegDepthBiasClamp = 0xA2DF;
    static constexpr uint32_t RegPrimitiveType = 0xC242;
    static constexpr uint32_t RegLodCompensation = 0xC382;
    static constexpr uint32_t RegSampleOrder = 0xA2F5;
    static constexpr uint32_t RegAaConfig = 0xA2F8;
    static constexpr uint32_t RegColorInfo0 = 0xA31C;
    static constexpr uint32_t RegTargetWindow = 0xA090;
    static constexpr uint32_t RegDepthInfo = 0xA005;
    static constexpr uint32_t RegDepthSize = 0xA00C;
    static constexpr uint32_t RegDepthZInfo = 0xA00E;
    static constexpr uint32_t RegExportFormats = 0xA1D5;

    // Events a change of targets writes.
    static constexpr uint32_t EventTargetFlush = 0x0E;
    static constexpr uint32_t EventDepthMetadataFlush = 0x2C;
    static constexpr uint32_t EventColorMetadataFlush = 0x2E;
    static constexpr uint32_t EventColorDataFlush = 0x31;
    static constexpr uint32_t EventEndOfPipeFlush = 0x28;
    static constexpr uint32_t RegSamplePositions = 0xA2FE;

    // The settings are the device's (their defaults on a device of another
    // layer); they are copied, so later changes do not reach this object.
    UniversalCmdBuffer(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo);
    UniversalCmdBuffer(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo,
                       const Settings& settings);
    ~UniversalCmdBuffer() override;

    ::Platform::Result Init(const ::Platform::CmdBufferInternalCreateInfo& info) override;
    ::Platform::Result Reset(::Platform::CmdAllocator* allocator, bool returnMemory) override;
    // The postamble has already ended both streams; ending them again would
    // close their last chunks twice.
    ::Platform::Result End() override;

    ::Platform::Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void ResetState() override;
    // Occlusion queries also keep constant-engine sync bit 0 (precise
    // counts): set by a query that does not ask for imprecise counts (flags
    // bit 0), cleared when the last one ends; a precise query joining
    // imprecise ones marks the count state dirty (0x100).
    void AddQuery(uint32_t kind, uint32_t flags) override;
    void RemoveQuery(uint32_t kind) override;
    // Occlusion marks the count state dirty; the statistics kinds start and
    // stop their counters with an event (0x19, 0x1A) on the draw engine.
    void StartQueryKind(uint32_t kind) override;
    void StopQueryKind(uint32_t kind) override;
    ::Platform::Result AddPreamble() override;
    ::Platform::Result AddPostamble() override;
    // Events are written at their pipe point (UniversalEventCommands.cpp):
    // 0 by a data write as the command processor reaches it, 1-5 and 7 by
    // an end-of-pipe release; 6 is narrowed by the work still in flight.
    void WriteEventCmd(::Platform::GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) override;
    void WriteEventAtPipePoint(uint64_t address, uint32_t pipePoint, uint32_t value);
    // The 64-bit GPU timestamp: copied at once at pipe point 0, else
    // released at the end of the pipe.
    void CmdWriteTimestamp(uint32_t pipePoint, const ::Platform::GpuMemory& dst, uint64_t dstOffset) override;
    // One memory-atomic packet of the operation's hardware code; an
    // operation outside the platform's 22 records nothing.
    void CmdMemoryAtomic(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t srcData,
                         uint32_t operation) override;
    // The command processor waits until the register or memory dword, under
    // the mask, compares true with the data.
    void CmdWaitRegisterValue(uint32_t registerOffset, uint32_t data, uint32_t mask, uint32_t compareFunc) override;
    void CmdWaitMemoryValue(const ::Platform::GpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                            uint32_t compareFunc) override;
    uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const override;
    // Never predicated: the barrier runs with predication off and puts it
    // back on every path. A failure inside it stays in the status.
    void CmdBarrier(const ::Platform::BarrierInfo& barrier) override;
    // Stores the index data for the draw-time validators and marks what
    // changed; nothing is written until a draw needs it.
    void CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) override;
    // Bind point 0 compute, 1 graphics; any other fails the recording with
    // "invalid value". Null unbinds and writes nothing.
    void CmdBindPipeline(uint32_t bindPoint, const ::Platform::Pipeline* pipeline) override;
    // State objects write their prebuilt images; null unbinds and writes
    // nothing.
    void CmdBindMsaaState(const MsaaState* state);
    void CmdBindColorBlendState(const ColorBlendState* state);
    void CmdBindDepthStencilState(const DepthStencilState* state);
    // Each bound view writes its slot's packets for its layout; slots no
    // longer bound are switched off and a missing depth target binds the
    // null one. Replacing a bound view flushes the targets
    // (UniversalTargets.cpp).
    void CmdBindTargets(const ::Platform::BindTargetParams& params) override;
    // One predication packet over the memory (or the query slot); without
    // either the predicate is off.
    void CmdSetPredication(const ::Platform::PredicationParams& params) override;
    uint32_t BoundTargetMask() const { return boundTargetMask_; }
    void CmdSetInputAssemblyState(const ::Platform::InputAssemblyStateParams& params) override;
    void CmdSetTriangleRasterState(const ::Platform::TriangleRasterStateParams& params) override;
    void CmdSetPointLineRasterState(const ::Platform::PointLineRasterStateParams& params) override;
    void CmdSetDepthBiasState(const ::Platform::DepthBiasParams& params) override;
    void CmdSetStencilRefMasks(const ::Platform::StencilRefMaskParams& params) override;
    void CmdSetBlendConst(const float (&constants)[4]) override;
    void CmdSetDepthBounds(float minDepth, float maxDepth) override;
    void CmdSetGlobalScissor(const ::Platform::GlobalScissorParams& params) override;
    // Viewports and scissors are kept for draw time; more than sixteen fail
    // the recording with "invalid value".
    void CmdSetViewports(const ::Platform::ViewportParams& params) override;
    void CmdSetScissorRects(const ::Platform::ScissorRectParams& params) override;
    // Keeps the pattern and writes the sample order, the packed positions
    // and the largest distance from the pixel centre.
    void CmdSetMsaaQuadSamplePattern(uint32_t sampleCount, const ::Platform::MsaaQuadSamplePattern& pattern) override;
    // The palette's compute or graphics register image; compute binds are
    // ignored while cachedSettings bit 13 is set.
    void CmdBindBorderColorPalette(uint32_t bindPoint, const ::Platform::BorderColorPalette* palette) override;
    // Draw-time writers: viewport transforms, guard band and depth ranges,
    // and the scissors, written as they are or through the register filter,
    // each staging its values for the viewport-state table. A viewport per
    // primitive (validated state bit 0) writes all of them, else only the
    // first.
    uint32_t* WriteViewports(uint32_t* space);
    uint32_t* WriteViewportsFiltered(uint32_t* space);
    uint32_t* WriteScissors(uint32_t* space);
    uint32_t* WriteScissorsFiltered(uint32_t* space);
    // At draw time, for pipelines that read the viewport-state table: the
    // parts staged since the last upload go into constant-engine RAM, the
    // table is dumped into its next slot and, outside nested command
    // buffers, a moved table's address goes to 0x2C88-0x2C89.
    uint32_t* UploadViewportStateTable(uint32_t* de);
    // Two words per scissor rectangle, clipped to its viewport; answers the
    // dword count.
    uint32_t BuildScissorRects(uint32_t* out) const;

    // What the writers stage for the shaders: the header's clip factors and
    // guard band, six transform values per viewport, two scissor words per
    // rectangle.
    struct ViewportStateTable {
        uint32_t header[13];
        float transforms[6 * ::Platform::MaxViewports];
        uint32_t scissors[2 * ::Platform::MaxViewports];
    };
    const ViewportStateTable& StagedViewportState() const { return viewportTable_; }
    uint32_t ValidatedState() const { return validatedState_; }
    // The bound pipeline's vertex-offset register (the first instance goes
    // to the next one) and draw-index register, and its first-index and
    // log2-index-size registers; 0 for none.
    uint32_t VertexOffsetUserDataReg() const { return pipelineUserDataRegs_[0]; }
    uint32_t DrawIndexUserDataReg() const { return pipelineUserDataRegs_[1]; }
    uint32_t FirstIndexUserDataReg() const { return firstIndexUserDataReg_; }
    uint32_t IndexSizeUserDataReg() const { return indexSizeUserDataReg_; }
    // Shadow-valid bits of the draw-time registers a pipeline's user-data
    // registers feed.
    static constexpr uint32_t ShadowValidFirstInstance = 0x1;
    static constexpr uint32_t ShadowValidVertexOffset = 0x2;
    static constexpr uint32_t ShadowValidFirstIndex = 0x8;
    const ::Platform::MsaaQuadSamplePattern& QuadSamplePattern() const { return quadSamplePattern_; }
    uint32_t SamplePatternSamples() const { return samplePatternSamples_; }
    const ::Platform::BorderColorPalette* BoundPalette(uint32_t bindPoint) const { return palettes_[bindPoint & 1]; }
    uint32_t PaletteDirty(uint32_t bindPoint) const { return paletteDirty_[bindPoint & 1]; }
    static constexpr uint32_t CachedNoComputePalette = 1u << 13;
    // Planes past the sixth are refused with "invalid value".
    void CmdSetUserClipPlanes(uint32_t firstPlane, uint32_t planeCount, const float (*planes)[4]) override;
    void CmdSetHiSCompareState0(const ::Platform::HiSCompareParams& params) override;
    void CmdSetHiSCompareState1(const ::Platform::HiSCompareParams& params) override;
    void CmdSetAnisotropicLodCompensation(const float (&compensation)[4]) override;
    // Memory copies and fills through the command processor's DMA engine,
    // updates as data writes; fills and updates take whole dwords (else the
    // recording error is -13).
    void CmdCopyMemory(const ::Platform::GpuMemory& src, const ::Platform::GpuMemory& dst, uint32_t regionCount,
                       const ::Platform::MemoryCopyRegion* regions) override;
    void CmdFillMemory(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) override;
    // Queries of this generation's pools, on the draw engine's stream; the
    // pool counts them with AddQuery and RemoveQuery.
    void CmdBeginQuery(::Platform::QueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags) override;
    void CmdEndQuery(::Platform::QueryPool& pool, uint32_t queryType, uint32_t slot) override;
    // The pool's reset with packets on the draw engine's stream; a range of
    // no slots or past the pool fails the recording with "invalid value", a
    // pool without memory with -30.
    void CmdResetQueryPool(::Platform::QueryPool& pool, uint32_t firstSlot, uint32_t count) override;
    // Occlusion counts (64-bit, waited for, optionally accumulated) summed
    // by the command processor into 8-byte results; -9 for a range outside
    // the destination; other copies are "unavailable".
    void CmdCopyQueryResults(::Platform::QueryPool& pool, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                             const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint32_t flags) override;
    void CmdUpdateMemory(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                         const uint32_t* data) override;

    // Stream output: the four buffers' sizes go to their registers, their
    // descriptors (with the bound pipeline's strides) into the stream-out
    // table in constant-engine RAM.
    static constexpr uint32_t StreamOutBuffers = 4;
    static constexpr uint32_t RegStreamOutSize0 = 0xA2B4;
    // Descriptor word 2 is minus this unit; no device reports its own yet.
    static constexpr uint32_t StreamOutStrideUnit = 1;
    void CmdBindStreamOutTargets(const StreamOutTarget (&targets)[StreamOutBuffers]);
    const uint32_t* StreamOutDescriptor(uint32_t buffer) const { return streamOutDescriptors_[buffer & 3]; }

    // Lays out the constant-engine tables; Init gives the device's layout.
    // -9 for more indirect entries than the object holds or rings the
    // tables cannot use.
    ::Platform::Result InitCeTables(const CeTableParams& params);
    // Indirect user data (table 0) and the client's constant-engine RAM.
    // A failure is left in the recording error.
    void CmdSetIndirectUserData(uint32_t tableId, uint32_t dwordOffset, uint32_t dwordCount, const uint32_t* values);
    void CmdSetIndirectUserDataWatermark(uint32_t tableId, uint32_t watermark);
    void CmdLoadCeRam(const ::Platform::GpuMemory* memory, uint64_t offset, uint32_t ramOffset, uint32_t dwordCount);
    void CmdWriteCeRam(const uint32_t* values, uint32_t ramOffset, uint32_t dwordCount);
    void CmdDumpCeRam(const ::Platform::GpuMemory* memory, uint64_t offset, uint32_t ramOffset, uint32_t dwordCount,
                      uint32_t ringPosition, uint32_t ringSize);

    // The blit side (UniversalBlitSide.cpp): the blit manager's compute work
    // records through the command buffer's own binds, user data and
    // dispatches. Saving and restoring take the state this layer keeps, so
    // the caller's pipeline and user data come back after the blit.
    void CmdSaveComputeState(uint32_t flags) override;
    void CmdRestoreComputeState(uint32_t flags) override;
    using ::Platform::UniversalCmdBuffer::CmdBindPipeline;
    // Internal pipelines of this layer bind like any other at their own
    // bind point; anything else is "unavailable".
    void CmdBindPipeline(GfxIp::PipelineBindPoint bindPoint, const GfxIp::InternalPipeline* pipeline) override;
    uint32_t* AllocateEmbeddedUserData(uint32_t dwords, uint32_t alignDwords, GfxIp::PipelineBindPoint bindPoint,
                                       uint32_t entry) override;
    void CmdSetUserData(GfxIp::PipelineBindPoint bindPoint, uint32_t firstEntry, uint32_t count,
                        const uint32_t* values) override;
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override;
    // The blit manager's draws (UniversalBlitGraphics.cpp): its state
    // objects are this layer's; saving and restoring cover the state the
    // blits change, rebinding only what differs.
    GfxIp::BlitGraphicsCmdBuffer* Graphics() override { return this; }
    void CmdSaveGraphicsState() override;
    void CmdRestoreGraphicsState() override;
    void SetGraphicsState(const ::Platform::GraphicsState& state) override;
    void CmdBindMsaaState(const GfxIp::InternalObject* state) override;
    void CmdBindColorBlendState(const GfxIp::InternalObject* state) override;
    void CmdBindDepthStencilState(const GfxIp::InternalObject* state) override;
    // The state objects the API binds (UniversalStateObjectBinds.cpp).
    void CmdBindStateObject(::Platform::StateKind kind, const ::Platform::StateObject* state) override;
    void CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance, uint32_t instanceCount) override;
    // Nothing when the bound pipeline already exports the format to the
    // slot, computed no export formats, or the chip has no such registers.
    void OverrideColorExportFormat(const ::Platform::SwizzledFormat& format, uint32_t slot) override;
    bool ClientPredicationActive() const override { return predicateEnable_; }
    ::Platform::VirtualLinearAllocator* LinearAllocator() override { return ::Platform::CmdBuffer::LinearAllocator(); }

    // Copies that need a window onto memory beyond the transfer window's
    // reach are refused with "unavailable": this layer moves no windows yet.
    void BeginTransferWindows(const ::Platform::GpuMemory* memory, uint32_t pieceCount,
                              const uint64_t* windowBases) override;
    void SetTransferWindow(uint64_t windowBase) override;
    void EndTransferWindows() override;
    void SetRecordedStatus(::Platform::Result status) override { SetRecordingError(status); }
    uint32_t EngineType() const override { return ::Platform::CmdBuffer::EngineType(); }

    // A pipeline that runs its vertex work on the geometry stage was bound
    // at some time in this object's life.
    bool UsesGsVertexPipelines() const override { return (pipelineFlags_ & 1u) != 0; }

    CmdStream& DrawEngineStream() { return deCmdStream_; }
    CmdStream& ConstantEngineStream() { return ceCmdStream_; }
    const PacketBuilder& Packets() const { return packetBuilder_; }
    const ShaderPrefetcher& Prefetcher() const { return prefetcher_; }
    uint32_t CachedSettings() const { return cachedSettings_; }
    uint32_t GetBinningDefaults() const { return binningDefaults_; }
    uint32_t GfxStateFlags() const { return gfxStateFlags_; }
    void SetGfxStateFlags(uint32_t bits) { gfxStateFlags_ |= bits; }
    void ClearGfxStateFlags(uint32_t bits) { gfxStateFlags_ &= ~bits; }
    uint32_t StateDirty() const { return stateDirty_; }
    uint32_t StateDirty2() const { return stateDirty2_; }
    uint32_t StateDirtyAccum() const { return stateDirtyAccum_; }
    uint32_t CeSyncFlags() const { return ceTables_.Sync().ceSyncFlags; }
    CeTables& GetCeTables() { return ceTables_; }
    const uint32_t* IndirectUserData() const { return indirectUserData_; }
    uint32_t BinSizeShadow() const { return binSizeShadow_; }
    bool BinningEnabledLast() const { return binningEnabledLast_ != 0; }
    uint32_t BlendCacheWord(uint32_t target, uint32_t word) const { return blendCache_[target][word]; }
    bool IsNested() const { return nested_; }
    bool PredicateEnable() const { return predicateEnable_; }
    void SetPredicateEnable(bool enable) { predicateEnable_ = enable; }
    const BarrierTracking& GetBarrierTracking() const { return barrierTracking_; }
    BarrierTracking& GetBarrierTracking() { return barrierTracking_; }
    uint32_t DrawDirty() const { return drawDirty_; }
    const DrawRegisterShadows& DrawShadows() const { return drawShadows_; }
    uint32_t ShadowValid() const { return shadowValid_; }
    uint64_t IndexAddress() const { return indexAddress_; }
    uint32_t IndexCount() const { return indexCount_; }
    uint32_t IndexTypeWord() const { return indexTypeWord_; }
    uint32_t CeTablesDirty() const { return ceTablesDirty_; }
    const GraphicsPipeline* BoundGraphicsPipeline() const { return graphicsPipeline_; }
    const ComputePipeline* BoundComputePipeline() const { return computePipeline_; }
    uint32_t PipelineDirty() const { return pipelineDirty_; }
    const UserDataShadow& GraphicsUserData() const { return graphicsUserData_; }
    static constexpr uint32_t PipelineDirtyCompute = 0x1;
    static constexpr uint32_t PipelineDirtyGraphics = 0x2;
    const UserDataShadow& ComputeUserData() const { return computeUserData_; }
    // Compute user data goes to the registers the bound pipeline's layout
    // names for each entry. Without a pipeline, or for one whose layout
    // names none, the first twelve entries go to the registers from
    // RegComputeUserData0 on: past 0x2E40 and 0x2E41, which hold the
    // driver's ring table and the pipeline's internal table.
    static constexpr uint32_t RegComputeUserData0 = 0x2E42;
    static constexpr uint32_t ComputeUserDataRegisters = 12;
    // The register of each of the first 16 entries that compute user data
    // is written to now (0: none).
    const uint16_t* ComputeUserDataRegs() const;
    static constexpr uint32_t ShaderTypeCompute = 1;
    uint32_t PrimitiveCode() const { return primitiveCode_; }
    uint32_t RasterRegister() const { return rasterRegister_; }
    const uint8_t* StencilRefMasks() const { return stencilRefMasks_; }
    const MsaaState* BoundMsaaState() const { return msaaState_; }
    const ColorBlendState* BoundColorBlendState() const { return colorBlendState_; }
    const DepthStencilState* BoundDepthStencilState() const { return depthStencilState_; }

    // Draw-dirty bits of the index data: type, address, count.
    static constexpr uint32_t DrawDirtyIndexType = 0x1;
    static constexpr uint32_t DrawDirtyIndexAddress = 0x2;
    static constexpr uint32_t DrawDirtyIndexCount = 0x4;
    // Shadowed register values that a new index type or address makes stale.
    static constexpr uint32_t ShadowValidIndexType = 0x10;
    static constexpr uint32_t ShadowValidIndexAddress = 0x200;

private:
    void WritePrologue();
    void WriteWait(uint32_t function, uint64_t addressOrRegister, uint32_t data, uint32_t mask);
    // Data-transfer packets of at most the packet's byte count each.
    void WriteTransfers(uint64_t dstAddr, uint32_t srcSel, uint64_t srcAddr, uint32_t data, uint64_t bytes);
    void WriteEpilogue();
    // The atomic add of 1 to a chunk's completion counter.
    uint32_t* WriteCounterIncrement(uint64_t address, uint32_t* p) const;
    uint32_t* WriteStateImage(const uint32_t* image, uint32_t dwords, uint32_t* space);
    void BindComputePipeline(const ComputePipeline* pipeline);
    void BindGraphicsPipeline(const GraphicsPipeline* pipeline);
    // Graphics user-data writers: without a pipeline the values are only
    // kept; with one they go to the registers of its stages.
    static void StoreGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                      const uint32_t* values);
    static void WriteGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                      const uint32_t* values);
    // The same for a pipeline whose layout spills: the spilled entries go
    // into constant-engine RAM as well.
    static void WriteSpillingGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                              const uint32_t* values);
    void WriteGraphicsUserDataEntries(uint32_t first, uint32_t count, const uint32_t* values, bool spill);
    // What a graphics bind does after the pipeline's own images: the user
    // data, the constant-engine tables the new layout reads, the viewport
    // mode and the draw-time user-data registers.
    void BindGraphicsUserData(const GraphicsPipeline& pipeline);
    void BindViewportIndexMode(const GraphicsPipeline& pipeline);
    void BindDrawUserDataRegisters(const GraphicsUserDataLayout& layout);
    // The descriptors take a newly bound pipeline's strides; the changed
    // words go into constant-engine RAM at ce.
    uint32_t* UpdateStreamOutStrides(const GraphicsPipeline& pipeline, uint32_t* ce);
    void ResetStreamOutDescriptors();
    // Compute user data into the registers of ComputeUserDataRegs() at
    // once, spilled entries into constant-engine RAM.
    static void WriteComputeUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                     const uint32_t* values);
    bool UserDataFits(uint32_t first, uint32_t count);
    // Mirrors the bound compute pipeline and user data into the base's
    // compute block, which the base's save and restore work on.
    void SyncComputeState();
    uint32_t* ClearUnboundColorTargets(uint32_t newMask, uint32_t oldMask, uint32_t* p);
    uint32_t* WriteNullDepthTarget(uint32_t* p);
    // Copies the state this layer keeps into the base's graphics record,
    // which saving and restoring work on.
    void SyncGraphicsState();
    void StageViewports(uint32_t* guardBand, uint32_t* transforms, uint32_t* depthRanges, uint32_t* count);
    // Operations whose bodies come with later work record nothing and leave
    // "unavailable" in the command buffer's status.
    static void UnavailableUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t, uint32_t, const uint32_t*);

    CmdStreamSetup streamSetup_;
    PacketBuilder packetBuilder_;
    // Warms the caches with a bound pipeline's code; the base's Begin
    // switches its masks by build flag bit 3.
    ::Platform::PrefetchControl prefetchControl_ = {127, 127};
    ShaderPrefetcher prefetcher_;
    CmdStream deCmdStream_;
    CmdStream ceCmdStream_;
    bool nested_;
    uint32_t hwLevel_;
    bool blendCacheCleared_;
    uint32_t cachedSettings_ = 0;
    uint32_t binningDefaults_ = 0;
    uint16_t customBinSize_[2] = {};
    uint32_t gfxStateFlags_ = 0;
    CeTables ceTables_;
    uint32_t indirectUserData_[MaxIndirectUserData] = {};
    uint16_t stateDirty_ = 0;
    uint16_t stateDirty2_ = 0;
    uint32_t stateDirtyAccum_ = 0;
    uint32_t binSizeShadow_ = 0;
    uint8_t binningEnabledLast_ = 0;
    uint32_t pipelineBinningMode_ = 0;
    // Log2 of the device's shader engines and of its arrays per engine; 3
    // for a count the bin-size tables do not cover.
    uint8_t log2Se_ = 3;
    uint8_t log2Sh_ = 3;
    uint8_t pipelineFlags_ = 0;
    // Settings of the events that tell the engine vertex work moved onto
    // the geometry stage.
    bool gsEnterEvent_ = false;
    bool gsVertexEvent_ = false;
    // Point and line state as the prologue may set it: point size, line
    // width, minimum and maximum point size.
    float pointLineRaster_[4] = {};
    uint32_t blendCache_[8][2] = {};
    bool predicateEnable_ = false;
    uint32_t boundTargetMask_ = 0;
    // Settings the target binds read: no flush event on a change, and the
    // null depth target's 0xA018.
    bool noTargetFlushEvent_ = false;
    uint32_t nullDepthControl_ = 0;
    BarrierTracking barrierTracking_;
    uint32_t drawDirty_ = 0;
    DrawRegisterShadows drawShadows_ = {};
    uint32_t shadowValid_ = 0;
    uint64_t indexAddress_ = 0;
    uint32_t indexCount_ = 0;
    uint32_t indexType_ = 0;
    uint32_t indexTypeWord_ = 0;
    // Fixed-function state as last set, for the draw-time validators and
    // the viewport-state table.
    uint32_t ceTablesDirty_ = 0;
    const MsaaState* msaaState_ = nullptr;
    const ColorBlendState* colorBlendState_ = nullptr;
    const DepthStencilState* depthStencilState_ = nullptr;
    ::Platform::InputAssemblyStateParams inputAssembly_{};
    uint32_t primitiveCode_ = 0;
    ::Platform::TriangleRasterStateParams triangleRaster_{};
    uint32_t rasterRegister_ = 0;
    ::Platform::DepthBiasParams depthBias_{};
    uint8_t stencilRefMasks_[8] = {};
    float blendConst_[4] = {};
    float depthBounds_[2] = {};
    ::Platform::GlobalScissorParams globalScissor_{};
    // Bound pipelines, the graphics signature and user-data stages, the
    // values of the graphics user data and the two registers every
    // graphics bind may skip.
    const ComputePipeline* computePipeline_ = nullptr;
    const GraphicsPipeline* graphicsPipeline_ = nullptr;
    const GraphicsUserDataLayout* graphicsLayout_ = nullptr;
    const ComputeUserDataLayout* computeLayout_ = nullptr;
    // The bound compute layout's register map when it maps any entry; null
    // for the fixed registers.
    const uint16_t* computeUserDataRegs_ = nullptr;
    uint16_t pipelineUserDataRegs_[2] = {};
    uint16_t firstIndexUserDataReg_ = 0;
    uint16_t indexSizeUserDataReg_ = 0;
    uint32_t graphicsStages_ = 0;
    uint32_t pipelineDirty_ = 0;
    uint32_t shadowA1B1_ = 0;
    uint32_t shadowA1B6_ = 0;
    UserDataShadow graphicsUserData_ = {};
    UserDataShadow computeUserData_ = {};
    uint32_t streamOutDescriptors_[StreamOutBuffers][4] = {};
    ::Platform::ViewportParams viewports_{};
    ::Platform::ScissorRectParams scissors_{};
    ViewportStateTable viewportTable_{};
    ::Platform::MsaaQuadSamplePattern quadSamplePattern_{};
    uint32_t samplePatternSamples_ = 0;
    const ::Platform::BorderColorPalette* palettes_[2] = {};
    uint32_t paletteDirty_[2] = {};
    // Bit 0: the bound pipeline picks a viewport per primitive.
    uint32_t validatedState_ = 0;
};

} // namespace Ardo4
