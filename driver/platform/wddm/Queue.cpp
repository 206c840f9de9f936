/*
 * Turns submissions into batches of indirect-buffer records and memory entries for the kernel.
 * OsSubmit picks a plan by queue type: the universal and compute plan chains or combines command
 * buffers into batches, while the DMA plan flushes once for each chunk. On a legacy context the
 * command, allocation and patch lists live in buffers the kernel lends. A render call hands back
 * replacements, so TakeKernelLists must adopt them and ResetKernelLists write the fixed first
 * entries before the next batch adds its own. Context creation, escapes, semaphores and idle waits
 * share the same context handle.
 */
#include "wddm/Queue.h"

#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/DeviceTypes.h"
#include "core/Fence.h"
#include "core/GfxDevice.h"
#include "core/KernelStatus.h"
#include "core/QueueSemaphore.h"
#include "core/StackBuffer.h"
#include "core/SubmissionContext.h"
#include "wddm/Adapter.h"
#include "wddm/Device.h"
#include "wddm/DeviceStateWait.h"
#include "wddm/Escape.h"
#include "wddm/GpuMemory.h"
#include "wddm/Platform.h"

#include <d3dkmthk.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstring>

namespace Wddm {

namespace {

inline constexpr uint32_t GpuExceptionOnDevice = 0xC01E0200;
// Stands in for the node ordinal when the device has no usable node kind for the engine.
inline constexpr uint32_t NoNode = 0xFFFFFF;
// It is negative, so MaxResult and the callers treat a full list as an error rather than a
// warning.
inline constexpr ::Platform::Result ListFull = -22;
// Bytes kept free at the start of the command buffer. ResetKernelLists starts the length after
// them unless the queue uses direct commands.
inline constexpr uint32_t HeaderSize = 8;
inline constexpr uint32_t ResizeAll =
    KMT_RENDER_RESIZE_COMMANDBUFFER | KMT_RENDER_RESIZE_ALLOCATIONLIST | KMT_RENDER_RESIZE_PATCHLIST;

// Codes whose driver id is a value of its own rather than the residency
// bits: the delay's display, the fence write's offset, and the low half of
// the fence event's handle (clearing bits there would name another event).
bool KeepsDriverId(uint32_t code) { return code == 191 || code == 78 || code == 171; }

// Rounds 17 up to 32. Values above 0xFFFFFFF0 are held at that limit, because adding 15 could wrap
// them round to a tiny size.
uint32_t AlignUp16(uint32_t v) { return v > 0xFFFFFFF0u ? 0xFFFFFFF0u : (v + 15) & ~15u; }

inline bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

// Records and packets are plain byte arrays with no alignment promise for T, so values are copied
// in and out rather than accessed through a cast pointer.
template <typename T> void Put(uint8_t* p, uint32_t offset, T value) { std::memcpy(p + offset, &value, sizeof(T)); }

template <typename T> T Get(const uint8_t* p, uint32_t offset) {
    T value;
    std::memcpy(&value, p + offset, sizeof(T));
    return value;
}

bool StreamHasContent(const ::Platform::CmdStream* stream) {
    // Only the first chunk is looked at. A null stream, one without chunks and one whose first
    // chunk is unused all count as empty.
    const ::Platform::CmdStreamChunk* chunk = stream == nullptr ? nullptr : stream->FirstChunk();
    return chunk != nullptr && chunk->usedDwords != 0;
}

} // namespace

::Platform::Result MaxResult(::Platform::Result first, ::Platform::Result second) {
    // The first error wins, even over a second one: (-2, -5) gives -2. With no error the larger
    // value wins, so a positive warning survives a success: (0, 3) gives 3.
    if (first < 0) {
        return first;
    }
    if (second < 0) {
        return second;
    }
    return first > second ? first : second;
}

Queue::Queue(Device* device, const ::Platform::QueueCreateInfo& createInfo)
    : ::Platform::Queue(device, createInfo), device_(device),
      isUniversalOrCompute_(createInfo.queueType < ::Platform::QueueTypeDma) {}

Queue::~Queue() {
    // The presenter is torn down while the queue's own hardware context still exists.
    DestroyPresenter();
    if (ownHwContext_ != nullptr) {
        device_->GetGfxDevice()->DestroyQueueHardwareContext(ownHwContext_);
    }
}

::Platform::Result Queue::AttachOwnHardwareContext() {
    ::Platform::GfxDevice* gfx = device_->GetGfxDevice();
    // Queues that are not universal, devices without a graphics device and a repeated call are all
    // answered with success and no change.
    if (GetQueueType() != ::Platform::QueueTypeUniversal || gfx == nullptr || ownHwContext_ != nullptr) {
        return ::Platform::Success;
    }
    ::Platform::QueueCreateInfo info{};
    info.queueType = GetQueueType();
    info.engineType = GetEngineType();
    info.engineIndex = EngineIndex();
    const ::Platform::Result r = gfx->CreateQueueHardwareContext(info, &ownHwContext_);
    // A graphics device that offers no such context is not an error: the queue carries on without
    // one, and ownHwContext_ is not installed.
    if (r == ::Platform::ErrorUnavailable) {
        return ::Platform::Success;
    }
    if (r == ::Platform::Success) {
        SetHardwareContext(ownHwContext_, submitOptimisationMode_);
    }
    return r;
}

KernelCommandRecord Queue::MakeIbRecord(uint32_t sizeBytes, uint32_t streamFlags, uint32_t priority, bool callerFlag) {
    // Rearranges the stream's flags into the record's. Bit 2 is inverted: it is set when stream
    // bit 8 is clear. Stream flags of 1 with priority 2 and no caller flag give 1 + 4 + 64 = 69.
    uint32_t flags = static_cast<uint32_t>(Bit(streamFlags, 0));
    flags |= static_cast<uint32_t>(Bit(streamFlags, 2)) << 1;
    flags |= static_cast<uint32_t>(!Bit(streamFlags, 8)) << 2;
    flags |= static_cast<uint32_t>(Bit(streamFlags, 1)) << 3;
    flags |= static_cast<uint32_t>(priority == 1) << 5;
    flags |= static_cast<uint32_t>(priority == 2) << 6;
    flags |= static_cast<uint32_t>(callerFlag) << 8;
    KernelCommandRecord record{};
    Put<uint32_t>(record.bytes, 0, RecordTypeIb);
    Put<uint32_t>(record.bytes, 4, IbRecordSize);
    Put<uint32_t>(record.bytes, 8, sizeBytes);
    Put<uint32_t>(record.bytes, 12, flags);
    return record;
}

ChunkMemoryFacts Queue::DescribeChunkMemory(const ::Platform::GpuMemory* memory) {
    const ::Platform::GpuMemory* source = memory;
    // For peer memory the GPU index and the allocation handle come from the memory it was opened
    // from, but the virtual address stays that of the peer object, since that is the one this
    // device's commands use.
    if ((memory->KindFlags() & ::Platform::GpuMemory::KindPeer) != 0 && memory->Source() != nullptr) {
        source = memory->Source();
    }
    const auto* owner = static_cast<const Device*>(source->GetDevice());
    return {owner->GpuIndex() & 3u, static_cast<const GpuMemory*>(source)->FirstAllocation(), memory->GpuVirtAddr()};
}

// The ranges as the kernel interface's remap takes them: the memories of
// the platform below every layer.
::Platform::Result Queue::RemapVirtualMemoryPages(uint32_t count, const ::Platform::VirtualMemoryRemapRange* ranges,
                                                  ::Platform::IFence* fence) {
    // A null array is accepted only together with a count of zero.
    if (count != 0 && ranges == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    constexpr uint32_t InlineRanges = 16;
    ::Platform::StackBuffer<RemapRange, InlineRanges, false> room(device_->GetAllocCallbacks(), count);
    // Up to 16 ranges are converted without leaving the stack; a larger count needs an allocation,
    // which may fail.
    RemapRange* out = room.Data();
    if (out == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ::Platform::VirtualMemoryRemapRange& r = ranges[i];
        out[i] = {::Platform::GpuMemory::Of(r.virtualMemory),
                  r.virtualOffset,
                  ::Platform::GpuMemory::Of(r.realMemory),
                  r.realOffset,
                  r.size,
                  r.flags};
    }
    return RemapVirtualMemoryPages(count, out, fence != nullptr ? ::Platform::Fence::Of(fence) : nullptr);
}

::Platform::Result Queue::CheckRemapRange(const RemapRange& range) {
    if (range.virtualMemory == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // A range without real memory is valid as it stands, so its offset and size are not checked.
    if (range.realMemory == nullptr) {
        return ::Platform::Success;
    }
    if (range.realMemory->IsVirtual()) {
        return ErrorRealMemoryIsVirtual;
    }
    const uint64_t size = range.realMemory->Size();
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. With 0x10000 bytes of memory and an offset of 0xC000, a size of 0x4000
    // passes and 0x5000 fails.
    return range.realOffset > size || range.size > size - range.realOffset ? ::Platform::ErrorInvalidValue
                                                                           : ::Platform::Success;
}

::Platform::Result Queue::AddOptionOf(const ::Platform::SubmitInfo& s, uint32_t i) {
    if (s.cmdBufferInfos == nullptr) {
        return ::Platform::Success;
    }
    const CmdBufferOption& option = s.cmdBufferInfos[i];
    // Bit 0 marks an option as present; without it the entry is ignored and counts as success.
    return (option.flags & 1u) != 0 ? AddCmdBufferOption(option) : ::Platform::Success;
}

void Queue::ResetBatchState() {
    presentPending_ = false;
    presentToken_ = 0;
    highestFenceValue_ = 0;
}

::Platform::Result Queue::OsSubmit(const ::Platform::SubmitInfo& submitInfo,
                                   const ::Platform::InternalSubmitInfo& internalInfo) {
    // A submission without command buffers still flushes one batch, marked as the last, so that
    // the work tied to the end of a submission is carried out. It has no paging fence to wait for.
    if (submitInfo.cmdBufferCount == 0) {
        highestFenceValue_ = 0;
        return FlushBatch(submitInfo, internalInfo, true);
    }
    switch (GetQueueType()) {
    case ::Platform::QueueTypeUniversal:
    case ::Platform::QueueTypeCompute: return PlanUniversalSubmit(submitInfo, internalInfo);
    case ::Platform::QueueTypeDma: return PlanDmaSubmit(submitInfo, internalInfo);
    default: return ::Platform::ErrorUnavailable;
    }
}

::Platform::Result Queue::AddStreamIb(const ::Platform::CmdStream& stream, bool callerFlag) {
    // The first chunk is used unchecked, so callers must have tested the stream with
    // StreamHasContent. Later chunks of the stream get no record here.
    const ::Platform::CmdStreamChunk* chunk = stream.FirstChunk();
    const IbDesc ib{chunk->allocation != nullptr ? chunk->allocation->gpuMemory : nullptr, chunk->gpuOffset,
                    chunk->usedDwords * 4};
    return AddIbRecord(ib, MakeIbRecord(ib.sizeBytes, stream.Flags(), ExecutionPriority(), callerFlag));
}

::Platform::Result Queue::AddContextStreams(::Platform::CmdStream* const* streams, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (StreamHasContent(streams[i])) {
            const ::Platform::Result r = AddStreamIb(*streams[i], false);
            if (r != ::Platform::Success) {
                return r;
            }
        }
    }
    return ::Platform::Success;
}

::Platform::Result Queue::AddRunIndirectBuffers(const ::Platform::SubmitInfo& s, uint32_t first, uint32_t* runLength) {
    const uint32_t remaining = s.cmdBufferCount - first;
    uint32_t run = 1;
    // A run grows for as long as its latest buffer can chain to the next. With buffers A and B
    // chainable and C not, the run from A is A, B, C: C ends the run but still belongs to it.
    while (run < remaining && ::Platform::CmdBuffer::Of(s.cmdBuffers[first + run - 1])->IsChainable()) {
        ++run;
    }
    *runLength = run;
    const uint32_t streams = ::Platform::CmdBuffer::Of(s.cmdBuffers[first])->GetCmdStreamCount();
    // Each stream index forms a chain of its own across the run. The number of chains comes from
    // the first buffer; a later buffer with fewer streams is simply skipped for the missing ones.
    for (uint32_t k = 0; k < streams; ++k) {
        ::Platform::CmdStream* previous = nullptr;
        const ::Platform::CmdBuffer* lastWithContent = nullptr;
        for (uint32_t i = first; i < first + run; ++i) {
            const ::Platform::CmdBuffer* cb = ::Platform::CmdBuffer::Of(s.cmdBuffers[i]);
            ::Platform::CmdStream* stream = k < cb->GetCmdStreamCount() ? cb->GetCmdStream(k) : nullptr;
            if (!StreamHasContent(stream)) {
                continue;
            }
            // Only the first stream with content gets a record. Each later one is reached by a
            // jump written into the tail of the stream before it, so a chain of three streams
            // costs one record.
            if (previous == nullptr) {
                const ::Platform::Result r = AddStreamIb(*stream, false);
                if (r != ::Platform::Success) {
                    return r;
                }
            } else {
                const ::Platform::Result r = CloseStreamTail(previous, stream);
                if (r != ::Platform::Success) {
                    return r;
                }
            }
            previous = stream;
            lastWithContent = cb;
        }
        // A chainable end would jump on into whatever follows it; with no
        // postamble to run, the chain ends here.
        if (previous != nullptr && lastWithContent->IsChainable()) {
            const ::Platform::Result r = CloseStreamTail(previous, nullptr);
            if (r != ::Platform::Success) {
                return r;
            }
        }
    }
    return ::Platform::Success;
}

::Platform::Result Queue::CloseStreamTail(::Platform::CmdStream* stream, ::Platform::CmdStream* next) {
    // Without a hardware context the tail is patched directly; with one, the stream needs the
    // context to write its closing commands. A null next ends the chain in both cases.
    if (hwContext_ == nullptr) {
        stream->PatchTailChain(next);
        return ::Platform::Success;
    }
    return stream->CloseTail(next, *hwContext_);
}

bool Queue::CombiningWanted(const ::Platform::SubmitInfo& s) const {
    if (hwContext_ == nullptr) {
        return false;
    }
    // Mode 3 combines whatever the buffers are. In the other modes combining is wanted only when
    // some buffer before the last cannot chain, since a fully chainable submission already fits in
    // one run.
    if (submitOptimisationMode_ == 3) {
        return true;
    }
    for (uint32_t i = 0; i + 1 < s.cmdBufferCount; ++i) {
        if (!::Platform::CmdBuffer::Of(s.cmdBuffers[i])->IsChainable()) {
            return true;
        }
    }
    return false;
}

::Platform::Result Queue::AddCombinedRun(const ::Platform::SubmitInfo& s, uint32_t first, uint32_t count,
                                         ::Platform::CombinedRun* run) {
    *run = {};
    ::Platform::Result r = hwContext_->PrepareCombinedRun(s.cmdBuffers + first, count, run);
    if (r != ::Platform::Success) {
        return r;
    }
    // A run that covers nothing, or more than was offered, would stall or
    // overrun the planning.
    if (run->runLength == 0 || run->runLength > count || (run->streamCount != 0 && run->streams == nullptr)) {
        return ::Platform::ErrorInvalidValue;
    }
    for (uint32_t i = 0; i < run->streamCount && r == ::Platform::Success; ++i) {
        const ::Platform::CombinedStreamDesc& d = run->streams[i];
        // A descriptor without memory is an empty slot, not an error.
        if (d.memory == nullptr) {
            continue;
        }
        // Translates the descriptor's flag bits into stream flag bits so that MakeIbRecord can be
        // reused. Descriptor flags 0x12 (bits 1 and 4) become stream flags 5, which give record
        // flags 7 before the priority is added.
        const uint32_t streamFlags =
            static_cast<uint32_t>(Bit(d.flags, 1)) | static_cast<uint32_t>(Bit(d.flags, 2)) << 1 |
            static_cast<uint32_t>(Bit(d.flags, 4)) << 2 | static_cast<uint32_t>(Bit(d.flags, 3)) << 8;
        r = AddIbRecord({d.memory, d.offset, d.sizeBytes},
                        MakeIbRecord(d.sizeBytes, streamFlags, ExecutionPriority(), false));
    }
    return r;
}

::Platform::Result Queue::PlanUniversalSubmit(const ::Platform::SubmitInfo& s,
                                              const ::Platform::InternalSubmitInfo& internalInfo) {
    highestFenceValue_ = 0;
    const bool combining = CombiningWanted(s);
    uint32_t next = 0;
    // Each pass builds and flushes one batch covering at least one buffer, so the loop always
    // advances. The order inside a pass is preambles, the run's records, its memory entries and
    // options, postambles, and then the flush.
    while (next < s.cmdBufferCount) {
        uint32_t run = 0;
        ::Platform::CombinedRun combined{};
        // Every batch starts with the queue context's preambles.
        ::Platform::Result r =
            AddContextStreams(internalInfo.preambleStreams,
                              std::min(internalInfo.preambleCount, ::Platform::InternalSubmitInfo::MaxPreambleStreams));
        if (r != ::Platform::Success) {
            return r;
        }
        const uint32_t n = combining ? hwContext_->CountCombinable(s.cmdBuffers + next, s.cmdBufferCount - next) : 0;
        // Combining a single buffer gains nothing, so a count of one falls back to chaining unless
        // mode 3 insists on it.
        if (n == 0 || (n < 2 && submitOptimisationMode_ != 3)) {
            r = AddRunIndirectBuffers(s, next, &run);
        } else {
            const uint32_t offered = std::min(n, s.cmdBufferCount - next);
            if (device_->ManagesGpuVa()) {
                uint64_t fence = 0;
                // The combined run may cover any of the offered buffers, so the wait takes the
                // highest of their paging fences: 5, 9 and 7 wait for 9. It must come before
                // AddCombinedRun prepares the run.
                for (uint32_t i = next; i < next + offered; ++i) {
                    fence = std::max(fence, ::Platform::CmdBuffer::Of(s.cmdBuffers[i])->PagingFence());
                }
                r = device_->WaitPagingFenceOnQueue(hwContext_->GetQueue(), fence);
            }
            if (r == ::Platform::Success) {
                // When the device manages GPU addresses, the offer stops at the buffers whose
                // paging fences were just waited for. Otherwise all remaining buffers are offered
                // and the hardware context decides how many to take.
                r = AddCombinedRun(s, next, device_->ManagesGpuVa() ? offered : s.cmdBufferCount - next, &combined);
                run = combined.runLength;
            }
        }
        // Covers exactly the buffers of this run. If adding the records failed, the loop does not
        // start and the error is returned below.
        for (uint32_t i = next; i < next + run && r == ::Platform::Success; ++i) {
            const ::Platform::CmdBuffer* cb = ::Platform::CmdBuffer::Of(s.cmdBuffers[i]);
            if (cb->PagingFence() > highestFenceValue_) {
                highestFenceValue_ = cb->PagingFence();
            }
            r = AddChunkEntries(*cb);
            r = r == ::Platform::Success ? AddOptionOf(s, i) : r;
        }
        if (r != ::Platform::Success) {
            return r;
        }
        next += run;
        r = AddContextStreams(
            internalInfo.postambleStreams,
            std::min(internalInfo.postambleCount, ::Platform::InternalSubmitInfo::MaxPostambleStreams));
        if (r != ::Platform::Success) {
            return r;
        }
        if (combined.wait != nullptr) {
            bool stalled = false;
            // The wait is queued before the flush and the signal after it, so the batch runs
            // between the two. The stall answer is not needed here.
            r = combined.wait->Wait(this, &stalled);
        }
        // Only the batch that reaches the end of the buffers is marked as last.
        r = r == ::Platform::Success ? FlushBatch(s, internalInfo, next == s.cmdBufferCount) : r;
        if (r == ::Platform::Success && combined.signal != nullptr) {
            r = combined.signal->Signal(this);
        }
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

::Platform::Result Queue::PlanDmaSubmit(const ::Platform::SubmitInfo& s,
                                        const ::Platform::InternalSubmitInfo& internalInfo) {
    bool lastFlushed = false;
    for (uint32_t i = 0; i < s.cmdBufferCount; ++i) {
        const ::Platform::CmdBuffer* cb = ::Platform::CmdBuffer::Of(s.cmdBuffers[i]);
        if (cb->PagingFence() > highestFenceValue_) {
            highestFenceValue_ = cb->PagingFence();
        }
        ::Platform::Result r = AddOptionOf(s, i);
        r = r == ::Platform::Success ? AddChunkEntries(*cb) : r;
        if (r != ::Platform::Success) {
            return r;
        }
        // Only stream 0 of a buffer is read on a DMA queue; a buffer without streams contributes
        // no chunks.
        const ::Platform::CmdStream* stream = cb->GetCmdStreamCount() > 0 ? cb->GetCmdStream(0) : nullptr;
        const uint32_t chunks = stream == nullptr ? 0 : stream->ChunkCount();
        for (uint32_t j = 0; j < chunks; ++j) {
            const ::Platform::CmdStreamChunk* chunk = stream->Chunk(j);
            const IbDesc ib{chunk->allocation != nullptr ? chunk->allocation->gpuMemory : nullptr, chunk->gpuOffset,
                            chunk->usedDwords * 4};
            // The record is built by hand, leaving the flag word that MakeIbRecord would fill at
            // zero.
            KernelCommandRecord record{};
            Put<uint32_t>(record.bytes, 0, RecordTypeIb);
            Put<uint32_t>(record.bytes, 4, IbRecordSize);
            Put<uint32_t>(record.bytes, 8, ib.sizeBytes);
            r = AddIbRecord(ib, record);
            // Suppose the first of two buffers has two chunks and the second has none. Neither
            // chunk is then marked as last, lastFlushed stays false, and the flush after the loop
            // supplies the closing batch.
            const bool last = i + 1 == s.cmdBufferCount && j + 1 == chunks;
            if (r == ::Platform::Success) {
                r = FlushBatch(s, internalInfo, last);
            }
            if (r != ::Platform::Success) {
                return r;
            }
            lastFlushed = last;
        }
    }
    // Command buffers without chunks at the end still owe the submission its last batch.
    return lastFlushed ? ::Platform::Success : FlushBatch(s, internalInfo, true);
}

::Platform::Result Queue::OsWaitIdle() {
    const ::Platform::SubmissionContext* context = GetSubmissionContext();
    if (context == nullptr || context->LastTimestamp() == 0) {
        return ::Platform::Success;
    }
    // The target is taken once, so work submitted while waiting does not prolong the wait.
    const uint64_t target = context->LastTimestamp();
    if (context->IsTimestampRetired(target)) {
        return ::Platform::Success;
    }
    return SpinWhileDeviceRuns(*device_, [&] { return context->IsTimestampRetired(target); });
}

::Platform::Result Queue::OsSignalQueueSemaphore(uint32_t kernelHandle) {
    const D3DKMT_SIGNALSYNCHRONIZATIONOBJECT args{hContext_, 1, &kernelHandle};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::SignalSynchronizationObject, &args)));
}

::Platform::Result Queue::OsWaitQueueSemaphore(uint32_t kernelHandle) {
    const D3DKMT_WAITFORSYNCHRONIZATIONOBJECT args{hContext_, 1, &kernelHandle};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObject, &args)));
}

