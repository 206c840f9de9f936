/*
 * Passes command recording on to the next command buffer after swapping this layer's objects for
 * the ones they wrap. Most methods are a single call: object arguments go through the private
 * Below and EventBelow helpers or a decorator's NextOf, and plain values, addresses and parameter
 * structs go down unchanged. Only the barrier needs more work, because its objects sit inside
 * arrays. The recording state and its errors live in the command buffer below, so this class keeps
 * just two pointers. Destruction runs from this object downwards.
 */
#pragma once
// The decorator of a command buffer. It sits in the caller's storage right
// in front of the command buffer below, whose client-data word points back
// at it, and forwards every recording operation with the memories, events
// and images below. A barrier goes down as a copy naming the images and
// events below, a query with the pool below; target views have no layer
// and go down as they are.
#include "core/CmdBuffer.h"
#include "core/ICmdBuffer.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"

namespace Layers {

// A declaration is enough here, since the header only stores and returns the pointer. Code that
// calls into the device needs the full header.
class DeviceDecorator;

class CmdBufferDecorator final : public Platform::ICmdBuffer {
public:
    // Only stores the pointers and calls nothing on them. Both must stay valid until Destroy,
    // which also ends the command buffer below.
    CmdBufferDecorator(Platform::ICmdBuffer* next, DeviceDecorator* device) : next_(next), device_(device) {}

    // The command buffer below a decorated one; null stays null.
    static Platform::ICmdBuffer* NextOf(Platform::ICmdBuffer* cmdBuffer) {
        // The cast is unchecked, so the pointer must be to a command buffer decorated by this
        // class. Passing one that is already from below would read next_ out of an unrelated
        // object.
        return cmdBuffer == nullptr ? nullptr : static_cast<CmdBufferDecorator*>(cmdBuffer)->next_;
    }

    // The pointer is copied first because members must not be read once the destructor has run.
    // The destructor is called directly instead of through delete, since the storage belongs to
    // the caller. The command buffer below goes last, and nothing may touch this object
    // afterwards.
    void Destroy() override {
        Platform::ICmdBuffer* next = next_;
        this->~CmdBufferDecorator();
        next->Destroy();
    }
    // Target waits and event waits a barrier holds inline, and its
    // transitions (records of their own, longer lists are common); more
    // take a scratch block.
    static constexpr uint32_t InlineBarrierEntries = 16;
    // Targets and events each have their own 16 entries, so 16 of both still stay inline, while a
    // 33rd transition needs a block. If a block cannot be had, the barrier is not passed down and
    // the recording is marked as failed.
    static constexpr uint32_t InlineBarrierTransitions = 32;

    // Begin, End and Reset keep no record here; their results are those of the command buffer
    // below.
    Platform::Result Begin(const Platform::CmdBufferBuildInfo& info) override { return next_->Begin(info); }
    Platform::Result End() override { return next_->End(); }
    Platform::Result Reset(Platform::CmdAllocator* allocator, bool returnMemory) override {
        return next_->Reset(allocator, returnMemory);
    }
    // Asked of the command buffer below each time, so there is no copy that could go stale.
    // CmdBarrier relies on it to report a failure only while recording is in progress.
    Platform::CmdBufferState State() const override { return next_->State(); }
    // CmdBarrier sends its own out-of-memory error down the same way, so errors from this layer
    // and from the caller end up in one place.
    void ReportRecordingError(Platform::Result error) override { next_->ReportRecordingError(error); }

