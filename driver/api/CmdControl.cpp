/*
 * Records the control commands of a command buffer: memory atomics, queries, timestamps, atomic
 * counters, predication, conditional blocks, waits and trace markers. An entry resolves its API
 * handles first, then forwards to the platform command buffer only when that one is recording and
 * the memory or pool it needs was named; otherwise the command is dropped without an error. The
 * atomic counter entries check their pointers here and leave the recording test and the offset in
 * the global data share to the CmdBuffer members further down. AddControlEntries places the
 * entries at fixed indices of the dispatch block and the extension table, through which they are
 * called.
 */
#include "api/CmdBuffer.h"
#include "api/CmdRecording.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/PhysicalGpu.h"
#include "api/QueryPool.h"
#include "core/Device.h"

namespace Gr {

namespace {

// Pipe points: the top of the pipe, the end of graphics shading, the end of
// compute shading and the bottom of the pipe.
constexpr uint32_t kPipeTop = 0;
constexpr uint32_t kPipeGraphicsDone = 4;
constexpr uint32_t kPipeComputeDone = 5;
constexpr uint32_t kPipeBottom = 7;

// Operations are numbered 0 to 21 for the platform; the count itself, 22, is what an operation
// outside that range is passed on as.
constexpr uint32_t kAtomicOperationCount = 22;
constexpr uint32_t kPredicateOcclusion = 1;
constexpr uint32_t kPredicateMemory = 3;

// Null while the command buffer is not recording, so the result has to be tested before a command
// is forwarded.
Platform::ICmdBuffer* RecordingOf(GR_CMD_BUFFER cmdBuffer) { return ObjectAs<CmdBuffer>(cmdBuffer)->Recording(); }

// Predicates name the memory below every layer.
const Platform::GpuMemory* PlatformMemoryOf(GR_GPU_MEMORY memory) {
    // A null handle gives null, which CmdSetMemoryPredicationEntry takes as nothing to record.
    return memory != nullptr ? ObjectAs<GpuMemory>(memory)->PlatformMemory().Get() : nullptr;
}

// What a command records is the memory through every layer.
const Platform::IGpuMemory* LayeredMemoryOf(GR_GPU_MEMORY memory) {
    // A null handle gives null, and the entries test for it because the platform calls take the
    // memory by reference.
    return memory != nullptr ? ObjectAs<GpuMemory>(memory)->LayeredMemory() : nullptr;
}

// The platform's compare functions are the API's in the same order.
uint32_t CompareFunction(GR_ENUM function) { return function - GR_COMPARE_NEVER; }

void CmdMemoryAtomicEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset, GR_UINT64 srcData,
                          GR_ENUM operation) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* dst = LayeredMemoryOf(memory);
    if (platform != nullptr && dst != nullptr) {
        // The subtraction is unsigned, so one upper bound catches both ends: GR_ATOMIC_ADD_INT32
        // gives 0, while the value just below it wraps to 0xFFFFFFFF and is passed on as 22, like
        // one past the last operation.
        const uint32_t index = operation - GR_ATOMIC_ADD_INT32;
        platform->CmdMemoryAtomic(*dst, offset, srcData, index < kAtomicOperationCount ? index : kAtomicOperationCount);
    }
}

void CmdWriteTimestampEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM timestampType, GR_GPU_MEMORY memory, GR_UINT64 offset) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* dst = LayeredMemoryOf(memory);
    if (platform != nullptr && dst != nullptr) {
        // Only GR_TIMESTAMP_TOP picks the top of the pipe; any other type is taken as the bottom.
        platform->CmdWriteTimestamp(timestampType == GR_TIMESTAMP_TOP ? kPipeTop : kPipeBottom, *dst, offset);
    }
}

void CmdInitAtomicCountersEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint, GR_UINT32 firstCounter,
                                GR_UINT32 counterCount, const GR_UINT32* pData) {
    // Null data is accepted only together with a count of zero. Such a call still goes on, and a
    // recording command buffer then gets an update of 0 bytes.
    if (counterCount == 0 || pData != nullptr) {
        ObjectAs<CmdBuffer>(cmdBuffer)->InitAtomicCounters(bindPoint, firstCounter, counterCount, pData);
    }
}

void CmdLoadAtomicCountersEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint, GR_UINT32 firstCounter,
                                GR_UINT32 counterCount, GR_GPU_MEMORY srcMem, GR_UINT64 srcOffset) {
    // Only the memory is tested here, since the member takes it by reference; whether the command
    // buffer is recording is tested inside the member.
    if (const Platform::IGpuMemory* src = LayeredMemoryOf(srcMem)) {
        ObjectAs<CmdBuffer>(cmdBuffer)->LoadAtomicCounters(bindPoint, firstCounter, counterCount, *src, srcOffset);
    }
}

void CmdSaveAtomicCountersEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM bindPoint, GR_UINT32 firstCounter,
                                GR_UINT32 counterCount, GR_GPU_MEMORY destMem, GR_UINT64 destOffset) {
    // As for the load, a null destination stops the command before the member is reached.
    if (const Platform::IGpuMemory* dst = LayeredMemoryOf(destMem)) {
        ObjectAs<CmdBuffer>(cmdBuffer)->SaveAtomicCounters(bindPoint, firstCounter, counterCount, *dst, destOffset);
    }
}

// The pool a query command names; another object (or none) records nothing.
QueryPool* QueryPoolOf(GR_OBJECT pool) {
    // The handle is a plain object handle that may name an object of another type, so the type is
    // compared before the cast; the cast is valid only once they match.
    if (pool == nullptr || ObjectOf(pool)->GetType() != QueryPoolObjectType) {
        return nullptr;
    }
    return ObjectAs<QueryPool>(pool);
}

// Begin flag bit 0 asks for imprecise occlusion data, as the platform's does.
void CmdBeginQueryEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT queryPool, GR_UINT32 slot, GR_FLAGS flags) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    QueryPool* pool = QueryPoolOf(queryPool);
    if (platform != nullptr && pool != nullptr) {
        // The flags go through unchanged, which holds only as long as the API's bits and the
        // platform's have the same meaning.
        platform->CmdBeginQuery(*pool->PlatformObject(), pool->PlatformQueryType(), slot, flags);
    }
}

void CmdEndQueryEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT queryPool, GR_UINT32 slot) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    QueryPool* pool = QueryPoolOf(queryPool);
    if (platform != nullptr && pool != nullptr) {
        // The query type comes from the pool, as at the begin, so both ends of a query name the
        // same type.
        platform->CmdEndQuery(*pool->PlatformObject(), pool->PlatformQueryType(), slot);
    }
}

void CmdResetQueryPoolEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT queryPool, GR_UINT32 startQuery, GR_UINT32 queryCount) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    QueryPool* pool = QueryPoolOf(queryPool);
    if (platform != nullptr && pool != nullptr) {
        platform->CmdResetQueryPool(*pool->PlatformObject(), startQuery, queryCount);
    }
}

// The copy writes 64-bit counts once the queries are done; accumulating
// adds them to what is there.
void CmdCopyOcclusionDataEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT queryPool, GR_UINT32 startQuery, GR_UINT32 queryCount,
                               GR_GPU_MEMORY destMem, GR_UINT64 destOffset, GR_BOOL accumulateData) {
    constexpr uint32_t kResult64Bit = 1u << 0;
    constexpr uint32_t kResultWait = 1u << 1;
    constexpr uint32_t kAccumulate = 1u << 4;
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    QueryPool* pool = QueryPoolOf(queryPool);
    const Platform::IGpuMemory* dst = LayeredMemoryOf(destMem);
    if (platform != nullptr && pool != nullptr && dst != nullptr) {
        // The result flags are 1 | 2 = 3 for a plain copy and 3 | 16 = 19 when accumulating. Only
        // an accumulateData of exactly 1 accumulates; another nonzero value gives a plain copy.
        platform->CmdCopyQueryResults(*pool->PlatformObject(), pool->PlatformQueryType(), startQuery, queryCount, *dst,
                                      destOffset,
                                      kResult64Bit | kResultWait | (accumulateData == 1 ? kAccumulate : 0u));
    }
}

// The one place where predication reaches the platform, shared by the set and reset entries, so
// the recording test is made here and not in each of them.
void SetPredication(GR_CMD_BUFFER cmdBuffer, const Platform::PredicationParams& params) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdSetPredication(params);
    }
}