::Platform::Result Queue::QueryKernelContextInfo(void* out) const {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // The record becomes valid only through a successful QueryContextInfo. The caller's buffer
    // must hold all of contextInfo_.
    if (!contextInfoValid_) {
        return ::Platform::ErrorUnavailable;
    }
    std::memcpy(out, contextInfo_, sizeof(contextInfo_));
    return ::Platform::Success;
}

::Platform::Result Queue::QueryContextInfo() {
    uint8_t packet[264] = {};
    InitEscapeHeader(packet, 0x3008603, 3);
    Put<uint32_t>(packet, 128, 64);
    Put<uint32_t>(packet, 196, 64);
    const ::Platform::Result r =
        SendEscape(*device_->GetAdapter(), device_->GpuIndex(), false, packet, sizeof(packet), false, hContext_);
    if (r != ::Platform::Success) {
        return r;
    }
    const uint32_t word = Get<uint32_t>(packet, 208);
    // The two low bits change places: a reply word of 1 is stored as 2, and 2 as 1.
    const uint32_t flags = ((word & 1u) << 1) | ((word >> 1) & 1u);
    Put<uint32_t>(contextInfo_, 0, flags);
    Put<uint64_t>(contextInfo_, 8, Get<uint64_t>(packet, 200));
    contextInfoValid_ = true;
    return ::Platform::Success;
}

