#pragma once
#include "core/BarrierInfo.h"
#include "core/BindTargetParams.h"
#include "core/CmdBufferInterface.h"
#include "core/CmdStream.h"
#include "core/DataChunkList.h"
#include "core/DynamicStateParams.h"
#include "core/MemoryCopyRegion.h"
#include "core/ResolveRegion.h"
#include "core/Result.h"
#include "core/StateObject.h"
#include "core/Vector.h"

#include <cstdint>

namespace Platform {

class PerfExperiment;

class BorderColorPalette;
class CmdAllocator;
class ICmdAllocator;
class Device;
class GpuEvent;
class GpuMemory;
class Image;
class Pipeline;
class QueryPool;
class VirtualLinearAllocator;

struct CmdBufferCreateInfo {
    ICmdAllocator* cmdAllocator;
    uint32_t queueType;
    uint32_t engineType;
    uint32_t flags;
};

struct CmdBufferBuildInfo {
    uint32_t flags;
    const void* inheritedState;
    const void* stateSource;
    VirtualLinearAllocator* linearAllocator;
};

struct CmdBufferInternalCreateInfo {
    uint32_t flags;
};

enum CmdBufferState : uint32_t {
    CmdBufferBuilding = 0,
    CmdBufferExecutable = 1,
    CmdBufferReset = 2,
};

struct MemoryReferenceRecord {
    uint32_t kind;
    uint64_t first;
    uint64_t second;
};

class CmdBuffer;
using CmdSetUserDataFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t firstEntry, uint32_t entryCount,
                                    const uint32_t* values);
using CmdDrawFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
using CmdDispatchFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t x, uint32_t y, uint32_t z);
using CmdDrawIndexedFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t firstIndex, uint32_t indexCount,
                                    int32_t vertexOffset, uint32_t firstInstance, uint32_t instanceCount);
// Indirect draws read `maximumCount` argument records `stride` bytes apart;
// with count memory the GPU reads the real count from it.
using CmdDrawIndirectFunc = void (*)(CmdBuffer* cmdBuffer, const GpuMemory& memory, uint64_t offset, uint32_t stride,
                                     uint32_t maximumCount, const GpuMemory* countMemory, uint64_t countOffset);
using CmdDispatchIndirectFunc = void (*)(CmdBuffer* cmdBuffer, const GpuMemory& memory, uint64_t offset);
using CmdDispatchOffsetFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t xOffset, uint32_t yOffset, uint32_t zOffset,
                                       uint32_t xDim, uint32_t yDim, uint32_t zDim);

// Draws and dispatches are called through this table, which the hardware
// layers fill; the base points every draw and dispatch at an empty function.
struct CmdFunctionTable {
    CmdSetUserDataFunc setUserData[2];
    void* reserved[2];
    CmdDrawFunc cmdDraw;
    CmdDrawIndexedFunc cmdDrawIndexed;
    CmdDrawIndirectFunc cmdDrawIndirectMulti;
    CmdDrawIndirectFunc cmdDrawIndexedIndirectMulti;
    CmdDispatchFunc cmdDispatch;
    CmdDispatchIndirectFunc cmdDispatchIndirect;
    CmdDispatchOffsetFunc cmdDispatchOffset;
};

// Index sizes of bound index data.
enum IndexType : uint32_t { IndexTypeIdx8 = 0, IndexTypeIdx16 = 1, IndexTypeIdx32 = 2, IndexTypeInvalid = 3 };

// Predicates that make the following work conditional: on an occlusion
// query's result (1) or on a 64-bit word in memory (3).
struct PredicationParams {
    const QueryPool* queryPool;
    uint32_t slot;
    const GpuMemory* memory;
    uint64_t offset;
    uint32_t predicateType;
    bool polarity;
    bool waitResults;
    bool accumulate;
};

inline constexpr uint32_t GpuEventSetValue = 0xDEADBEEF;
inline constexpr uint32_t GpuEventResetValue = 0xCAFEBABE;

