// The command buffer's interface operations. Whatever layer's memory, event,
// image or query pool arrives, the command buffer records the one below every layer.
#include "core/CmdBufferInterface.h"

#include "core/CmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/QueryPool.h"
#include "core/StateObject.h"

namespace Platform {

namespace {

// The result of BaseGpuMemory() is dereferenced without a test, so this overload is for memories
// an operation cannot do without.
const GpuMemory& Base(const IGpuMemory& memory) { return *memory.BaseGpuMemory(); }
// Lets null through as null, because the indirect multi draws accept a missing count memory. The
// argument's type picks the overload, so a caller that holds a pointer keeps the null test as long
// as it does not dereference first.
const GpuMemory* Base(const IGpuMemory* memory) { return memory == nullptr ? nullptr : memory->BaseGpuMemory(); }

} // namespace

// Downcasts without a run-time check, so an object of this class must be the base part of a
// CmdBuffer. The cast needs the full CmdBuffer definition; a forward declaration is not enough.
CmdBuffer* CmdBufferInterface::Self() { return static_cast<CmdBuffer*>(this); }
// A command buffer is its own base object, so there is nothing further to unwrap.
CmdBuffer* CmdBufferInterface::BaseCmdBuffer() { return Self(); }
// Casts directly because Self() is not const.
const CmdBuffer* CmdBufferInterface::BaseCmdBuffer() const { return static_cast<const CmdBuffer*>(this); }

// The three state binds meet in one operation and differ only in the StateKind they pass, so a
// wrong kind here would still compile. A null state is passed on as null, not dropped.
void CmdBufferInterface::CmdBindMsaaState(const IStateObject* state) {
    Self()->CmdBindStateObject(StateKind::Msaa, state == nullptr ? nullptr : state->BaseState());
}
void CmdBufferInterface::CmdBindColorBlendState(const IStateObject* state) {
    Self()->CmdBindStateObject(StateKind::ColorBlend, state == nullptr ? nullptr : state->BaseState());
}
void CmdBufferInterface::CmdBindDepthStencilState(const IStateObject* state) {
    Self()->CmdBindStateObject(StateKind::DepthStencil, state == nullptr ? nullptr : state->BaseState());
}
// The call goes through a CmdBuffer pointer, so name lookup finds the command buffer's own
// CmdSetEvent first. Were that declaration gone, lookup would reach this method again and the call
// would recurse; the same holds for the other forwards that keep their name.
void CmdBufferInterface::CmdSetEvent(const IGpuEvent* event, uint32_t pipePoint) {
    Self()->CmdSetEvent(event == nullptr ? nullptr : event->BaseGpuEvent(), pipePoint);
}
void CmdBufferInterface::CmdResetEvent(const IGpuEvent* event, uint32_t pipePoint) {
    Self()->CmdResetEvent(event == nullptr ? nullptr : event->BaseGpuEvent(), pipePoint);
}
void CmdBufferInterface::CmdCopyMemory(const IGpuMemory& src, const IGpuMemory& dst, uint32_t regionCount,
                                       const MemoryCopyRegion* regions) {
    // Source and destination are unwrapped separately, while the region array goes on as the
    // caller's own pointer and is not copied here.
    Self()->CmdCopyMemory(Base(src), Base(dst), regionCount, regions);
}
void CmdBufferInterface::CmdUpdateMemory(const IGpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                                         const uint32_t* data) {
    Self()->CmdUpdateMemory(Base(dst), dstOffset, dataSize, data);
}
void CmdBufferInterface::CmdFillMemory(const IGpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) {
    Self()->CmdFillMemory(Base(dst), dstOffset, fillSize, data);
}
void CmdBufferInterface::CmdResolveImage(const IImage& src, uint32_t srcLayout, const IImage& dst, uint32_t dstLayout,
                                         ResolveMode mode, uint32_t regionCount, const ResolveRegion* regions,
                                         uint32_t flags) {
    // Both BaseImage() results are dereferenced with no null test. Each layout must stay beside
    // its image, since the two are plain uint32_t values and a swap would compile.
    Self()->CmdResolveImage(*src.BaseImage(), srcLayout, *dst.BaseImage(), dstLayout, mode, regionCount, regions,
                            flags);
}
void CmdBufferInterface::CmdMemoryAtomic(const IGpuMemory& dst, uint64_t dstOffset, uint64_t srcData,
                                         uint32_t operation) {
    // Offset and source data are both uint64_t, so only their order tells them apart in this call.
    Self()->CmdMemoryAtomic(Base(dst), dstOffset, srcData, operation);
}
void CmdBufferInterface::CmdWriteTimestamp(uint32_t pipePoint, const IGpuMemory& dst, uint64_t dstOffset) {
    Self()->CmdWriteTimestamp(pipePoint, Base(dst), dstOffset);
}
void CmdBufferInterface::CmdLoadGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& src, uint64_t srcOffset,
                                    uint32_t size) {
    Self()->CmdLoadGds(pipePoint, gdsOffset, Base(src), srcOffset, size);
}
void CmdBufferInterface::CmdStoreGds(uint32_t pipePoint, uint32_t gdsOffset, const IGpuMemory& dst, uint64_t dstOffset,
                                     uint32_t size, bool waitForWrite) {
    Self()->CmdStoreGds(pipePoint, gdsOffset, Base(dst), dstOffset, size, waitForWrite);
}
void CmdBufferInterface::CmdIf(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
                               uint32_t compareFunc) {
    Self()->CmdIf(Base(memory), offset, data, mask, compareFunc);
}
void CmdBufferInterface::CmdWhile(const IGpuMemory& memory, uint64_t offset, uint64_t data, uint64_t mask,
                                  uint32_t compareFunc) {
    Self()->CmdWhile(Base(memory), offset, data, mask, compareFunc);
}
// Data and mask are 32 bits wide here, against 64 in CmdIf and CmdWhile. A mask carried over from
// those would lose its upper half: 0xFFFFFFFF00000000 would arrive as 0.
void CmdBufferInterface::CmdWaitMemoryValue(const IGpuMemory& memory, uint64_t offset, uint32_t data, uint32_t mask,
                                            uint32_t compareFunc) {
    Self()->CmdWaitMemoryValue(Base(memory), offset, data, mask, compareFunc);
}
void CmdBufferInterface::CmdCopyRegisterToMemory(uint32_t registerOffset, const IGpuMemory& dst, uint64_t dstOffset) {
    Self()->CmdCopyRegisterToMemory(registerOffset, Base(dst), dstOffset);
}
void CmdBufferInterface::CmdBeginQuery(IQueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags) {
    // QueryPool::Of takes the interface pointer and its result is dereferenced at once, so the
    // pool must resolve to a real QueryPool.
    Self()->CmdBeginQuery(*QueryPool::Of(&pool), queryType, slot, flags);
}
void CmdBufferInterface::CmdEndQuery(IQueryPool& pool, uint32_t queryType, uint32_t slot) {
    Self()->CmdEndQuery(*QueryPool::Of(&pool), queryType, slot);
}
void CmdBufferInterface::CmdResetQueryPool(IQueryPool& pool, uint32_t firstSlot, uint32_t count) {
    Self()->CmdResetQueryPool(*QueryPool::Of(&pool), firstSlot, count);
}
void CmdBufferInterface::CmdCopyQueryResults(IQueryPool& pool, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                                             const IGpuMemory& dst, uint64_t dstOffset, uint32_t flags) {
    Self()->CmdCopyQueryResults(*QueryPool::Of(&pool), queryType, firstSlot, count, Base(dst), dstOffset, flags);
}
void CmdBufferInterface::CmdSetUserData(uint32_t bindPoint, uint32_t firstEntry, uint32_t entryCount,
                                        const uint32_t* values) {
    // The mask keeps the table index at 0 or 1 whatever the caller passes: bind points 0 and 1
    // select their own entries, while 2 would wrap to 0 and 3 to 1.
    Self()->funcTable.setUserData[bindPoint & 1](Self(), firstEntry, entryCount, values);
}
void CmdBufferInterface::CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance,
                                 uint32_t instanceCount) {
    // Table entries are called as plain functions, so the command buffer is handed over as the
    // first argument. There is no null test on the entry, so the table must be filled before the
    // first draw.
    Self()->funcTable.cmdDraw(Self(), firstVertex, vertexCount, firstInstance, instanceCount);
}
void CmdBufferInterface::CmdDrawIndexed(uint32_t firstIndex, uint32_t indexCount, int32_t vertexOffset,
                                        uint32_t firstInstance, uint32_t instanceCount) {
    Self()->funcTable.cmdDrawIndexed(Self(), firstIndex, indexCount, vertexOffset, firstInstance, instanceCount);
}
void CmdBufferInterface::CmdDrawIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride,
                                              uint32_t maximumCount, const IGpuMemory* countMemory,
                                              uint64_t countOffset) {
    // The argument memory is required and goes through the reference overload of Base; the count
    // memory may be null and goes through the pointer one.
    Self()->funcTable.cmdDrawIndirectMulti(Self(), Base(memory), offset, stride, maximumCount, Base(countMemory),
                                           countOffset);
}
void CmdBufferInterface::CmdDrawIndexedIndirectMulti(const IGpuMemory& memory, uint64_t offset, uint32_t stride,
                                                     uint32_t maximumCount, const IGpuMemory* countMemory,
                                                     uint64_t countOffset) {
    Self()->funcTable.cmdDrawIndexedIndirectMulti(Self(), Base(memory), offset, stride, maximumCount, Base(countMemory),
                                                  countOffset);
}
void CmdBufferInterface::CmdDispatch(uint32_t x, uint32_t y, uint32_t z) {
    Self()->funcTable.cmdDispatch(Self(), x, y, z);
}
void CmdBufferInterface::CmdDispatchIndirect(const IGpuMemory& memory, uint64_t offset) {
    // Only the indirect form has a memory to unwrap; the other dispatches pass their numbers
    // straight to the table.
    Self()->funcTable.cmdDispatchIndirect(Self(), Base(memory), offset);
}
void CmdBufferInterface::CmdDispatchOffset(uint32_t xOffset, uint32_t yOffset, uint32_t zOffset, uint32_t xDim,
                                           uint32_t yDim, uint32_t zDim) {
    Self()->funcTable.cmdDispatchOffset(Self(), xOffset, yOffset, zOffset, xDim, yDim, zDim);
}

} // namespace Platform