::Platform::Result Queue::SendContextStrings(const char16_t* a, const char16_t* b) {
    if (hContext_ == 0) {
        return ::Platform::ErrorUnavailable;
    }
    // At 255 characters the first string ends at byte 642, which leaves the zero character at 642
    // before the second starts at 644. The second likewise ends at 1154, ahead of the tag at 1156.
    // Longer strings are cut, and a null one stays empty.
    constexpr uint32_t MaxChars = 255;
    uint8_t packet[1224] = {};
    InitEscapeHeader(packet, 0x3007503, 0);
    Put<uint32_t>(packet, 128, 1056);
    const auto copy = [&](const char16_t* text, uint32_t offset) {
        for (uint32_t i = 0; text != nullptr && i < MaxChars && text[i] != 0; ++i) {
            Put<char16_t>(packet, offset + 2 * i, text[i]);
        }
    };
    copy(a, 132);
    copy(b, 644);
    Put<uint32_t>(packet, 1156, RecordTag());
    Put<uint32_t>(packet, 1188, 32);
    return SendEscape(*device_->GetAdapter(), device_->GpuIndex(), false, packet, sizeof(packet), false, hContext_);
}

// Answers false when the engine has no code, so the caller must not use the code then. Compute
// engine 2 gives 15 and DMA engine 1 gives 7; an index past its table is refused rather than read.
bool Queue::EngineSetupCode(uint32_t engineType, uint32_t engineIndex, uint32_t* code) {
    static constexpr uint32_t ComputeCodes[] = {5, 6, 15, 16, 17, 18, 19, 20};
    static constexpr uint32_t DmaCodes[] = {4, 7};
    switch (engineType) {
    case ::Platform::EngineTypeUniversal: *code = 0; return engineIndex == 0;
    case ::Platform::EngineTypeCompute:
        if (engineIndex < std::size(ComputeCodes)) {
            *code = ComputeCodes[engineIndex];
            return true;
        }
        return false;
    case ::Platform::EngineTypeDma:
        if (engineIndex < std::size(DmaCodes)) {
            *code = DmaCodes[engineIndex];
            return true;
        }
        return false;
    default: return false;
    }
}