// Work after this runs as the occlusion count of the pool's slot says. No
// pool (or another object named as one) records nothing.
void CmdSetOcclusionPredicationEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT pool, GR_UINT32 slot, GR_ENUM condition,
                                     GR_BOOL waitResults, GR_BOOL accumulate) {
    QueryPool* occlusion = QueryPoolOf(pool);
    if (occlusion == nullptr) {
        return;
    }
    // Predicates name the pool below every layer, as they name memory.
    SetPredication(cmdBuffer, {occlusion->PlatformObject()->BaseQueryPool(), slot, nullptr, 0, kPredicateOcclusion,
                               condition == GR_EXT_OCCLUSION_CONDITION_VISIBLE, waitResults == 1, accumulate == 1});
}

// A reset passes the same predicate kind as the matching set, with neither pool nor memory named,
// so occlusion and memory predication each have their own reset.
void CmdResetOcclusionPredicationEntry(GR_CMD_BUFFER cmdBuffer) {
    SetPredication(cmdBuffer, {nullptr, 0, nullptr, 0, kPredicateOcclusion, false, false, false});
}

// Null memory records nothing, so it does not act as a reset: predication set earlier is left as
// it was. The polarity is fixed to true, where the occlusion predicate derives it from its
// condition.
void CmdSetMemoryPredicationEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset) {
    if (const Platform::GpuMemory* predicate = PlatformMemoryOf(memory)) {
        SetPredication(cmdBuffer, {nullptr, 0, predicate, offset, kPredicateMemory, true, false, false});
    }
}

void CmdResetMemoryPredicationEntry(GR_CMD_BUFFER cmdBuffer) {
    SetPredication(cmdBuffer, {nullptr, 0, nullptr, 0, kPredicateMemory, false, false, false});
}

// Opens a block that CmdElseEntry and CmdEndIfEntry continue and close. No nesting is tracked
// here, so pairing the commands is up to the caller.
void CmdIfEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset, GR_UINT64 data, GR_UINT64 mask,
                GR_ENUM function) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* src = LayeredMemoryOf(memory);
    if (platform != nullptr && src != nullptr) {
        // The function goes out as its distance from GR_COMPARE_NEVER, so that one becomes 0 and
        // the constant after it 1.
        platform->CmdIf(*src, offset, data, mask, CompareFunction(function));
    }
}

void CmdElseEntry(GR_CMD_BUFFER cmdBuffer) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdElse();
    }
}

void CmdEndIfEntry(GR_CMD_BUFFER cmdBuffer) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdEndIf();
    }
}

// Takes the same operands as CmdIfEntry, with CmdEndWhileEntry closing the loop. The memory is
// handed over by reference with its offset, so the value is read when the GPU executes the command
// and not at recording.
void CmdWhileEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset, GR_UINT64 data, GR_UINT64 mask,
                   GR_ENUM function) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* src = LayeredMemoryOf(memory);
    if (platform != nullptr && src != nullptr) {
        platform->CmdWhile(*src, offset, data, mask, CompareFunction(function));
    }
}

void CmdEndWhileEntry(GR_CMD_BUFFER cmdBuffer) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdEndWhile();
    }
}

// No memory is named, so the recording state alone decides whether the wait is recorded.
void CmdWaitRegisterValueEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 registerOffset, GR_UINT32 data, GR_UINT32 mask,
                               GR_ENUM function) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdWaitRegisterValue(registerOffset, data, mask, CompareFunction(function));
    }
}

// Data and mask are 32 bits wide here, unlike the 64-bit operands of CmdIfEntry and CmdWhileEntry.
void CmdWaitMemoryValueEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset, GR_UINT32 data,
                             GR_UINT32 mask, GR_ENUM function) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* src = LayeredMemoryOf(memory);
    if (platform != nullptr && src != nullptr) {
        platform->CmdWaitMemoryValue(*src, offset, data, mask, CompareFunction(function));
    }
}

void CmdCopyRegisterToMemoryEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 registerOffset, GR_GPU_MEMORY memory,
                                  GR_UINT64 offset) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* dst = LayeredMemoryOf(memory);
    if (platform != nullptr && dst != nullptr) {
        // The register offset is passed through as given, without a change of unit.
        platform->CmdCopyRegisterToMemory(registerOffset, *dst, offset);
    }
}

void CmdInsertTraceMarkerEntry(GR_CMD_BUFFER cmdBuffer, GR_ENUM markerType, GR_UINT32 data) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        // Marker types are sent counted from zero: GR_EXT_MARKER_TYPE_FIRST becomes 0.
        platform->CmdInsertTraceMarker(markerType - GR_EXT_MARKER_TYPE_FIRST, data);
    }
}

} // namespace