// Root of every command buffer: the recording state machine, the sticky
// recording error, scratch and embedded data, GPU events and the memory
// references handed to the kernel driver at submission.
class CmdBuffer : public CmdBufferInterface {
public:
    CmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, CmdStream* mainStream);

    // Below every layer a command buffer is of this kind; null stays null.
    static CmdBuffer* Of(ICmdBuffer* cmdBuffer) { return cmdBuffer == nullptr ? nullptr : cmdBuffer->BaseCmdBuffer(); }
    void ReportRecordingError(Result error) override { SetRecordingError(error); }

    virtual void Destroy();
    virtual ~CmdBuffer();
    virtual Result Begin(const CmdBufferBuildInfo& info);
    virtual Result End();
    virtual Result Reset(CmdAllocator* allocator, bool returnMemory);
    virtual uint32_t GetEmbeddedDataLimit() const;
    virtual void CmdSetEvent(const GpuEvent* event, uint32_t pipePoint);
    virtual void CmdResetEvent(const GpuEvent* event, uint32_t pipePoint);
    virtual uint32_t* CmdAllocateEmbeddedData(uint32_t sizeDwords, uint32_t alignDwords, uint64_t* gpuVirtAddr);
    // A hardware layer that can wait, flush and change layouts overrides
    // this; without one the recording fails with "unavailable", so the work
    // never runs unsynchronised.
    virtual void CmdBarrier(const BarrierInfo& barrier);
    // Binding targets is the graphics engine's; a layer that has not built
    // it fails the recording with "unavailable".
    virtual void CmdBindTargets(const BindTargetParams& params);
    // Copies and fills run through internal pipelines on the graphics
    // engines; a layer without them fails the recording with "unavailable"
    // rather than leave the memory untouched unnoticed.
    virtual void CmdCopyMemory(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                               const MemoryCopyRegion* regions);
    virtual void CmdUpdateMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize, const uint32_t* data);
    virtual void CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data);
    // Resolves average, or take the minimum or maximum of, samples through
    // the graphics engines' resource processing.
    virtual void CmdResolveImage(const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout,
                                 ResolveMode mode, uint32_t regionCount, const ResolveRegion* regions, uint32_t flags);
    // The rest of what the API records. Each hardware layer overrides what
    // it has built; the rest fails the recording with "unavailable", so
    // nothing a game asked for is left out unnoticed. Bind point 0 is
    // compute, 1 graphics; a null pipeline unbinds.
    virtual void CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline);
    virtual void CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType);
    // Operations 0-21 are the API's atomics in order; 22 is none of them.
    virtual void CmdMemoryAtomic(const GpuMemory& dst, uint64_t dstOffset, uint64_t srcData, uint32_t operation);
    virtual void CmdWriteTimestamp(uint32_t pipePoint, const GpuMemory& dst, uint64_t dstOffset);
    // The global data share: byte offsets and sizes within it.
    virtual void CmdUpdateGds(uint32_t pipePoint, uint32_t gdsOffset, uint32_t dataSize, const uint32_t* data);
    virtual void CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const GpuMemory& src, uint64_t srcOffset,
                            uint32_t size);
    virtual void CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const GpuMemory& dst, uint64_t dstOffset,
                             uint32_t size, bool waitForWrite);
    virtual void CmdSetPredication(const PredicationParams& params);
    // Compare functions 0-7: never, less, equal, less or equal, greater,
    // not equal, greater or equal, always.
    virtual void CmdIf(const GpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask, uint32_t compareFunc);
    virtual void CmdElse();
    virtual void CmdEndIf();
    virtual void CmdWhile(const GpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask, uint32_t compareFunc);
    virtual void CmdEndWhile();
    virtual void CmdWaitRegisterValue(uint32_t registerOffset, uint32_t data, uint32_t mask, uint32_t compareFunc);
    virtual void CmdWaitMemoryValue(const GpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                                    uint32_t compareFunc);
    virtual void CmdCopyRegisterToMemory(uint32_t registerOffset, const GpuMemory& dst, uint64_t dstOffset);
    virtual void CmdInsertTraceMarker(uint32_t markerType, uint32_t data);
    // Queries: the hardware layer of a command buffer that records them
    // overrides these; here each is "unavailable", never a silent success.
    virtual void CmdBeginQuery(QueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags);
    virtual void CmdEndQuery(QueryPool& pool, uint32_t queryType, uint32_t slot);
    virtual void CmdResetQueryPool(QueryPool& pool, uint32_t firstSlot, uint32_t count);
    virtual void CmdCopyQueryResults(QueryPool& pool, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                                     const GpuMemory& dst, uint64_t dstOffset, uint32_t flags);
    // Sampling belongs to the engines that run shaders; elsewhere these
    // record nothing.
    virtual void CmdBeginPerfExperiment(PerfExperiment* experiment) { (void)experiment; }
    virtual void CmdUpdatePerfExperiment(PerfExperiment* experiment, uint32_t value) {
        (void)experiment;
        (void)value;
    }
    virtual void CmdEndPerfExperiment(PerfExperiment* experiment) { (void)experiment; }
    // A state object of the kind given, made by this command buffer's
    // hardware layer; null unbinds. A layer without them fails the recording
    // with "unavailable".
    virtual void CmdBindStateObject(StateKind kind, const StateObject* state);
    // Fixed-function state set without a state object.
    virtual void CmdSetInputAssemblyState(const InputAssemblyStateParams& params);
    virtual void CmdSetTriangleRasterState(const TriangleRasterStateParams& params);
    virtual void CmdSetPointLineRasterState(const PointLineRasterStateParams& params);
    virtual void CmdSetDepthBiasState(const DepthBiasParams& params);
    virtual void CmdSetStencilRefMasks(const StencilRefMaskParams& params);
    virtual void CmdSetBlendConst(const float (&constants)[4]);
    virtual void CmdSetDepthBounds(float minDepth, float maxDepth);
    virtual void CmdSetGlobalScissor(const GlobalScissorParams& params);
    virtual void CmdSetViewports(const ViewportParams& params);
    virtual void CmdSetMsaaQuadSamplePattern(uint32_t sampleCount, const MsaaQuadSamplePattern& pattern);
    // Bind point 0 compute, 1 graphics; a null palette unbinds.
    virtual void CmdBindBorderColorPalette(uint32_t bindPoint, const BorderColorPalette* palette);
    virtual void CmdSetScissorRects(const ScissorRectParams& params);
    virtual void CmdSetUserClipPlanes(uint32_t firstPlane, uint32_t planeCount, const float (*planes)[4]);
    virtual void CmdSetHiSCompareState0(const HiSCompareParams& params);
    virtual void CmdSetHiSCompareState1(const HiSCompareParams& params);
    virtual void CmdSetAnisotropicLodCompensation(const float (&compensation)[4]);
    // Loads a register from a dword of memory; a layer without the packet
    // fails the recording with "unavailable".
    virtual void CmdLoadRegisterFromMemory(uint64_t gpuAddr, uint32_t registerOffset);

    // Internal operations.
    virtual Result Init(const CmdBufferInternalCreateInfo& info);
    virtual void AddStreamChunkReferences() = 0;
    virtual uint32_t GetCmdStreamCount() const = 0;
    virtual CmdStream* GetCmdStream(uint32_t index) const = 0;
    virtual bool QueryLayerState() const { return false; }
    // A pipeline that runs its vertex work on the geometry stage was bound.
    virtual bool UsesGsVertexPipelines() const { return false; }
    virtual void AddMemoryReference(GpuMemory* memory, uint32_t count, const uint64_t* values);
    virtual void AddMemoryLocation(uint64_t value) { (void)value; }
    virtual void EndMemoryReferences(const uint64_t* values) { (void)values; }
    virtual Result AddPreamble() = 0;
    virtual Result AddPostamble() { return Success; }
    virtual Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst);
    virtual void ResetState() {}
    virtual void WriteEventCmd(GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) = 0;
    virtual uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const {
        (void)writePtr;
        (void)dwords;
        return nullptr;
    }
    // Checks before a submission; the hardware layers refuse what they cannot run.
    virtual Result PreSubmitCheck() { return Success; }
    // Counts one more submission of each stream's chunks.
    virtual void IncrementSubmitCount() { AddStreamChunkReferences(); }

    uint32_t* AllocateEmbeddedData(uint32_t sizeDwords, uint32_t alignDwords, GpuMemory** memory, uint64_t* offset);
    void ResetEmbeddedData(bool returnToAllocator);
    CmdStreamChunk* GetNextEmbeddedDataChunk();
    void ReturnLinearAllocator();
    void RecordMemoryLocation(CmdStream* stream, uint64_t value);
    bool HasMarkedStreams() const;

    // Set by the hardware layer when the command buffer ends so that the
    // next one of a submission can be chained to it.
    bool IsChainable() const { return (flags_ & FlagChainable) != 0; }
    // Whether a queue may stage (copy) the command buffer's chunks before
    // submitting them; the hardware layer clears it for buffers whose
    // commands refer to where they lie.
    bool IsStageable() const { return (flags_ & FlagNotStageable) == 0; }
    void SetStageable(bool stageable) {
        flags_ = stageable ? (flags_ & ~FlagNotStageable) : (flags_ | FlagNotStageable);
    }
    void SetChainable(bool chainable) { flags_ = chainable ? (flags_ | FlagChainable) : (flags_ & ~FlagChainable); }

    CmdBufferState State() const { return state_; }
    uint32_t QueueType() const { return createInfo_.queueType; }
    uint32_t EngineType() const { return engineType_; }
    uint32_t BuildFlags() const { return buildFlags_; }
    Result RecordingError() const { return recordingError_; }
    uint64_t PagingFence() const { return pagingFence_; }
    CmdAllocator* Allocator() const { return allocator_; }
    Device* GetDevice() const { return device_; }
    CmdStream* MainStream() const { return mainStream_; }
    const Vector<MemoryReferenceRecord, 1>& MemoryReferences() const { return memoryRefs_; }
    uint32_t EmbeddedChunkCount() const { return embeddedChunks_.Size(); }
    CmdStreamChunk* EmbeddedChunk(uint32_t i) const { return embeddedChunks_[i]; }
    const ChunkVector& EmbeddedChunks() const { return embeddedChunks_.Active(); }
    VirtualLinearAllocator* LinearAllocator() const { return linearAllocator_; }

    CmdFunctionTable funcTable;

    static constexpr uint32_t FlagChainable = 1u << 1;
    static constexpr uint32_t FlagNotStageable = 1u << 2;