::Platform::Result Queue::SendEngineSetupEscape(uint32_t value) {
    uint32_t code = 0;
    const uint32_t engineIndex = EngineIndex();
    if (!EngineSetupCode(GetEngineType(), engineIndex, &code)) {
        // An engine without a code needs no setup, so nothing is sent and that counts as success.
        return ::Platform::Success;
    }
    uint8_t packet[344] = {};
    InitEscapeHeader(packet, 0x3000000, 0);
    Put<uint32_t>(packet, offsetof(EscapeHeader, marker), EscapeMarker);
    Put<uint32_t>(packet, 128, 144);
    Put<uint32_t>(packet, 132, 16);
    Put<uint32_t>(packet, 136, 0x400160);
    Put<uint32_t>(packet, 148, 128);
    Put<uint32_t>(packet, 152, 88);
    Put<uint32_t>(packet, 164, code);
    Put<uint32_t>(packet, 168, value);
    Put<uint32_t>(packet, 276, 64);
    Put<uint32_t>(packet, 280, 64);
    return SendEscape(*device_->GetAdapter(), device_->GpuIndex(), false, packet, sizeof(packet), false, hContext_);
}

ContextCreateRecord Queue::MakeContextRecord(bool legacy) const {
    ContextCreateRecord record{};
    record.size = sizeof(ContextCreateRecord);
    record.flags = Bit(Flags(), 2) ? 1u << 16 : 0u;
    // Only a legacy context asks for list sizes; otherwise they stay zero. The kernel's answer may
    // differ, so TakeKernelLists goes by the sizes that come back.
    if (legacy) {
        record.cmdBufferSize = 0x4000;
        record.allocListSize = 2048;
        record.patchListSize = 2048;
    }
    record.creationValue = OverrideValue();
    return record;
}

