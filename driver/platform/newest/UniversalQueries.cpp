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

void UniversalCmdBuffer::StartQueryKind(uint32_t kind) {
    NoteQueryKind(kind, CountersStartEvent, &stateDirty_, &deCmdStream_);
    ::Platform::UniversalCmdBuffer::StartQueryKind(kind);
}

void UniversalCmdBuffer::StopQueryKind(uint32_t kind) {
    NoteQueryKind(kind, CountersStopEvent, &stateDirty_, &deCmdStream_);
    ::Platform::UniversalCmdBuffer::StopQueryKind(kind);
}

} // namespace Ardo4