protected:
    void SetRecordingError(Result error) {
        if (recordingError_ == Success) {
            recordingError_ = error;
        }
    }

private:
    static void EmptyDraw(CmdBuffer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void EmptyDispatch(CmdBuffer*, uint32_t, uint32_t, uint32_t) {}
    // Indexed and indirect work needs state the base never binds.
    static void UnavailableDrawIndexed(CmdBuffer* cmdBuffer, uint32_t, uint32_t, int32_t, uint32_t, uint32_t);
    static void UnavailableDrawIndirect(CmdBuffer* cmdBuffer, const GpuMemory&, uint64_t, uint32_t, uint32_t,
                                        const GpuMemory*, uint64_t);
    static void UnavailableDispatchIndirect(CmdBuffer* cmdBuffer, const GpuMemory&, uint64_t);
    static void UnavailableDispatchOffset(CmdBuffer* cmdBuffer, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t);
    uint32_t StreamBeginFlags() const;

    uint64_t reservedWord_ = 0;
    CmdBufferCreateInfo createInfo_;
    uint32_t internalFlags_ = 0;
    uint32_t buildFlags_ = 0;
    uint32_t engineType_;
    CmdAllocator* allocator_;
    VirtualLinearAllocator* linearAllocator_ = nullptr;
    void* linearAllocatorMark_ = nullptr;
    Result recordingError_ = Success;
    DataChunkList embeddedChunks_;
    CmdStreamChunk* embeddedCurrent_ = nullptr;
    uint32_t embeddedFreeDwords_ = 0;
    uint64_t pagingFence_ = 0;
    Vector<MemoryReferenceRecord, 1> memoryRefs_;
    uint64_t lastLocationValue_ = 0xFFFFFFFF;
    uint32_t flags_ = 0;
    Device* device_;
    CmdBufferState state_ = CmdBufferReset;
    CmdStream* mainStream_;
};

} // namespace Platform