// Gives a byte offset, at 4 bytes a counter. With a share of 4096 bytes, graphics counter 3 lies
// at 2048 + 12 = 2060 and compute counter 3 at 12. Every bind point other than graphics counts
// from the start of the share. Init, load and save all go through this, so they agree on where a
// counter lives.
uint32_t CmdBuffer::AtomicCounterOffset(GR_ENUM bindPoint, uint32_t firstCounter) const {
    const uint32_t base =
        bindPoint == GR_PIPELINE_BIND_POINT_GRAPHICS ? device_->Gpu()->platformDevice->GetGdsSize() / 2 : 0;
    return base + firstCounter * 4;
}

void CmdBuffer::InitAtomicCounters(GR_ENUM bindPoint, uint32_t firstCounter, uint32_t counterCount,
                                   const uint32_t* data) {
    if (Platform::ICmdBuffer* platform = Recording()) {
        // The platform takes sizes in bytes, so three counters make 12.
        platform->CmdUpdateGds(kPipeTop, AtomicCounterOffset(bindPoint, firstCounter), counterCount * 4, data);
    }
}

// Takes the initial values from GPU memory, where InitAtomicCounters takes them from the caller's
// array; the offset and the size are worked out the same way.
void CmdBuffer::LoadAtomicCounters(GR_ENUM bindPoint, uint32_t firstCounter, uint32_t counterCount,
                                   const Platform::IGpuMemory& src, uint64_t srcOffset) {
    if (Platform::ICmdBuffer* platform = Recording()) {
        platform->CmdLoadGds(kPipeTop, AtomicCounterOffset(bindPoint, firstCounter), src, srcOffset, counterCount * 4);
    }
}

void CmdBuffer::SaveAtomicCounters(GR_ENUM bindPoint, uint32_t firstCounter, uint32_t counterCount,
                                   const Platform::IGpuMemory& dst, uint64_t dstOffset) {
    if (Platform::ICmdBuffer* platform = Recording()) {
        // The store waits for the shading of its own bind point to end, so the saved values
        // include what earlier shaders counted; storing at the top of the pipe, as init and load
        // do, could read them too early.
        const uint32_t pipePoint = bindPoint == GR_PIPELINE_BIND_POINT_GRAPHICS ? kPipeGraphicsDone : kPipeComputeDone;
        platform->CmdStoreGds(pipePoint, AtomicCounterOffset(bindPoint, firstCounter), dst, dstOffset, counterCount * 4,
                              true);
    }
}

// The indices are a contract with whoever calls through the tables. The entries have different
// signatures but share one array, so the compiler cannot catch a wrong index: the caller would
// reach another function with its own arguments.
void AddControlEntries(DispatchBlock* block, ExtensionTable* table) {
    block->core[90] = AsEntry(&CmdMemoryAtomicEntry);
    block->core[91] = AsEntry(&CmdBeginQueryEntry);
    block->core[92] = AsEntry(&CmdEndQueryEntry);
    block->core[93] = AsEntry(&CmdResetQueryPoolEntry);
    block->core[94] = AsEntry(&CmdWriteTimestampEntry);
    block->core[95] = AsEntry(&CmdInitAtomicCountersEntry);
    block->core[96] = AsEntry(&CmdLoadAtomicCountersEntry);
    block->core[97] = AsEntry(&CmdSaveAtomicCountersEntry);
    table->slots[11] = AsEntry(&CmdInsertTraceMarkerEntry);
    table->slots[12] = AsEntry(&CmdCopyOcclusionDataEntry);
    table->slots[13] = AsEntry(&CmdSetOcclusionPredicationEntry);
    table->slots[14] = AsEntry(&CmdResetOcclusionPredicationEntry);
    table->slots[15] = AsEntry(&CmdSetMemoryPredicationEntry);
    table->slots[16] = AsEntry(&CmdResetMemoryPredicationEntry);
    table->slots[17] = AsEntry(&CmdIfEntry);
    table->slots[18] = AsEntry(&CmdElseEntry);
    table->slots[19] = AsEntry(&CmdEndIfEntry);
    table->slots[20] = AsEntry(&CmdWhileEntry);
    table->slots[21] = AsEntry(&CmdEndWhileEntry);
    table->slots[38] = AsEntry(&CmdWaitRegisterValueEntry);
    table->slots[39] = AsEntry(&CmdWaitMemoryValueEntry);
    table->slots[40] = AsEntry(&CmdCopyRegisterToMemoryEntry);
}

} // namespace Gr