::Platform::Result Queue::SubmissionStatus(int32_t status) const {
    // This one status says only that the GPU faulted. The device's execution state is then queried
    // to find the actual result, and if that query fails its own error is returned instead.
    if (static_cast<uint32_t>(status) != GpuExceptionOnDevice) {
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    }
    D3DKMT_GETDEVICESTATE state{device_->KernelDeviceHandle(), KMT_DEVICESTATE_EXECUTION, 0};
    const int32_t s = device_->Thunks().Call(Thunk::GetDeviceState, &state);
    return s != 0 ? ::Platform::MapKernelStatus(static_cast<uint32_t>(s))
                  : DeviceExecutionStateToResult(state.ExecutionState);
}

uint32_t Queue::RecordTag() const {
    const Platform* platform = device_->GetWddmPlatform();
    return platform != nullptr ? platform->RecordTag() : 0;
}

bool Queue::TakeKernelLists(void* commands, uint32_t commandSize, void* allocations, uint32_t allocationSize,
                            void* patches, uint32_t patchSize) {
    // The minimum sizes match what ResetKernelLists writes: the 8-byte header, one allocation and
    // two patch entries. Lists are adopted all together or not at all.
    if (commands == nullptr || commandSize < HeaderSize || allocations == nullptr || allocationSize == 0 ||
        patches == nullptr || patchSize < 2) {
        // Clearing everything makes later additions fail with ListFull and growth fail with
        // ErrorUnavailable, instead of writing through pointers the kernel may have taken back.
        cmdBuffer_ = nullptr;
        allocList_ = nullptr;
        patchList_ = nullptr;
        cmdBufferSize_ = allocListSize_ = patchListSize_ = 0;
        cmdLength_ = allocCount_ = patchCount_ = 0;
        return false;
    }
    // The fill counts are not touched on success, so the caller must follow with ResetKernelLists
    // or restore the counts itself, as GrowKernelLists does.
    cmdBuffer_ = static_cast<uint8_t*>(commands);
    cmdBufferSize_ = commandSize;
    allocList_ = static_cast<AllocationListEntry*>(allocations);
    allocListSize_ = allocationSize;
    patchList_ = static_cast<PatchLocationEntry*>(patches);
    patchListSize_ = patchSize;
    return true;
}

