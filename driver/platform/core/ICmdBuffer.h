#pragma once
#include "core/BarrierInfo.h"
#include "core/BindTargetParams.h"
#include "core/MemoryCopyRegion.h"
#include "core/ResolveRegion.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class CmdAllocator;
class CmdBuffer;
class IGpuEvent;
class IGpuMemory;
class IImage;
class Pipeline;
class IQueryPool;
class IStateObject;
struct CmdBufferBuildInfo;
struct DepthBiasParams;
struct InputAssemblyStateParams;
struct MsaaQuadSamplePattern;
struct PointLineRasterStateParams;
struct ScissorRectParams;
struct StencilRefMaskParams;
struct TriangleRasterStateParams;
struct ViewportParams;
struct PredicationParams;
enum CmdBufferState : uint32_t;

// The command buffer as the API core and the debug layers see it: its
// recording state machine and the recording operations the API calls, with
// memories, events and images through their interfaces. Draws and
// dispatches go through the function table of the command buffer below
// every layer. The client-data word belongs to the layer above.
class ICmdBuffer {
public:
    virtual void Destroy() = 0;
    virtual ~ICmdBuffer() = default;
    virtual Result Begin(const CmdBufferBuildInfo& info) = 0;
    virtual Result End() = 0;
    // The allocator, when one is given, is the one below every layer.
    virtual Result Reset(CmdAllocator* allocator, bool returnMemory) = 0;
    virtual CmdBufferState State() const = 0;
    // A layer above that could not hand a recording operation down fails
    // the recording with it, as the command buffer's own failures do: End
    // answers the first such error and the command buffer is not built.
    virtual void ReportRecordingError(Result error) = 0;

    virtual void CmdSetEvent(const IGpuEvent* event, uint32_t pipePoint) = 0;
    virtual void CmdResetEvent(const IGpuEvent* event, uint32_t pipePoint) = 0;
    // A barrier names its images through their interface, as the layer it is
    // handed to has them. Target views and predicates name the objects below
    // every layer.
    virtual void CmdBarrier(const BarrierInfo& barrier) = 0;
    virtual void CmdBindTargets(const BindTargetParams& params) = 0;
    virtual void CmdCopyMemory(const IGpuMemory& src, const IGpuMemory& dst, uint32_t regionCount,
                               const MemoryCopyRegion* regions) = 0;
    virtual void CmdUpdateMemory(const IGpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                                 const uint32_t* data) = 0;
    virtual void CmdFillMemory(const IGpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) = 0;
    virtual void CmdResolveImage(const IImage& src, uint32_t srcLayout, const IImage& dst, uint32_t dstLayout,
                                 ResolveMode mode, uint32_t regionCount, const ResolveRegion* regions,
                                 uint32_t flags) = 0;
    virtual void CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline) = 0;
    virtual void CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) = 0;
    // The API sets the topology of the graphics pipeline it binds, and the
    // point and line state every universal command buffer starts from.
    virtual void CmdSetInputAssemblyState(const InputAssemblyStateParams& params) = 0;
    virtual void CmdSetPointLineRasterState(const PointLineRasterStateParams& params) = 0;
    // State objects of the command buffer's device; null unbinds.
    virtual void CmdBindMsaaState(const IStateObject* state) = 0;
    virtual void CmdBindColorBlendState(const IStateObject* state) = 0;
    virtual void CmdBindDepthStencilState(const IStateObject* state) = 0;
    virtual void CmdSetTriangleRasterState(const TriangleRasterStateParams& params) = 0;
    virtual void CmdSetDepthBiasState(const DepthBiasParams& params) = 0;
    virtual void CmdSetStencilRefMasks(const StencilRefMaskParams& params) = 0;
    virtual void CmdSetBlendConst(const float (&constants)[4]) = 0;
    virtual void CmdSetDepthBounds(float minDepth, float maxDepth) = 0;
    virtual void CmdSetViewports(const ViewportParams& params) = 0;
    virtual void CmdSetScissorRects(const ScissorRectParams& params) = 0;
    virtual void CmdSetMsaaQuadSamplePattern(uint32_t sampleCount, const MsaaQuadSamplePattern& pattern) = 0;
    virtual void CmdMemoryAtomic(const IGpuMemory& dst, uint64_t dstOffset, uint64_t srcData, uint32_t operation) = 0;
    virtual void CmdWriteTimestamp(uint32_t pipePoint, const IGpuMemory& dst, uint64_t dstOffset) = 0;
    virtual void CmdUpdateGds(uint32_t pipePoint, uint32_t gdsOffset, uint32_t dataSize, const uint32_t* data) = 0;
    virtual void CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& src, uint64_t srcOffset,
                            uint32_t size) = 0;
    virtual void CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& dst, uint64_t dstOffset,
                             uint32_t size, bool waitForWrite) = 0;
    virtual void CmdSetPredication(const PredicationParams& params) = 0;
    virtual void CmdIf(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
                       uint32_t compareFunc) = 0;
    virtual void CmdElse() = 0;
    virtual void CmdEndIf() = 0;
    virtual void CmdWhile(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
                          uint32_t compareFunc) = 0;
    virtual void CmdEndWhile() = 0;
    virtual void CmdWaitRegisterValue(uint32_t registerOffset, uint32_t data, uint32_t mask, uint32_t compareFunc) = 0;
    virtual void CmdWaitMemoryValue(const IGpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                                    uint32_t compareFunc) = 0;
    virtual void CmdCopyRegisterToMemory(uint32_t registerOffset, const IGpuMemory& dst, uint64_t dstOffset) = 0;
    virtual void CmdInsertTraceMarker(uint32_t markerType, uint32_t data) = 0;
    // Queries name the pool through its interface, as the layer handed the
    // command buffer has it. A command buffer that cannot record one sets
    // its recording error to "unavailable".
    virtual void CmdBeginQuery(IQueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags) = 0;
    virtual void CmdEndQuery(IQueryPool& pool, uint32_t queryType, uint32_t slot) = 0;
    virtual void CmdResetQueryPool(IQueryPool& pool, uint32_t firstSlot, uint32_t count) = 0;
    virtual void CmdCopyQueryResults(IQueryPool& pool, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                                     const IGpuMemory& dst, uint64_t dstOffset, uint32_t flags) = 0;

    // Draws and dispatches; bind point 0 is compute, 1 graphics.
    virtual void CmdSetUserData(uint32_t bindPoint, uint32_t firstEntry, uint32_t entryCount,
                                const uint32_t* values) = 0;
    virtual void CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance,
                         uint32_t instanceCount) = 0;
    virtual void CmdDrawIndexed(uint32_t firstIndex, uint32_t indexCount, int32_t vertexOffset, uint32_t firstInstance,
                                uint32_t instanceCount) = 0;
    virtual void CmdDrawIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride, uint32_t maximumCount,
                                      const IGpuMemory* countMemory, uint64_t countOffset) = 0;
    virtual void CmdDrawIndexedIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride,
                                             uint32_t maximumCount, const IGpuMemory* countMemory,
                                             uint64_t countOffset) = 0;
    virtual void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    virtual void CmdDispatchIndirect(const IGpuMemory& memory, uint64_t offset) = 0;
    virtual void CmdDispatchOffset(uint32_t xOffset, uint32_t yOffset, uint32_t zOffset, uint32_t xDim, uint32_t yDim,
                                   uint32_t zDim) = 0;

    // The command buffer below every debug layer, which submissions name.
    virtual CmdBuffer* BaseCmdBuffer() = 0;
    virtual const CmdBuffer* BaseCmdBuffer() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform
