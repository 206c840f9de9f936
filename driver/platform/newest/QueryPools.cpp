/*
 * Records GPU query samples, resets them and turns them into results on the CPU. Begin and End
 * check the slot and the command buffer, then hand over to the pool's WriteBegin and WriteEnd,
 * whose event packets make the GPU write counts into the slot. Readback leans on what a reset
 * leaves: an occlusion count is taken once its valid bit is set, a pipeline counter once it is no
 * longer all ones. The two statistics pools also keep a ready marker a slot, zeroed by a reset,
 * written after the end sample and awaited by WaitForSlots.
 */
#include "newest/QueryPools.h"

#include "core/GfxCmdBuffer.h"

#include "core/CmdStream.h"
#include "core/GpuMemory.h"
#include "gfxip/GfxIpDevice.h"
#include "newest/PacketBuilder.h"
#include "newest/UniversalCmdBuffer.h"

#include <cstring>
#include <new>
#include <thread>

namespace Ardo4 {

namespace {

using ::Platform::Result;

constexpr uint32_t EventWriteHeader = 0xC0024600;
constexpr uint32_t EventWriteOnlyHeader = 0xC0004600;
constexpr uint32_t WaitMemoryHeader = 0xC0053C00;
// Must equal the dwords WaitForSlots writes for one slot, since it decides how many waits share a
// reservation.
constexpr uint32_t WaitMemoryDwords = 7;
// Set in an occlusion count once it is valid; it is no part of the count and has to be masked off
// before the counts are used as numbers.
constexpr uint64_t ValidBit = uint64_t{1} << 63;
// What a reset leaves in a statistics counter. Zero would not do as the unwritten mark, because a
// counter may really hold zero.
constexpr uint64_t AllOnes = ~uint64_t{0};
// The end-of-pipe event that writes a ready marker.
constexpr uint32_t BottomOfPipeEvent = 0x28;
// The transfer packet's byte count holds 26 bits; pieces stay whole dwords.
constexpr uint64_t MaxTransferBytes = 0x3FFFFFC;
constexpr uint32_t TransferMemory = 3; // transfer side: memory through the L2
constexpr uint32_t TransferData = 2; // transfer source: the packet's data word
// Occlusion resets of this many bytes and more copy the reset image.
constexpr uint64_t SmallResetBytes = 1024;
// Slots of the device's occlusion reset image.
constexpr uint32_t ResetImageSlots = 256;
// The event that drains the statistics counters of work in flight before
// their reset (event 7, index 4); bit 31 on compute engines.
constexpr uint32_t CountersFlushEvent = 0x407;
constexpr uint32_t EngineMaskCompute = 1u << 1;

// GPU-written values are read as the GPU may still be writing them.
uint64_t Load(const uint64_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }

// Takes and commits a reservation of its own, which is why PutStatisticsSample commits its zeroes
// before calling it.
void PutEventWrite(::Platform::CmdStream* stream, uint32_t event, uint64_t address) {
    uint32_t* p = stream->ReserveCommands();
    *p++ = EventWriteHeader;
    *p++ = event;
    *p++ = static_cast<uint32_t>(address);
    *p++ = static_cast<uint32_t>(address >> 32);
    stream->CommitCommands(p);
}

// Stores a value of the result width, adding the old one when accumulating.
void StoreValue(uint8_t* out, uint64_t value, uint32_t flags) {
    const bool wide = (flags & QueryResultFlag::Result64Bit) != 0;
    if ((flags & QueryResultFlag::Accumulate) != 0) {
        // Starts at zero because a 32-bit result fills only the low four bytes. A 32-bit sum
        // wraps: an old 0xFFFFFFFF plus 2 is stored as 1.
        uint64_t old = 0;
        std::memcpy(&old, out, wide ? 8 : 4);
        value += old;
    }
    std::memcpy(out, &value, wide ? 8 : 4); // little-endian: the low half first
}

// The availability value after the slot's values: ANDed with the old one
// when accumulating.
void StoreAvailability(uint8_t* out, bool complete, uint32_t flags) {
    const bool wide = (flags & QueryResultFlag::Result64Bit) != 0;
    uint64_t value = complete ? 1 : 0;
    if ((flags & QueryResultFlag::Accumulate) != 0) {
        uint64_t old = 0;
        std::memcpy(&old, out, wide ? 8 : 4);
        // One incomplete slot turns the value to 0 for good, and a buffer that starts at 0 stays
        // 0, so an accumulating caller has to put 1 there first.
        value &= old;
    }
    std::memcpy(out, &value, wide ? 8 : 4);
}

uint32_t ValueBytes(uint32_t flags) { return (flags & QueryResultFlag::Result64Bit) != 0 ? 8 : 4; }

template <typename Pool>
Result ConstructPool(void* placement, GfxIp::Device* device, const void* createInfo, const void* layout,
                     void** object) {
    // The caller provides storage that is large enough and aligned for Pool. The void pointers
    // carry no type check, so createInfo and layout must point to the very types they are cast to
    // here.
    auto* pool =
        new (placement) Pool(device->GetPlatformDevice(), *static_cast<const GfxIp::QueryPoolCreateInfo*>(createInfo),
                             *static_cast<const GfxIp::QueryPoolLayout*>(layout));
    *object = static_cast<::Platform::QueryPool*>(pool);
    return ::Platform::Success;
}

} // namespace

QueryPoolBase::QueryPoolBase(::Platform::Device* device, const GfxIp::QueryPoolCreateInfo& info,
                             const GfxIp::QueryPoolLayout& layout)
    : QueryPool(device, info.slotCount, layout.slotSize, layout.alignment, layout.availabilitySize),
      type_(info.queryType) {}

// Needs bound memory, which Writable or the caller has checked before. The slot is widened before
// the multiplication so that large pools do not overflow 32 bits; with 176-byte slots, slot 3
// starts 528 bytes into the pool.
uint64_t QueryPoolBase::SlotAddress(uint32_t slot) const {
    return BoundMemory()->GpuVirtAddr() + BoundOffset() + uint64_t{slot} * SlotSize();
}

// Markers are not inside the slots but in an array of their own, four bytes each, MarkerOffset()
// bytes after the pool's start.
uint64_t QueryPoolBase::MarkerAddress(uint32_t slot) const {
    return BoundMemory()->GpuVirtAddr() + BoundOffset() + MarkerOffset() + uint64_t{slot} * 4;
}

bool QueryPoolBase::Writable(uint32_t slot) const { return slot < SlotCount() && BoundMemory() != nullptr; }

// The command buffer is asked about the pool's own type_, while queryType is only passed on to
// WriteBegin, where the stream-output pool picks its event by it.
void QueryPoolBase::Begin(::Platform::GfxCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream, uint32_t queryType,
                          uint32_t slot, uint32_t flags) {
    if (!Writable(slot) || (cmdBuffer != nullptr && !cmdBuffer->IsQueryKindSupported(type_))) {
        return;
    }
    if (cmdBuffer != nullptr) {
        cmdBuffer->AddQuery(type_, flags);
    }
    WriteBegin(stream, queryType, slot, flags);
}

void QueryPoolBase::End(::Platform::GfxCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream, uint32_t queryType,
                        uint32_t slot) {
    // The same test as in Begin, so that a begin which was skipped, and never counted by AddQuery,
    // is not taken off again by RemoveQuery.
    if (!Writable(slot) || (cmdBuffer != nullptr && !cmdBuffer->IsQueryKindSupported(type_))) {
        return;
    }
    if (cmdBuffer != nullptr) {
        cmdBuffer->RemoveQuery(type_);
    }
    WriteEnd(stream, queryType, slot);
    // Work in flight writes the end counts until the end of the pipe; a
    // reset of the slot must wait for it.
    if (cmdBuffer != nullptr && type_ == 0) {
        // The range includes its last byte: a 128-byte slot at 0x1000 is noted as 0x1000 to
        // 0x107F. The occlusion reset searches with the same kind of bounds, so a neighbouring
        // slot does not count as an overlap.
        cmdBuffer->AddPendingQueryRange(SlotAddress(slot), SlotAddress(slot) + SlotSize() - 1);
    }
}

void QueryPoolBase::WaitForEndOfPipe(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream) const {
    const ::Platform::GpuMemory* scratch = cmdBuffer->TimestampMemory();
    const uint64_t marker = scratch != nullptr ? scratch->GpuVirtAddr() + cmdBuffer->TimestampOffset() : 0;
    const PacketBuilder builder(PacketBuilder::SetupOf(GetDevice()));
    uint32_t* p = stream->ReserveCommands();
    // The builder answers the dwords it wrote, not a pointer, so the end to commit is p plus that
    // count.
    stream->CommitCommands(p + builder.BuildEndOfPipeWait(stream->EngineType(), BottomOfPipeEvent, 0, marker, p));
}

// A source of 0 selects the fill, so address 0 cannot be copied from. Each piece gets its own
// packet and reservation: 100,000,000 bytes go out as 67,108,860 and then 32,891,140. Zero bytes
// write no packet.
void QueryPoolBase::Transfer(::Platform::CmdStream* stream, uint64_t destination, uint64_t source, uint32_t value,
                             uint64_t bytes) {
    MemoryTransferInfo info = {};
    info.dstSel = TransferMemory;
    info.srcSel = source != 0 ? TransferMemory : TransferData;
    info.srcData = value;
    for (uint64_t done = 0; done < bytes;) {
        const uint64_t piece = bytes - done < MaxTransferBytes ? bytes - done : MaxTransferBytes;
        info.dstAddr = destination + done;
        info.srcAddr = source != 0 ? source + done : 0;
        info.numBytes = static_cast<uint32_t>(piece);
        uint32_t* p = stream->ReserveCommands();
        stream->CommitCommands(p + PacketBuilder::BuildMemoryTransfer(info, p));
        done += piece;
    }
}

void QueryPoolBase::WaitForSlots(::Platform::CmdStream* stream, uint32_t firstSlot, uint32_t count) const {
    // The first test keeps the subtraction from wrapping. In a pool of 8 slots, 3 slots from slot
    // 6 are refused because 3 is more than 2; a refused range gets no wait at all, not a shortened
    // one.
    if (firstSlot >= SlotCount() || count > SlotCount() - firstSlot || BoundMemory() == nullptr) {
        return;
    }
    // Whole waits only, so that no packet is split over two reservations: a limit of 256 dwords
    // would hold 36 waits, and the outer loop reserves again for the rest.
    constexpr uint32_t PerReservation = ::Platform::CmdStream::ReserveLimit / WaitMemoryDwords;
    for (uint32_t done = 0; done < count;) {
        uint32_t* p = stream->ReserveCommands();
        for (uint32_t n = 0; n < PerReservation && done < count; ++n, ++done) {
            // The wait holds because a reset zeroed the marker. A slot used again without a reset
            // would still show ReadyMarker from its earlier end and let the wait through at once.
            const uint64_t marker = MarkerAddress(firstSlot + done);
            *p++ = WaitMemoryHeader;
            *p++ = 0x13; // equal, in memory
            *p++ = static_cast<uint32_t>(marker);
            *p++ = static_cast<uint32_t>(marker >> 32);
            *p++ = ReadyMarker;
            *p++ = 0xFFFFFFFF;
            *p++ = 10; // poll interval
        }
        stream->CommitCommands(p);
    }
}

void OcclusionQueryPool::WriteBegin(::Platform::CmdStream* stream, uint32_t, uint32_t slot, uint32_t) {
    if (Writable(slot)) {
        PutEventWrite(stream, 0x139, SlotAddress(slot));
    }
}

void OcclusionQueryPool::WriteEnd(::Platform::CmdStream* stream, uint32_t, uint32_t slot) {
    if (Writable(slot)) {
        // End counts go 8 bytes after begin counts, which gives each back end a 16-byte pair of
        // begin and end, the layout ComputeResults walks.
        PutEventWrite(stream, 0x139, SlotAddress(slot) + 8);
    }
}

Result QueryPoolBase::ResetCountersAndMarkers(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                              uint32_t firstSlot, uint32_t count) {
    // The drain has to come before the fills: a sample still in flight could otherwise land on top
    // of the reset values and pass for a new one. A command buffer that does not record this kind
    // skips the drain but still writes the fills.
    if (cmdBuffer->IsQueryKindSupported(type_)) {
        if ((cmdBuffer->SupportedEngineMask() & EngineMaskCompute) != 0) {
            uint32_t* p = stream->ReserveCommands();
            *p++ = EventWriteOnlyHeader;
            *p++ = CountersFlushEvent | (stream->EngineType() == ::Platform::EngineTypeCompute ? 1u << 31 : 0u);
            stream->CommitCommands(p);
        }
        WaitForEndOfPipe(cmdBuffer, stream);
    }
    // All ones mark the counters as unwritten for ComputeResults, and the zero markers make
    // WaitForSlots block until the next end sample.
    Transfer(stream, SlotAddress(firstSlot), 0, 0xFFFFFFFF, uint64_t{count} * SlotSize());
    Transfer(stream, MarkerAddress(firstSlot), 0, 0, uint64_t{count} * 4);
    cmdBuffer->SetGfxStateFlags(UniversalCmdBuffer::DmaPending | UniversalCmdBuffer::DmaPendingTail);
    return ::Platform::Success;
}

Result OcclusionQueryPool::ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                             uint32_t firstSlot, uint32_t count) {
    const uint64_t start = SlotAddress(firstSlot);
    const uint64_t bytes = uint64_t{count} * SlotSize();
    // Kind 0 is the one for which End notes pending ranges, so only command buffers that record it
    // have any to look up.
    if (cmdBuffer->IsQueryKindSupported(0)) {
        bool wait = (cmdBuffer->GfxStateFlags() & UniversalCmdBuffer::QueryResetWait) != 0;
        cmdBuffer->PendingQueryRanges().ForEachOverlap(start, start + bytes - 1, [&wait](const auto&) { wait = true; });
        if (wait) {
            WaitForEndOfPipe(cmdBuffer, stream);
            cmdBuffer->ClearGfxStateFlags(UniversalCmdBuffer::QueryResetWait);
            // The wait covers the ends recorded before it in this command buffer, so the whole
            // list can go, not just the ranges that overlapped. Later resets then wait only for
            // ends recorded after this point.
            cmdBuffer->PendingQueryRanges().Clear();
        }
    }
    // Both conditions must hold for the fill. With 128-byte slots, 7 slots (896 bytes) are filled
    // and 8 slots (1024 bytes) are copied; with inactive back ends even one slot is copied, as
    // zeroes would leave their valid bits unset and the slot incomplete.
    if (bytes < SmallResetBytes && allBackendsActive_) {
        Transfer(stream, start, 0, 0, bytes);
    } else {
        const ::Platform::GpuMemory* image = gfx_ != nullptr ? gfx_->OcclusionResetMemory() : nullptr;
        // A pool built without a graphics device also ends here, before any transfer is written.
        if (image == nullptr) {
            return ::Platform::ErrorUnavailable;
        }
        const uint64_t source = image->GpuVirtAddr() + gfx_->OcclusionResetOffset();
        // Each copy starts again at the beginning of the image, which covers 256 slots: 600 slots
        // take copies of 256, 256 and 88.
        for (uint32_t done = 0; done < count; done += ResetImageSlots) {
            const uint32_t slots = count - done < ResetImageSlots ? count - done : ResetImageSlots;
            Transfer(stream, SlotAddress(firstSlot + done), source, 0, uint64_t{slots} * SlotSize());
        }
    }
    cmdBuffer->SetGfxStateFlags(UniversalCmdBuffer::DmaPending | UniversalCmdBuffer::DmaPendingTail);
    return ::Platform::Success;
}

Result OcclusionQueryPool::ResetOnCpu(uint32_t firstSlot, uint32_t count) {
    if (firstSlot >= SlotCount() || count > SlotCount() - firstSlot) {
        return ::Platform::ErrorInvalidValue;
    }
    if (BoundMemory() == nullptr) {
        return ::Platform::ErrorMemoryNotBound;
    }
    if (!allBackendsActive_) {
        return ::Platform::ErrorUnavailable;
    }
    void* cpu = nullptr;
    const Result mapped = BoundMemory()->Map(&cpu);
    if (mapped != ::Platform::Success) {
        return mapped;
    }
    // The mapping starts at the memory object, not at the pool, so the pool's offset is added
    // before the slot's. The zeroes clear the valid bits, so the slots read as incomplete until
    // new samples land.
    std::memset(static_cast<uint8_t*>(cpu) + BoundOffset() + uint64_t{firstSlot} * SlotSize(), 0,
                uint64_t{count} * SlotSize());
    return BoundMemory()->Unmap();
}

uint64_t OcclusionQueryPool::GetResultSize(uint32_t flags, uint32_t, uint32_t) const {
    // The size for one slot: 4 bytes for a plain 32-bit result, 16 for a 64-bit one with
    // availability.
    return ((flags & QueryResultFlag::Availability) != 0 ? 2 : 1) * ValueBytes(flags);
}