::Platform::Result Queue::CreateLegacyContext() {
    const uint32_t engineIndex = EngineIndex();
    const uint32_t kind = device_->EngineNodeKind(GetEngineType(), engineIndex);
    ContextCreateRecord record = MakeContextRecord(true);
    D3DKMT_CREATECONTEXT create{};
    create.hDevice = device_->KernelDeviceHandle();
    create.NodeOrdinal = kind < 32 ? device_->NodeOrdinal(kind) : NoNode;
    // The affinity is a bit mask with one bit for this device's GPU: index 2 gives 4.
    create.EngineAffinity = 1u << device_->GpuIndex();
    // The record lives on the stack, which suffices because the create call finishes before this
    // function returns.
    create.pPrivateDriverData = &record;
    create.PrivateDriverDataSize = sizeof(record);
    const ::Platform::Result r =
        ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::CreateContext, &create)));
    if (r != ::Platform::Success) {
        return r;
    }
    hContext_ = create.hContext;
    if (!TakeKernelLists(create.pCommandBuffer, create.CommandBufferSize, create.pAllocationList,
                         create.AllocationListSize, create.pPatchLocationList, create.PatchLocationListSize)) {
        return ::Platform::ErrorInitializationFailed;
    }
    const ::Platform::Result reset = ResetKernelLists();
    if (reset != ::Platform::Success) {
        return reset;
    }
    // The answer is optional, so its result is dropped. After a failure the context still works,
    // and QueryKernelContextInfo reports ErrorUnavailable.
    QueryContextInfo();
    return ::Platform::Success;
}

