/*
 * Adapts calls made on the public command buffer interface to the internal CmdBuffer type. An
 * override unwraps the objects it was given, then makes a single forwarding call on the same
 * object, seen as a CmdBuffer through Self(). Three routes exist: most operations go to the
 * CmdBuffer operation of the same name, the state binds share one operation, and user data, draws
 * and dispatches go through function pointers. The class declares no fields, so whatever a call
 * changes lives in CmdBuffer or below it.
 */
#pragma once
#include "core/ICmdBuffer.h"

namespace Platform {

// The command buffer's side of its interface: the operations that take
// memories, events, images and query pools through their interfaces hand the objects
// below every layer to the command buffer's own operations, and draws and
// dispatches go through its function table. Kept apart from the command
// buffer so its own operations, which the hardware layers override, keep
// their names to themselves: a call on a command buffer never has to choose
// between the two.
class CmdBufferInterface : public ICmdBuffer {
public:
    // Events come by pointer and may be null, in which case null is what the command buffer's own
    // operation receives.
    void CmdSetEvent(const IGpuEvent* event, uint32_t pipePoint) override;
    // State objects may be null as well, and the command buffer is still told about the bind.
    void CmdBindMsaaState(const IStateObject* state) override;
    void CmdBindColorBlendState(const IStateObject* state) override;
    void CmdBindDepthStencilState(const IStateObject* state) override;
    void CmdResetEvent(const IGpuEvent* event, uint32_t pipePoint) override;
    // Memories taken by reference are required. The implementation dereferences their base object
    // without a test.
    void CmdCopyMemory(const IGpuMemory& src, const IGpuMemory& dst, uint32_t regionCount,
                       const MemoryCopyRegion* regions) override;
    void CmdUpdateMemory(const IGpuMemory& dst, uint64_t dstOffset, uint64_t dataSize, const uint32_t* data) override;
    void CmdFillMemory(const IGpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) override;
    void CmdResolveImage(const IImage& src, uint32_t srcLayout, const IImage& dst, uint32_t dstLayout, ResolveMode mode,
                         uint32_t regionCount, const ResolveRegion* regions, uint32_t flags) override;
    void CmdMemoryAtomic(const IGpuMemory& dst, uint64_t dstOffset, uint64_t srcData, uint32_t operation) override;
    void CmdWriteTimestamp(uint32_t pipePoint, const IGpuMemory& dst, uint64_t dstOffset) override;
    void CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& src, uint64_t srcOffset,
                    uint32_t size) override;
    void CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& dst, uint64_t dstOffset, uint32_t size,
                     bool waitForWrite) override;
    void CmdIf(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask, uint32_t compareFunc) override;
    void CmdWhile(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
                  uint32_t compareFunc) override;
    void CmdWaitMemoryValue(const IGpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                            uint32_t compareFunc) override;
    void CmdCopyRegisterToMemory(uint32_t registerOffset, const IGpuMemory& dst, uint64_t dstOffset) override;
    void CmdBeginQuery(IQueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags) override;
    void CmdEndQuery(IQueryPool& pool, uint32_t queryType, uint32_t slot) override;
    void CmdResetQueryPool(IQueryPool& pool, uint32_t firstSlot, uint32_t count) override;
    void CmdCopyQueryResults(IQueryPool& pool, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                             const IGpuMemory& dst, uint64_t dstOffset, uint32_t flags) override;
    // Only the lowest bit of bindPoint is used to choose the function that receives the values.
    void CmdSetUserData(uint32_t bindPoint, uint32_t firstEntry, uint32_t entryCount, const uint32_t* values) override;
    void CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance, uint32_t instanceCount) override;
    void CmdDrawIndexed(uint32_t firstIndex, uint32_t indexCount, int32_t vertexOffset, uint32_t firstInstance,
                        uint32_t instanceCount) override;
    // countMemory is the one memory in this interface that may be null; its offset is passed on
    // either way.
    void CmdDrawIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride, uint32_t maximumCount,
                              const IGpuMemory* countMemory, uint64_t countOffset) override;
    void CmdDrawIndexedIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride, uint32_t maximumCount,
                                     const IGpuMemory* countMemory, uint64_t countOffset) override;
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void CmdDispatchIndirect(const IGpuMemory& memory, uint64_t offset) override;
    void CmdDispatchOffset(uint32_t xOffset, uint32_t yOffset, uint32_t zOffset, uint32_t xDim, uint32_t yDim,
                           uint32_t zDim) override;
    // Ends the unwrapping: a call that arrives here gets this same object back, typed as
    // CmdBuffer.
    CmdBuffer* BaseCmdBuffer() override;
    const CmdBuffer* BaseCmdBuffer() const override;

private:
    // Valid only while CmdBuffer derives from this class, which the static downcast relies on.
    CmdBuffer* Self();
};

} // namespace Platform