bool OcclusionQueryPool::ComputeResults(uint32_t flags, uint32_t queryType, uint32_t count, uint64_t stride,
                                        const void* source, void* destination) const {
    const bool wide = (flags & QueryResultFlag::Result64Bit) != 0;
    const bool wait = (flags & QueryResultFlag::Wait) != 0;
    // Sixteen bytes a back end, so a 128-byte slot holds 8 pairs.
    const uint32_t backends = static_cast<uint32_t>(SlotSize() / 16);
    bool all = true;
    for (uint32_t s = 0; s < count; ++s) {
        const auto* entries = reinterpret_cast<const uint64_t*>(static_cast<const uint8_t*>(source) + s * SlotSize());
        uint8_t* out = static_cast<uint8_t*>(destination) + s * stride;
        uint64_t sum = 0;
        bool complete = true;
        for (uint32_t rb = 0; rb < backends; ++rb) {
            uint64_t begin = Load(entries + 2 * rb);
            uint64_t end = Load(entries + 2 * rb + 1);
            // Waiting has no time limit and ends only when both counts are valid, so the caller
            // must know that the samples will be written. Both values are loaded afresh on each
            // turn.
            while (wait && ((begin & end & ValidBit) == 0)) {
                std::this_thread::yield();
                begin = Load(entries + 2 * rb);
                end = Load(entries + 2 * rb + 1);
            }
            // Reached only without Wait. The other back ends are still summed, which is the value
            // that Partial hands out.
            if ((begin & end & ValidBit) == 0) {
                complete = false;
                continue;
            }
            // The narrow difference is taken modulo 32 bits, so a counter that wrapped still
            // counts right: from 0xFFFFFFF0 to 0x10 gives 0x20. The valid bit lies above the low
            // half and drops out by itself.
            sum += wide ? (end & ~ValidBit) - (begin & ~ValidBit) : uint32_t(uint32_t(end) - uint32_t(begin));
        }
        all = all && complete;
        // Without Partial, an incomplete slot leaves its output untouched, the availability value
        // included; only the return value tells of it.
        if (!complete && (flags & QueryResultFlag::Partial) == 0) {
            continue;
        }
        // Query type 1 asks only whether anything passed.
        const uint64_t value = queryType == 1 ? (sum != 0 ? 1 : 0) : sum;
        // Yes-or-no results are joined by OR. StoreValue would add them, and two slots that both
        // passed would give 2 instead of 1.
        if (queryType == 1 && (flags & QueryResultFlag::Accumulate) != 0) {
            uint64_t old = 0;
            std::memcpy(&old, out, ValueBytes(flags));
            const uint64_t either = (old != 0 || value != 0) ? 1 : 0;
            std::memcpy(out, &either, ValueBytes(flags));
        } else {
            StoreValue(out, value, flags);
        }
        if ((flags & QueryResultFlag::Availability) != 0) {
            StoreAvailability(out + ValueBytes(flags), complete, flags);
        }
    }
    return all;
}