::Platform::Result Queue::ResetKernelLists() {
    if (allocList_ == nullptr || patchListSize_ < 2) {
        return ListFull;
    }
    // Entry 0 is a null allocation that the two fixed patch entries below refer to. Entries added
    // for a batch therefore start at index 1.
    allocList_[0] = {0, 0};
    allocCount_ = 1;
    patchCount_ = 0;
    cmdLength_ = DirectCommands() ? 0 : HeaderSize;
    // The shift keeps only the low eight bits of the tag: 0x123 is sent as 0x23000000. These two
    // entries must be the first in the list, since every batch starts from this state.
    const ::Platform::Result r = AddPatchLocation(0, RecordTag() << 24, 0, 29, 3, true, 0);
    return r != ::Platform::Success ? r : AddPatchLocation(0, 0, 0, DirectCommands() ? 143 : 150, 0, true, 0);
}

::Platform::Result Queue::AddPatchLocation(uint32_t allocationIndex, uint32_t value, uint32_t patchOffset,
                                           uint32_t code, uint32_t sub, bool readOnly, uint32_t driverId) {
    if (patchList_ == nullptr || patchCount_ >= patchListSize_) {
        return ListFull;
    }
    if (!KeepsDriverId(code)) {
        // Bits 1 to 6 and bit 15 are cleared, then bit 15 is set again for a written allocation.
        // An id of 0x80FF becomes 0x0081 when read-only and 0x8081 when written.
        driverId &= ~(0x7Eu | 0x8000u);
        if (!readOnly) {
            driverId |= 0x8000u;
        }
    }
    PatchLocationEntry& entry = patchList_[patchCount_++];
    // The top byte of the slot word already in the kernel's list is carried over; the rest of the
    // entry is replaced.
    entry = {allocationIndex, (entry.slotWord & 0xFF000000u) | SlotWord(code, sub), driverId, value, patchOffset, 0};
    return ::Platform::Success;
}

::Platform::Result Queue::AddAllocationEntry(uint32_t handle, bool write, uint32_t* index) {
    // Nothing is merged here: adding the same handle twice takes two entries. The index handed
    // back is what AddPatchLocation expects as its allocation index.
    if (allocList_ == nullptr || allocCount_ >= allocListSize_) {
        return ListFull;
    }
    allocList_[allocCount_] = {handle, write ? 1u : 0u};
    *index = allocCount_++;
    return ::Platform::Success;
}