    void CmdSetEvent(const Platform::IGpuEvent* event, uint32_t pipePoint) override {
        next_->CmdSetEvent(EventBelow(event), pipePoint);
    }
    void CmdResetEvent(const Platform::IGpuEvent* event, uint32_t pipePoint) override {
        next_->CmdResetEvent(EventBelow(event), pipePoint);
    }
    // Entries are translated into temporary arrays and the caller's own are left untouched. Those
    // arrays are gone when the call returns, so the layer below has to finish reading them before
    // it returns.
    void CmdBarrier(const Platform::BarrierInfo& barrier) override;
    void CmdBindTargets(const Platform::BindTargetParams& params) override { next_->CmdBindTargets(params); }
    // Both memories are translated. The regions hold only offsets and sizes within them, so the
    // caller's array can go down as it is.
    void CmdCopyMemory(const Platform::IGpuMemory& src, const Platform::IGpuMemory& dst, uint32_t regionCount,
                       const Platform::MemoryCopyRegion* regions) override {
        next_->CmdCopyMemory(Below(src), Below(dst), regionCount, regions);
    }
    void CmdUpdateMemory(const Platform::IGpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                         const uint32_t* data) override {
        next_->CmdUpdateMemory(Below(dst), dstOffset, dataSize, data);
    }
    void CmdFillMemory(const Platform::IGpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) override {
        next_->CmdFillMemory(Below(dst), dstOffset, fillSize, data);
    }
    void CmdResolveImage(const Platform::IImage& src, uint32_t srcLayout, const Platform::IImage& dst,
                         uint32_t dstLayout, Platform::ResolveMode mode, uint32_t regionCount,
                         const Platform::ResolveRegion* regions, uint32_t flags) override {
        next_->CmdResolveImage(Below(src), srcLayout, Below(dst), dstLayout, mode, regionCount, regions, flags);
    }
    // Unlike memories and images, the pipeline goes down as the same pointer; no decorator is
    // looked up for it.
    void CmdBindPipeline(uint32_t bindPoint, const Platform::Pipeline* pipeline) override {
        next_->CmdBindPipeline(bindPoint, pipeline);
    }
    // The index data is given as a raw GPU address, which names no object and so needs no
    // translation.
    void CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) override {
        next_->CmdBindIndexData(gpuAddr, indexCount, indexType);
    }
    void CmdSetInputAssemblyState(const Platform::InputAssemblyStateParams& params) override {
        next_->CmdSetInputAssemblyState(params);
    }
    void CmdSetPointLineRasterState(const Platform::PointLineRasterStateParams& params) override {
        next_->CmdSetPointLineRasterState(params);
    }
    // This and the two binds below take the same interface type, so one decorator class serves all
    // three kinds of state.
    void CmdBindMsaaState(const Platform::IStateObject* state) override {
        next_->CmdBindMsaaState(StateObjectDecorator::NextOf(state));
    }
    void CmdBindColorBlendState(const Platform::IStateObject* state) override {
        next_->CmdBindColorBlendState(StateObjectDecorator::NextOf(state));
    }
    void CmdBindDepthStencilState(const Platform::IStateObject* state) override {
        next_->CmdBindDepthStencilState(StateObjectDecorator::NextOf(state));
    }
    void CmdSetTriangleRasterState(const Platform::TriangleRasterStateParams& params) override {
        next_->CmdSetTriangleRasterState(params);
    }
    void CmdSetDepthBiasState(const Platform::DepthBiasParams& params) override { next_->CmdSetDepthBiasState(params); }
    void CmdSetStencilRefMasks(const Platform::StencilRefMaskParams& params) override {
        next_->CmdSetStencilRefMasks(params);
    }
    // The reference to an array fixes the length at four: an array of another size does not
    // compile.
    void CmdSetBlendConst(const float (&constants)[4]) override { next_->CmdSetBlendConst(constants); }
    void CmdSetDepthBounds(float minDepth, float maxDepth) override { next_->CmdSetDepthBounds(minDepth, maxDepth); }
    void CmdSetViewports(const Platform::ViewportParams& params) override { next_->CmdSetViewports(params); }
    void CmdSetScissorRects(const Platform::ScissorRectParams& params) override { next_->CmdSetScissorRects(params); }
    void CmdSetMsaaQuadSamplePattern(uint32_t sampleCount, const Platform::MsaaQuadSamplePattern& pattern) override {
        next_->CmdSetMsaaQuadSamplePattern(sampleCount, pattern);
    }
    void CmdMemoryAtomic(const Platform::IGpuMemory& dst, uint64_t dstOffset, uint64_t srcData,
                         uint32_t operation) override {
        next_->CmdMemoryAtomic(Below(dst), dstOffset, srcData, operation);
    }
    void CmdWriteTimestamp(uint32_t pipePoint, const Platform::IGpuMemory& dst, uint64_t dstOffset) override {
        next_->CmdWriteTimestamp(pipePoint, Below(dst), dstOffset);
    }
    void CmdUpdateGds(uint32_t pipePoint, uint32_t gdsOffset, uint32_t dataSize, const uint32_t* data) override {
        next_->CmdUpdateGds(pipePoint, gdsOffset, dataSize, data);
    }
    void CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const Platform::IGpuMemory& src, uint64_t srcOffset,
                    uint32_t size) override {
        next_->CmdLoadGds(pipePoint, gdsOffset, Below(src), srcOffset, size);
    }
    void CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const Platform::IGpuMemory& dst, uint64_t dstOffset,
                     uint32_t size, bool waitForWrite) override {
        next_->CmdStoreGds(pipePoint, gdsOffset, Below(dst), dstOffset, size, waitForWrite);
    }
    void CmdSetPredication(const Platform::PredicationParams& params) override { next_->CmdSetPredication(params); }
    // Nesting of CmdIf, CmdElse and CmdEndIf, like that of the while pair, is not tracked here.
    // Each call goes straight down, so matching them up is left to the layers below.
    void CmdIf(const Platform::IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
               uint32_t compareFunc) override {
        next_->CmdIf(Below(memory), offset, data, mask, compareFunc);
    }
    void CmdElse() override { next_->CmdElse(); }
    void CmdEndIf() override { next_->CmdEndIf(); }
    void CmdWhile(const Platform::IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
                  uint32_t compareFunc) override {
        next_->CmdWhile(Below(memory), offset, data, mask, compareFunc);
    }
    void CmdEndWhile() override { next_->CmdEndWhile(); }
    void CmdWaitRegisterValue(uint32_t registerOffset, uint32_t data, uint32_t mask, uint32_t compareFunc) override {
        next_->CmdWaitRegisterValue(registerOffset, data, mask, compareFunc);
    }
    void CmdWaitMemoryValue(const Platform::IGpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                            uint32_t compareFunc) override {
        next_->CmdWaitMemoryValue(Below(memory), offset, data, mask, compareFunc);
    }
    void CmdCopyRegisterToMemory(uint32_t registerOffset, const Platform::IGpuMemory& dst,
                                 uint64_t dstOffset) override {
        next_->CmdCopyRegisterToMemory(registerOffset, Below(dst), dstOffset);
    }
    void CmdInsertTraceMarker(uint32_t markerType, uint32_t data) override {
        next_->CmdInsertTraceMarker(markerType, data);
    }
    // The pool is passed as non-const and has its own overload of Below, so the layer below can
    // still change it.
    void CmdBeginQuery(Platform::IQueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags) override {
        next_->CmdBeginQuery(Below(pool), queryType, slot, flags);
    }
    void CmdEndQuery(Platform::IQueryPool& pool, uint32_t queryType, uint32_t slot) override {
        next_->CmdEndQuery(Below(pool), queryType, slot);
    }
    void CmdResetQueryPool(Platform::IQueryPool& pool, uint32_t firstSlot, uint32_t count) override {
        next_->CmdResetQueryPool(Below(pool), firstSlot, count);
    }
    // Names two objects of different kinds, and both must be swapped: the pool that is read and
    // the memory that receives the results.
    void CmdCopyQueryResults(Platform::IQueryPool& pool, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                             const Platform::IGpuMemory& dst, uint64_t dstOffset, uint32_t flags) override {
        next_->CmdCopyQueryResults(Below(pool), queryType, firstSlot, count, Below(dst), dstOffset, flags);
    }

    void CmdSetUserData(uint32_t bindPoint, uint32_t firstEntry, uint32_t entryCount, const uint32_t* values) override {
        next_->CmdSetUserData(bindPoint, firstEntry, entryCount, values);
    }
    void CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance, uint32_t instanceCount) override {
        next_->CmdDraw(firstVertex, vertexCount, firstInstance, instanceCount);
    }
    void CmdDrawIndexed(uint32_t firstIndex, uint32_t indexCount, int32_t vertexOffset, uint32_t firstInstance,
                        uint32_t instanceCount) override {
        next_->CmdDrawIndexed(firstIndex, indexCount, vertexOffset, firstInstance, instanceCount);
    }
    // The count memory is a pointer, unlike the argument memory, so it picks the overload that
    // does not dereference it.
    void CmdDrawIndirectMulti(const Platform::IGpuMemory& memory, uint64_t offset, uint32_t stride,
                              uint32_t maximumCount, const Platform::IGpuMemory* countMemory,
                              uint64_t countOffset) override {
        next_->CmdDrawIndirectMulti(Below(memory), offset, stride, maximumCount, Below(countMemory), countOffset);
    }
    void CmdDrawIndexedIndirectMulti(const Platform::IGpuMemory& memory, uint64_t offset, uint32_t stride,
                                     uint32_t maximumCount, const Platform::IGpuMemory* countMemory,
                                     uint64_t countOffset) override {
        next_->CmdDrawIndexedIndirectMulti(Below(memory), offset, stride, maximumCount, Below(countMemory),
                                           countOffset);
    }
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override { next_->CmdDispatch(x, y, z); }
    void CmdDispatchIndirect(const Platform::IGpuMemory& memory, uint64_t offset) override {
        next_->CmdDispatchIndirect(Below(memory), offset);
    }
    void CmdDispatchOffset(uint32_t xOffset, uint32_t yOffset, uint32_t zOffset, uint32_t xDim, uint32_t yDim,
                           uint32_t zDim) override {
        next_->CmdDispatchOffset(xOffset, yOffset, zOffset, xDim, yDim, zDim);
    }

    // Each decorator hands the question on, so with several layers stacked the call walks down to
    // the command buffer at the bottom. Use GetNext for a single step.
    Platform::CmdBuffer* BaseCmdBuffer() override { return next_->BaseCmdBuffer(); }
    const Platform::CmdBuffer* BaseCmdBuffer() const override { return next_->BaseCmdBuffer(); }

    Platform::ICmdBuffer* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }

private:
    // Dereferences what NextOf returns, so the memory passed in must really wrap another one. The
    // result refers to the object below and creates nothing.
    static const Platform::IGpuMemory& Below(const Platform::IGpuMemory& memory) {
        return *GpuMemoryDecorator::NextOf(&memory);
    }
    static const Platform::IGpuMemory* Below(const Platform::IGpuMemory* memory) {
        return GpuMemoryDecorator::NextOf(memory);
    }
    static const Platform::IImage& Below(const Platform::IImage& image) { return *ImageDecorator::NextOf(&image); }
    static Platform::IQueryPool& Below(Platform::IQueryPool& pool) { return *QueryPoolDecorator::NextOf(&pool); }
    // Events arrive as pointers and may be null, both as a barrier's split event and inside its
    // wait list, so this takes and returns a pointer where the reference overloads could not.
    static const Platform::IGpuEvent* EventBelow(const Platform::IGpuEvent* event) {
        return GpuEventDecorator::NextOf(event);
    }

    // Set once by the constructor and used by nearly every method without a check, so it must not
    // be null.
    Platform::ICmdBuffer* next_;
    // CmdBarrier goes through it to the platform's allocation callbacks when it needs scratch
    // arrays.
    DeviceDecorator* device_;
};

} // namespace Layers