namespace {

// The statistics sample of one side of a slot. A compute engine samples its
// compute invocations alone, so the ten counters before them are zeroed and
// the sample goes to the last one.
void PutStatisticsSample(::Platform::CmdStream* stream, uint64_t address) {
    if (stream->EngineType() == ::Platform::EngineTypeCompute) {
        uint32_t* p = stream->ReserveCommands();
        *p++ = 0xC0163700;
        *p++ = 0x00100500;
        *p++ = static_cast<uint32_t>(address);
        *p++ = static_cast<uint32_t>(address >> 32);
        // Twenty dwords cover ten 8-byte counters. Left out, those counters would keep the all
        // ones of the reset, and ComputeResults would take the enabled ones among them as
        // unwritten.
        for (uint32_t i = 0; i < 20; ++i) {
            *p++ = 0;
        }
        stream->CommitCommands(p);
        // Ten counters of 8 bytes are skipped, which leaves the address at the eleventh.
        address += 80;
    }
    PutEventWrite(stream, 0x21E, address);
}

} // namespace

void PipelineStatsQueryPool::WriteBegin(::Platform::CmdStream* stream, uint32_t, uint32_t slot, uint32_t) {
    if (Writable(slot)) {
        PutStatisticsSample(stream, SlotAddress(slot));
    }
}