::Platform::Result Queue::GrowKernelLists(uint32_t commandBytes, uint32_t allocationEntries, uint32_t patchEntries) {
    if (cmdBuffer_ == nullptr) {
        return ::Platform::ErrorUnavailable;
    }
    const auto& cb = device_->GetAllocCallbacks();
    // The three lists are saved back to back as commands, allocations and patches. The sum is
    // taken in 64 bits so that large counts cannot wrap it.
    const uint64_t savedBytes = uint64_t{cmdLength_} + uint64_t{allocCount_} * sizeof(AllocationListEntry) +
                                uint64_t{patchCount_} * sizeof(PatchLocationEntry);
    auto* saved =
        static_cast<uint8_t*>(::Platform::Allocate(cb, savedBytes == 0 ? 8 : savedBytes, 8, ::Platform::AllocInternal));
    if (saved == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    const uint32_t length = cmdLength_;
    const uint32_t allocs = allocCount_;
    const uint32_t patches = patchCount_;
    std::memcpy(saved, cmdBuffer_, length);
    std::memcpy(saved + length, allocList_, allocs * sizeof(AllocationListEntry));
    std::memcpy(saved + length + allocs * sizeof(AllocationListEntry), patchList_,
                patches * sizeof(PatchLocationEntry));

    // The lengths and counts stay zero, so the call submits no work and only exchanges the lists
    // for larger ones. The batch built so far survives in the saved copy alone.
    D3DKMT_RENDER render{};
    render.hContext = hContext_;
    render.Flags = ResizeAll;
    // A request below what is already in use is raised to it: asking for 1000 bytes with 1201 in
    // use requests 1216.
    render.NewCommandBufferSize = AlignUp16(std::max(commandBytes, length));
    render.NewAllocationListSize = AlignUp16(std::max(allocationEntries, allocs));
    render.NewPatchLocationListSize = AlignUp16(std::max(patchEntries, patches));
    ::Platform::Result r = SubmissionStatus(device_->Thunks().Call(Thunk::Render, &render));
    if (r == ::Platform::Success) {
        // The kernel's new sizes are checked against what must go back in.
        if (render.NewCommandBufferSize < length || render.NewAllocationListSize < allocs ||
            render.NewPatchLocationListSize < patches ||
            !TakeKernelLists(render.pNewCommandBuffer, render.NewCommandBufferSize, render.pNewAllocationList,
                             render.NewAllocationListSize, render.pNewPatchLocationList,
                             render.NewPatchLocationListSize)) {
            // The size checks can fail before the new lists are looked at, which would leave the
            // old pointers in place. This call drops them, and the batch with them.
            TakeKernelLists(nullptr, 0, nullptr, 0, nullptr, 0);
            r = ::Platform::ErrorUnknown;
        } else {
            // The new buffers hold none of the old contents, so everything goes back at the same
            // positions. Allocation indexes and patch offsets recorded earlier therefore stay
            // valid.
            std::memcpy(cmdBuffer_, saved, length);
            std::memcpy(allocList_, saved + length, allocs * sizeof(AllocationListEntry));
            std::memcpy(patchList_, saved + length + allocs * sizeof(AllocationListEntry),
                        patches * sizeof(PatchLocationEntry));
            cmdLength_ = length;
            allocCount_ = allocs;
            patchCount_ = patches;
        }
    }
    ::Platform::Release(cb, saved);
    return r;
}

::Platform::Result Queue::RenderFlush(bool* submitted) {
    D3DKMT_RENDER render{};
    render.hContext = hContext_;
    render.CommandLength = cmdLength_;
    render.AllocationCount = allocCount_;
    render.PatchLocationCount = patchCount_;
    // A pending redirected present travels with this batch, and its token lets the kernel match
    // the two.
    if (presentPending_) {
        render.Flags |= KMT_RENDER_PRESENT_REDIRECTED;
        render.PresentHistoryToken = presentToken_;
    }
    ::Platform::Result r = SubmissionStatus(device_->Thunks().Call(Thunk::Render, &render));
    // Reports whether the kernel accepted the batch, settled before the new lists are checked. The
    // function can thus return an error although the work was submitted, and the caller must not
    // submit it again.
    if (submitted != nullptr) {
        *submitted = r == ::Platform::Success;
    }
    if (r == ::Platform::Success &&
        !TakeKernelLists(render.pNewCommandBuffer, render.NewCommandBufferSize, render.pNewAllocationList,
                         render.NewAllocationListSize, render.pNewPatchLocationList, render.NewPatchLocationListSize)) {
        // The batch went in, but nothing can follow it on this context.
        r = ::Platform::ErrorUnknown;
    }
    // The lists are rewound after a failed render as well, so that batch is dropped rather than
    // retried. An error from the render call takes precedence over one from the reset.
    return MaxResult(r, ResetKernelLists());
}

} // namespace Wddm
