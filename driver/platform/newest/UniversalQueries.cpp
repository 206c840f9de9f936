// The universal command buffer's side of the query pools: active counts,
// the precise-count sync bit and the events that start and stop counters.
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"
#include "newest/PacketBuilder.h"
#include "newest/QueryPools.h"
#include "newest/UniversalCmdBuffer.h"

namespace Ardo4 {

namespace {

constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t CountersStartEvent = 0x19;
constexpr uint32_t CountersStopEvent = 0x1A;
constexpr uint32_t ImpreciseCounts = 1u << 0;
constexpr uint32_t PreciseCountsSync = 1u << 0;
constexpr uint16_t CountStateDirty = 0x100;
// Result flags of a copy of query results.
constexpr uint32_t Result64Bit = 1u << 0;
constexpr uint32_t ResultWait = 1u << 1;
constexpr uint32_t ResultAccumulate = 1u << 4;
constexpr uint32_t WaitForEarlierWorkHeader = 0xC0004200u;
constexpr uint32_t WriteDataHeader = 0xC0043700u;
constexpr uint32_t WriteDataConfirmed = 0x40100500u;
constexpr uint32_t OcclusionQueryHeader = 0xC0031F00u;
constexpr uint32_t ClearDwords = 6;
constexpr uint32_t OcclusionQueryDwords = 5;
constexpr uint64_t CopyStride = 8;

// Occlusion counts are state the next draw writes; the statistics counters
// start and stop with an event on the draw engine.
void NoteQueryKind(uint32_t kind, uint32_t event, uint16_t* stateDirty, CmdStream* stream) {
    if (kind == 0) {
        *stateDirty |= CountStateDirty;
    } else if (kind < ::Platform::QueryKindCount) {
        uint32_t* p = stream->ReserveCommands();
        *p++ = ::Platform::Type3Header(OpEventWrite, 1);
        *p++ = event | EventIndex(event) << 8;
        stream->CommitCommands(p);
    }
}

uint32_t Lo(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t Hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

} // namespace

void UniversalCmdBuffer::AddQuery(uint32_t kind, uint32_t flags) {
    if (kind >= ::Platform::QueryKindCount) {
        return;
    }
    if (kind != 0) {
        ++QueryKindCounter(kind);
        return;
    }
    uint32_t& sync = ceTables_.Sync().ceSyncFlags;
    const bool precise = (flags & ImpreciseCounts) == 0;
    if (QueryKindCounter(0)++ == 0) {
        if (precise) {
            sync |= PreciseCountsSync;
        }
        StartQueryKind(0);
    } else if (precise && (sync & PreciseCountsSync) == 0) {
        stateDirty_ |= CountStateDirty;
        sync |= PreciseCountsSync;
    }
}

void UniversalCmdBuffer::RemoveQuery(uint32_t kind) {
    if (kind >= ::Platform::QueryKindCount || QueryKindCounter(kind) == 0) {
        return;
    }
    if (--QueryKindCounter(kind) == 0 && kind == 0) {
        ceTables_.Sync().ceSyncFlags &= ~PreciseCountsSync;
        StopQueryKind(0);
    }
}

// Every pool a device of this generation makes is one of its own; its
// samples go on the draw engine's stream (stream 0 is the constant engine's).
void UniversalCmdBuffer::CmdBeginQuery(::Platform::QueryPool& pool, uint32_t queryType, uint32_t slot, uint32_t flags) {
    static_cast<QueryPoolBase&>(pool).Begin(this, &deCmdStream_, queryType, slot, flags);
}

void UniversalCmdBuffer::CmdEndQuery(::Platform::QueryPool& pool, uint32_t queryType, uint32_t slot) {
    static_cast<QueryPoolBase&>(pool).End(this, &deCmdStream_, queryType, slot);
}

void UniversalCmdBuffer::CmdResetQueryPool(::Platform::QueryPool& pool, uint32_t firstSlot, uint32_t count) {
    auto& base = static_cast<QueryPoolBase&>(pool);
    if (count == 0 || firstSlot >= base.SlotCount() || count > base.SlotCount() - firstSlot) {
        SetRecordingError(::Platform::ErrorInvalidValue);
    } else if (base.BoundMemory() == nullptr) {
        SetRecordingError(::Platform::ErrorMemoryNotBound);
    } else {
        const ::Platform::Result result = base.ResetWithCommands(this, &deCmdStream_, firstSlot, count);
        if (result != ::Platform::Success) {
            SetRecordingError(result);
        }
    }
}

// Occlusion counts waited for and written as 64-bit values go through the
// command processor, which adds a slot's counts into its destination; every
// other copy needs the internal resolve shaders, which this layer does not
// have yet, and fails the recording as "unavailable".
void UniversalCmdBuffer::CmdCopyQueryResults(::Platform::QueryPool& pool, uint32_t queryType, uint32_t firstSlot,
                                             uint32_t count, const ::Platform::GpuMemory& dst, uint64_t dstOffset,
                                             uint32_t flags) {
    if (queryType != 0 || (flags & ~ResultAccumulate) != (Result64Bit | ResultWait)) {
        SetRecordingError(::Platform::ErrorUnavailable);
        return;
    }
    // The application's range must lie in the destination: the GPU would
    // write past it otherwise.
    if (count == 0 || dstOffset > dst.Size() || uint64_t{count} > (dst.Size() - dstOffset) / CopyStride) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    const auto& base = static_cast<const QueryPoolBase&>(pool);
    const bool accumulate = (flags & ResultAccumulate) != 0;
    const ::Platform::GpuMemory* memory = base.BoundMemory();
    const uint64_t slots = memory != nullptr ? memory->GpuVirtAddr() + base.BoundOffset() : 0;
    const uint64_t first = dst.GpuVirtAddr() + dstOffset;
    CmdStream& stream = deCmdStream_;
    if (!accumulate) {
        uint32_t* p = stream.ReserveCommands();
        *p++ = WaitForEarlierWorkHeader;
        *p++ = 0;
        stream.CommitCommands(p);
    }
    const uint32_t batch = ::Platform::CmdStream::ReserveLimit / (accumulate ? 5 : 11);
    for (uint32_t i = 0; i < count;) {
        uint32_t* p = stream.ReserveCommands();
        for (const uint32_t end = count - i > batch ? i + batch : count; i < end; ++i) {
            const uint64_t q = uint64_t{firstSlot} + i;
            if (q >= base.SlotCount() || memory == nullptr) {
                continue; // slots past the pool add nothing
            }
            const uint64_t to = first + i * CopyStride;
            const uint64_t from = slots + q * base.SlotSize();
            if (!accumulate) {
                const uint32_t clear[ClearDwords] = {WriteDataHeader, WriteDataConfirmed, Lo(to), Hi(to), 0, 0};
                for (uint32_t d : clear) {
                    *p++ = d;
                }
            }
            const uint32_t sum[OcclusionQueryDwords] = {OcclusionQueryHeader, Lo(from), Hi(from), Lo(to), Hi(to)};
            for (uint32_t d : sum) {
                *p++ = d;
            }
        }
        stream.CommitCommands(p);
    }
}

void UniversalCmdBuffer::StartQueryKind(uint32_t kind) {
    NoteQueryKind(kind, CountersStartEvent, &stateDirty_, &deCmdStream_);
    ::Platform::UniversalCmdBuffer::StartQueryKind(kind);
}

void UniversalCmdBuffer::StopQueryKind(uint32_t kind) {
    NoteQueryKind(kind, CountersStopEvent, &stateDirty_, &deCmdStream_);
    ::Platform::UniversalCmdBuffer::StopQueryKind(kind);
}

} // namespace Ardo4