void PipelineStatsQueryPool::WriteEnd(::Platform::CmdStream* stream, uint32_t, uint32_t slot) {
    if (!Writable(slot)) {
        return;
    }
    // The end counters follow the eleven begin counters, 11 times 8 bytes into the slot.
    PutStatisticsSample(stream, SlotAddress(slot) + 88);
    const PacketBuilder builder(PacketBuilder::SetupOf(GetDevice()));
    uint32_t* p = stream->ReserveCommands();
    // Written after the sample and at the end of the pipe, so that a wait on the marker does not
    // pass before the work ahead of it is done.
    const EndOfPipeEventInfo marker{stream->EngineType(), BottomOfPipeEvent, 0, MarkerAddress(slot), 1, ReadyMarker};
    stream->CommitCommands(p + builder.BuildEndOfPipeEvent(marker, p));
}

Result PipelineStatsQueryPool::ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                                 uint32_t firstSlot, uint32_t count) {
    return ResetCountersAndMarkers(cmdBuffer, stream, firstSlot, count);
}

uint64_t PipelineStatsQueryPool::GetResultSize(uint32_t flags, uint32_t, uint32_t) const {
    // The count comes from the layout, while ComputeResults counts the bits of enabled_ itself;
    // the two must agree or results outgrow the size given here. Three counters with availability
    // in 64 bits take 32 bytes.
    const uint64_t values = enabledCount_ + ((flags & QueryResultFlag::Availability) != 0 ? 1 : 0);
    return values * ValueBytes(flags);
}

bool PipelineStatsQueryPool::ComputeResults(uint32_t flags, uint32_t, uint32_t count, uint64_t stride,
                                            const void* source, void* destination) const {
    const bool wait = (flags & QueryResultFlag::Wait) != 0;
    bool all = true;
    for (uint32_t s = 0; s < count; ++s) {
        const auto* counters = reinterpret_cast<const uint64_t*>(static_cast<const uint8_t*>(source) + s * SlotSize());
        uint64_t values[CounterCount] = {};
        uint32_t n = 0;
        bool complete = true;
        for (uint32_t c = 0; c < CounterCount; ++c) {
            // Disabled counters take no place in the output. With enabled_ at 0x81, counters 0 and
            // 7 become values 0 and 1.
            if ((enabled_ & CounterBits[c]) == 0) {
                continue;
            }
            uint64_t begin = Load(counters + c);
            uint64_t end = Load(counters + CounterCount + c);
            // Either side may still hold the reset value, so both must change before the
            // difference means anything. Like the occlusion wait, this one has no time limit.
            while (wait && (begin == AllOnes || end == AllOnes)) {
                std::this_thread::yield();
                begin = Load(counters + c);
                end = Load(counters + CounterCount + c);
            }
            if (begin == AllOnes || end == AllOnes) {
                complete = false;
            } else {
                values[n] = end - begin;
            }
            // Counts a missing value too, which stays 0, so that the values after it keep their
            // places in a partial result.
            ++n;
        }
        all = all && complete;
        if (!complete && (flags & QueryResultFlag::Partial) == 0) {
            continue;
        }
        uint8_t* out = static_cast<uint8_t*>(destination) + s * stride;
        for (uint32_t v = 0; v < n; ++v) {
            StoreValue(out + v * ValueBytes(flags), values[v], flags);
        }
        if ((flags & QueryResultFlag::Availability) != 0) {
            // Availability comes right behind the n values packed above, not behind room for all
            // eleven.
            StoreAvailability(out + n * ValueBytes(flags), complete, flags);
        }
    }
    return all;
}

void StreamoutStatsQueryPool::WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t) {
    if (Writable(slot)) {
        // The event depends on the query type, and WriteEnd repeats the same choice: a change here
        // must be made there too, or begin and end would sample different sources.
        const uint32_t event = queryType == 3 ? 0x320 : queryType == 4 ? 0x301 : queryType == 5 ? 0x302 : 0x303;
        PutEventWrite(stream, event, SlotAddress(slot));
    }
}

void StreamoutStatsQueryPool::WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) {
    if (!Writable(slot)) {
        return;
    }
    const uint32_t event = queryType == 3 ? 0x320 : queryType == 4 ? 0x301 : queryType == 5 ? 0x302 : 0x303;
    // The end sample goes 16 bytes into the slot, which leaves the bytes before it to the begin
    // sample.
    PutEventWrite(stream, event, SlotAddress(slot) + 16);
    const PacketBuilder builder(PacketBuilder::SetupOf(GetDevice()));
    uint32_t* p = stream->ReserveCommands();
    const EndOfPipeEventInfo marker{stream->EngineType(), BottomOfPipeEvent, 0, MarkerAddress(slot), 1, ReadyMarker};
    stream->CommitCommands(p + builder.BuildEndOfPipeEvent(marker, p));
}

Result StreamoutStatsQueryPool::ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                                  uint32_t firstSlot, uint32_t count) {
    return ResetCountersAndMarkers(cmdBuffer, stream, firstSlot, count);
}

Result ConstructOcclusionQueryPool(void* placement, GfxIp::Device* device, const void* createInfo, const void* layout,
                                   void** object) {
    // Built here rather than through ConstructPool because this pool also takes the graphics
    // device. It keeps that pointer for the reset image, so the device must outlive the pool.
    auto* pool = new (placement)
        OcclusionQueryPool(device->GetPlatformDevice(), *static_cast<const GfxIp::QueryPoolCreateInfo*>(createInfo),
                           *static_cast<const GfxIp::QueryPoolLayout*>(layout), device);
    *object = static_cast<::Platform::QueryPool*>(pool);
    return ::Platform::Success;
}

Result ConstructPipelineStatsQueryPool(void* placement, GfxIp::Device* device, const void* createInfo,
                                       const void* layout, void** object) {
    return ConstructPool<PipelineStatsQueryPool>(placement, device, createInfo, layout, object);
}

Result ConstructStreamoutStatsQueryPool(void* placement, GfxIp::Device* device, const void* createInfo,
                                        const void* layout, void** object) {
    return ConstructPool<StreamoutStatsQueryPool>(placement, device, createInfo, layout, object);
}

} // namespace Ardo4
