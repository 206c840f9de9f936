/*
 * Turns a barrier description into stalls, cache actions and packets in a command stream. Barrier
 * gathers the needs of early image transitions, pipe points and cache masks into one
 * SyncRequirements, which IssueSyncRequirements writes out; metadata initialisation and the late
 * part of the transitions follow, each with requirements of its own. BarrierTracking carries state
 * between barriers: its pending-work bits say what is still running or written, they steer which
 * caches are flushed, and each issue clears those it has settled. With a split event, the release
 * half ends by setting the event and the acquire half begins by waiting for it.
 */
#include "newest/Barrier.h"

#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/Platform.h"
#include "core/Pm4Packet.h"
#include "newest/BarrierTransitions.h"
#include "newest/CmdStream.h"
#include "newest/UncompressedImages.h"

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

constexpr uint32_t StallEndOfPipe = 1u << 0;
constexpr uint32_t StallVertex = 1u << 1;
constexpr uint32_t StallPixel = 1u << 2;
constexpr uint32_t StallCompute = 1u << 3;
constexpr uint32_t StallPrefetcher = 1u << 4;
constexpr uint32_t StallDataTransfer = 1u << 5;

constexpr uint32_t TargetFlushes = 0x7F80; // bits 7-14
constexpr uint32_t CacheMaskInner = 0x3FFE; // bits 1-13

// The count field of these headers is one less than the number of words after the header: 5 here
// for the six words WriteMemoryWait adds, 0 for the packets with a single word. A packet's length
// and its header must change together.
constexpr uint32_t MemoryWaitHeader = 0xC0053C00u;
constexpr uint32_t EventHeader = 0xC0004600u;
constexpr uint32_t PrefetcherSyncHeader = 0xC0004200u;
constexpr uint32_t EventCacheFlush = 22;
constexpr uint32_t EventVertexDone = 1039;
constexpr uint32_t EventPixelDone = 1040;
constexpr uint32_t EventComputeDone = 0x407;
constexpr uint32_t EndOfPipeFlushEvent = 20;
constexpr uint32_t EndOfPipePlainEvent = 40;
constexpr uint32_t GraphicsFlagsOnCompute = 1u << 31;
// Memory-wait control words: compare equal on memory, with and without the
// prefetcher waiting as well.
constexpr uint32_t WaitControlPrefetcher = 275;
constexpr uint32_t WaitControlMicroEngine = 19;
constexpr uint32_t WaitPollInterval = 10;

bool IsGraphicsEngine(uint32_t engineType) { return engineType == 0 || engineType == 5 || engineType == 6; }
bool IsComputeEngine(uint32_t engineType) { return engineType == 1; }

// The cache-action group of the first word, in the order both the
// end-of-pipe event and the cache acquire pick it; 0 when none is left.
uint32_t CacheGroup(uint32_t actions, uint32_t* groupBits) {
    struct Group {
        uint32_t bits;
        uint32_t action;
    };
    // A group matches only when all its bits are set, and the first match wins, so wider groups
    // must stand before their parts. 0x28 fails the first two, gives action 3 for 0x20, and leaves
    // 0x08 for a second call, which gives action 7. Every bit from 3 to 6 also has an entry of its
    // own, so repeated calls use them all up.
    static constexpr Group kGroups[] = {{0x38, 1}, {0x30, 2}, {0x20, 3}, {0x10, 5}, {0x08, 7}, {0x40, 6}};
    for (const Group& g : kGroups) {
        if ((actions & g.bits) == g.bits) {
            *groupBits = g.bits;
            return g.action;
        }
    }
    *groupBits = 0;
    return 0;
}

void Report(::Platform::CmdBuffer* cmdBuffer, uint32_t event, void* data) {
    ::Platform::Device* device = cmdBuffer->GetDevice();
    if (device != nullptr && device->GetPlatform() != nullptr) {
        device->GetPlatform()->DeveloperCb(device->Index(), event, data);
    }
}

uint64_t EventAddress(const ::Platform::GpuEvent* event) {
    return event->BoundMemory() != nullptr ? event->BoundMemory()->GpuVirtAddr() + event->BoundOffset() : 0;
}

// The wait ends when the full 32-bit word at the address equals the value of a set event. The
// control word decides whether the prefetcher is held as well.
void WriteMemoryWait(CmdStream& stream, uint32_t control, uint64_t address) {
    uint32_t* p = stream.ReserveCommands();
    p[0] = MemoryWaitHeader;
    p[1] = control;
    p[2] = static_cast<uint32_t>(address);
    p[3] = static_cast<uint32_t>(address >> 32);
    p[4] = ::Platform::GpuEventSetValue;
    p[5] = 0xFFFFFFFFu;
    p[6] = WaitPollInterval;
    stream.CommitCommands(p + 7);
}

void WriteEvent(CmdStream& stream, uint32_t word) {
    uint32_t* p = stream.ReserveCommands();
    p[0] = EventHeader;
    p[1] = word;
    stream.CommitCommands(p + 2);
}

// An image whose metadata the services cannot describe.
void RefuseImageTransition(BarrierTracking& tracking) {
    // The first error is kept; a later image does not overwrite it.
    if (tracking.error == ::Platform::Success) {
        tracking.error = ::Platform::ErrorUnavailable;
    }
}

// What the services say of a transition's image; false (and "unavailable"
// for the barrier) when there is nothing to say it.
bool DescribeImage(BarrierTracking& tracking, const ::Platform::BarrierTransition& t, ImageTransitionState* image) {
    if (tracking.services == nullptr || !tracking.services->Describe(t, image)) {
        RefuseImageTransition(tracking);
        return false;
    }
    return true;
}

// Called once an end-of-pipe wait has been written, or when a split event stands in for one.
void ClearPendingEndOfPipe(BarrierTracking& tracking) {
    if (tracking.pendingWork != nullptr) {
        *tracking.pendingWork &= ~DeviceBarrier::PendingEndOfPipe;
    }
}

} // namespace

// Waiting at waitPoint for pipePoint needs a stall only if the waiting point comes earlier in the
// pipe. Point 6 stands for the last pipe point the tracking recorded. For example, waitPoint 0 and
// pipePoint 4 give the vertex, pixel and prefetcher stalls (0x16), while waitPoint 3 and pipePoint
// 3 give none.
uint32_t DeviceBarrier::PipePointStalls(uint32_t waitPoint, uint32_t pipePoint, uint32_t lastPipePoint,
                                        bool dmaPending) {
    uint32_t stalls = 0;
    const uint32_t point = pipePoint == 6 ? lastPipePoint : pipePoint;
    // Tested on the point as passed in and before the early return, so a pending transfer is
    // waited for even when no shader stall is needed.
    if (dmaPending && pipePoint >= 6) {
        stalls |= StallDataTransfer;
    }
    if (waitPoint >= point) {
        return stalls;
    }
    const uint32_t prefetcher = waitPoint == 0 ? StallPrefetcher : 0;
    switch (point) {
    case 1: stalls |= StallPrefetcher; break;
    case 3: stalls |= StallVertex | prefetcher; break;
    case 4: stalls |= StallVertex | StallPixel | prefetcher; break;
    case 5: stalls |= StallCompute | prefetcher; break;
    // No prefetcher stall is added here: IssueSyncRequirements sets it after an end-of-pipe wait
    // when waitPoint is 0.
    case 7: stalls |= StallEndOfPipe; break;
    default: break;
    }
    return stalls;
}

// Adds to r and never takes away, so one r can collect several transitions. For example, source
// 0x4 with only written flag 8 set becomes 0x4000; with destination 0x2 that crosses the inner
// mask (0x30), touches 0x2066 (0xE) and touches 0x66 (0x40), giving cache actions 0x7E and no
// stall.
void DeviceBarrier::AddCacheMaskRequirements(uint32_t srcMask, uint32_t dstMask, uint32_t writtenFlags,
                                             SyncRequirements* r) {
    uint32_t s = srcMask;
    if ((s & 0x64u) != 0) {
        // Only the caches the command buffer actually wrote need flushing.
        s &= ~0x64u;
        s |= (writtenFlags & (1u << 3)) != 0 ? 1u << 3 : 0u;
        s |= (writtenFlags & (1u << 5)) != 0 ? 1u << 1 : 0u;
        s |= (writtenFlags & (1u << 7)) != 0 ? 1u << 10 : 0u;
        s |= (writtenFlags & (1u << 8)) != 0 ? 1u << 14 : 0u;
    }
    const uint32_t d = dstMask;
    // True when one side uses a bit inside the inner mask and the other side a bit outside it, in
    // either direction.
    if (((s & CacheMaskInner) != 0 && (d & ~CacheMaskInner) != 0) ||
        ((s & ~CacheMaskInner) != 0 && (d & CacheMaskInner) != 0)) {
        r->cacheActions |= 0x30;
    }
    if (((s | d) & 0x2066u) != 0) {
        r->cacheActions |= 0xE;
    }
    // Source bit 3 needs the target flushes, which go with an end-of-pipe wait. When it is the
    // only source bit and the destination mask is empty, nobody reads the result and nothing is
    // added.
    if ((s & (1u << 3)) != 0 && ((s & ~(1u << 3)) | d) != 0) {
        r->stalls |= StallEndOfPipe;
        r->cacheActions |= TargetFlushes;
    }
    if (((s | d) & 0x66u) != 0) {
        r->cacheActions |= 0x40;
    }
}

void DeviceBarrier::ReportLayoutTransition(::Platform::CmdBuffer* cmdBuffer,
                                           const ::Platform::BarrierTransition* transition,
                                           BarrierOperations* operations) {
    // The data takes a copy of the operations before they are cleared, so each report holds only
    // what was gathered since the one before.
    LayoutTransitionData data{cmdBuffer, transition != nullptr, {}, *operations};
    if (transition != nullptr) {
        data.transition = *transition;
    }
    Report(cmdBuffer, LayoutTransitionEvent, &data);
    *operations = BarrierOperations{};
}

void DeviceBarrier::IssueSyncRequirements(::Platform::CmdBuffer* cmdBuffer, CmdStream& stream,
                                          const PacketBuilder& packets, BarrierTracking& tracking, SyncRequirements r,
                                          uint32_t waitPoint, uint64_t base, uint64_t size,
                                          BarrierOperations* operations) {
    // The order of packets matters: transfer sync, then pipeline waits, then cache actions, then
    // the prefetcher sync, so caches are handled after the work that fills them. r is a copy, used
    // up as its parts are written.
    const uint32_t engine = cmdBuffer->EngineType();
    const bool graphics = IsGraphicsEngine(engine);
    // The bits of r.cacheActions are cleared as packets take them, but the pending-work update at
    // the end needs the set that was asked for.
    const uint32_t cacheOnEntry = r.cacheActions;
    // Stalls in the low byte, cache actions above them: each requirement
    // marks its own operation bit.
    operations->pipelineOps |= (r.stalls & 0x3Fu) | (r.cacheActions & 0x7FFFu) << 8;

    if ((r.stalls & StallDataTransfer) != 0) {
        MemoryTransferInfo sync{};
        sync.srcSel = 2;
        sync.cpSync = true;
        sync.rawWait = true;
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(p + PacketBuilder::BuildMemoryTransfer(sync, p));
    }
    // Bits 8 and 10 have no flag in the cache action packet below, so the end-of-pipe wait is
    // forced to carry them out.
    if ((r.cacheActions & (1u << 8 | 1u << 10)) != 0) {
        r.stalls |= StallEndOfPipe;
    }
    if ((r.stalls & StallEndOfPipe) != 0) {
        const uint32_t event = (r.cacheActions & TargetFlushes) != 0 ? EndOfPipeFlushEvent : EndOfPipePlainEvent;
        uint32_t groupBits = 0;
        const uint32_t action = CacheGroup(r.cacheActions, &groupBits);
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(p + packets.BuildEndOfPipeWait(engine, event, action, tracking.timestampAddress, p));
        // The wait performed the target flushes and the picked group.
        r.cacheActions &= ~(groupBits | TargetFlushes);
        ClearPendingEndOfPipe(tracking);
        // The end-of-pipe bit stays set for the pending-work update below; the prefetcher stall
        // now depends on waitPoint alone.
        r.stalls = (r.stalls & ~StallPrefetcher) | (waitPoint == 0 ? StallPrefetcher : 0u);
        r.cacheActions2 &= SecondWordKeptAfterWait;
    } else {
        // A range flush over all memory leaves out the vertex and pixel events; the compute event
        // is still written.
        const bool wholeRangeFlush = base == 0 && size == WholeMemory && (r.cacheActions2 & RangeFlushActions) != 0;
        if (graphics && !wholeRangeFlush) {
            if ((r.stalls & StallVertex) != 0) {
                WriteEvent(stream, EventVertexDone);
            }
            if ((r.stalls & StallPixel) != 0) {
                WriteEvent(stream, EventPixelDone);
            }
        }
        if ((r.stalls & StallCompute) != 0) {
            WriteEvent(stream, EventComputeDone | (IsComputeEngine(engine) ? GraphicsFlagsOnCompute : 0u));
        }
    }
    if (r.cacheActions != 0 || r.cacheActions2 != 0) {
        // The body runs at least once, because the second action word alone also needs a packet.
        // Each pass takes one group, and the flag bits all go with the first. Actions 0x7E take
        // two passes: action 1 for 0x38 with flags from 0x6, then action 6 for 0x40.
        do {
            uint32_t groupBits = 0;
            const uint32_t action = CacheGroup(r.cacheActions, &groupBits);
            const uint32_t c = r.cacheActions;
            uint32_t flags = waitPoint == 0 ? 1u : 0u;
            flags |= (c & 0x7u) << 1;
            flags |= (c & (1u << 7 | 1u << 9)) != 0 ? 1u << 4 : 0u;
            flags |= (c & 0x7800u) != 0 ? 1u << 5 : 0u;
            r.cacheActions &= ~(groupBits | 0x7u | 1u << 7 | 1u << 9 | 0x7800u);
            const CacheActionInfo info{flags, engine, r.cacheActions2, action, base, size};
            uint32_t* p = stream.ReserveCommands();
            stream.CommitCommands(p + packets.BuildCacheAction(info, p));
            // Bits the groups do not take (8, 10) went with the end-of-pipe
            // wait above; nothing else can stay behind.
            r.cacheActions &= 0x78u;
        } while (r.cacheActions != 0);
    }
    if ((r.stalls & StallPrefetcher) != 0 && graphics) {
        uint32_t* p = stream.ReserveCommands();
        p[0] = PrefetcherSyncHeader;
        p[1] = 0;
        stream.CommitCommands(p + 2);
    }
    // A cache's written bit is cleared only once the bit of the work that fills it is clear, since
    // running work could write again. The order of these tests therefore matters: a compute stall
    // with cache action bit 5 first clears bit 4, which then lets bit 5 go in the same call.
    if (tracking.pendingWork != nullptr) {
        uint32_t& pw = *tracking.pendingWork;
        const bool eop = (r.stalls & StallEndOfPipe) != 0;
        if (eop || (r.cacheActions2 & RangeFlushActions) != 0) {
            pw &= ~(1u << 2);
        }
        if ((pw & (1u << 2)) == 0 && (cacheOnEntry & TargetFlushes) != 0 && eop) {
            pw &= ~(1u << 3);
        }
        if (eop || (r.stalls & StallCompute) != 0) {
            pw &= ~(1u << 4);
        }
        if ((pw & (1u << 4)) == 0 && (cacheOnEntry & (1u << 5)) != 0) {
            pw &= ~(1u << 5);
        }
        if ((r.stalls & StallDataTransfer) != 0) {
            pw &= ~(1u << 6);
        }
        if ((pw & (1u << 6)) == 0) {
            if ((cacheOnEntry & (1u << 5)) != 0) {
                pw &= ~(1u << 7);
            }
            if ((cacheOnEntry & (1u << 4)) != 0) {
                pw &= ~(1u << 8);
            }
        }
    }
}

::Platform::Result DeviceBarrier::Barrier(::Platform::CmdBuffer* cmdBuffer, CmdStream& stream,
                                          const PacketBuilder& packets, BarrierTracking& tracking,
                                          const ::Platform::BarrierInfo& info) {
    const bool releaseHalf = (info.flags & 1u) != 0;
    const bool acquireHalf = (info.flags & 2u) != 0;
    // Read once, so the checks below use the pending work as it was on entry, whatever the
    // transitions or issued packets change later.
    const uint32_t written = tracking.pendingWork != nullptr ? *tracking.pendingWork : 0;
    SyncRequirements r{};
    BarrierOperations ops{};

    // The acquire half skips the start report and the early transitions, which the release half
    // has already done.
    if (!acquireHalf) {
        BarrierStartData start{cmdBuffer, info.reason};
        Report(cmdBuffer, BarrierStartEvent, &start);
        for (uint32_t i = 0; i < info.transitionCount; ++i) {
            const ::Platform::BarrierTransition& t = info.transitions[i];
            ImageTransitionState image{};
            // Bit 0 in either layout keeps an image out of this step. DescribeImage comes last
            // because it records an error on failure, which skipped images must not cause.
            if (t.image != nullptr && (t.oldLayout & 1u) == 0 && (t.newLayout & 1u) == 0 &&
                DescribeImage(tracking, t, &image)) {
                if (image.depthStencil) {
                    BarrierTransitions::TransitionDepthStencil(cmdBuffer, tracking, t, image, true, &r, &ops);
                } else {
                    BarrierTransitions::TransitionColor(cmdBuffer, stream, packets, tracking, t, image, true, &r, &ops);
                }
            }
        }
    }

    const bool dmaPending = (written & (1u << 6)) != 0;
    for (uint32_t i = 0; i < info.pipePointWaitCount; ++i) {
        const uint32_t add = PipePointStalls(info.waitPoint, info.pipePoints[i], tracking.lastPipePoint, dmaPending);
        if ((add & (StallVertex | StallCompute)) != 0) {
            // A later point's wait covers the prefetcher's own.
            r.stalls &= ~StallPrefetcher;
        }
        r.stalls |= add;
    }

    // Cache masks count for every transition, even one without an image.
    for (uint32_t i = 0; i < info.transitionCount; ++i) {
        AddCacheMaskRequirements(info.transitions[i].srcCacheMask, info.transitions[i].dstCacheMask, written, &r);
    }

    // A split event is set at a single point, so compute together with vertex or pixel work can
    // only be covered by the end of the pipe. Stalls 0xA (vertex and compute) therefore lead to
    // point 7 below.
    const bool endOfPipe = (r.stalls & StallEndOfPipe) != 0 || r.cacheActions2 != 0 ||
                           ((r.stalls & StallCompute) != 0 && (r.stalls & (StallVertex | StallPixel)) != 0);

    const ::Platform::GpuEvent* splitEvent = ::Platform::GpuEvent::Of(info.splitEvent);
    // The gathered requirements are not issued here; the acquire half works out the pipe points
    // and cache masks again. A null split event falls through and is handled as an unsplit
    // barrier.
    if (releaseHalf && splitEvent != nullptr) {
        cmdBuffer->CmdResetEvent(splitEvent, 0);
        // The flush is written before the event is set, so it comes ahead of the signal in the
        // stream.
        if ((r.cacheActions & TargetFlushes) != 0) {
            WriteEvent(stream, EventCacheFlush);
        }
        const uint32_t point = endOfPipe                        ? 7u
                               : (r.stalls & StallCompute) != 0 ? 5u
                               : (r.stalls & StallPixel) != 0   ? 4u
                               : (r.stalls & StallVertex) != 0  ? 3u
                                                                : 0u;
        cmdBuffer->CmdSetEvent(splitEvent, point);
        return ::Platform::Success;
    }
    if (acquireHalf && splitEvent != nullptr) {
        WriteMemoryWait(stream, WaitControlPrefetcher, EventAddress(splitEvent));
        if ((r.stalls & StallEndOfPipe) != 0) {
            ClearPendingEndOfPipe(tracking);
        }
        // The event wait replaces the five lower stalls, and the release half wrote the target
        // flushes. The data-transfer stall (0x20) and the other cache actions remain to be issued
        // below.
        r.stalls &= ~0x1Fu;
        r.cacheActions &= ~TargetFlushes;
        r.cacheActions2 &= SecondWordKeptAfterWait;
    }

    if (!endOfPipe) {
        // Each target's rendering is flushed over its image's memory; a null
        // target stands for all memory, which covers every other.
        for (uint32_t i = 0; i < info.targetWaitCount; ++i) {
            uint64_t base = 0;
            uint64_t size = WholeMemory;
            if (info.targets[i] != nullptr) {
                ImageMemoryRange(*::Platform::Image::Of(info.targets[i]), &base, &size);
            }
            // A fresh requirement for each target ties the flush to that image's range and leaves
            // r for the full issue below.
            SyncRequirements flush{0, RangeFlushActions, 0};
            IssueSyncRequirements(cmdBuffer, stream, packets, tracking, flush, info.waitPoint, base, size, &ops);
            if (size == WholeMemory) {
                break;
            }
        }
    }

    for (uint32_t i = 0; i < info.gpuEventWaitCount; ++i) {
        if (info.gpuEvents[i] != nullptr) {
            // Only a wait at point 0 has to hold the prefetcher too; later points need just the
            // micro engine to wait.
            WriteMemoryWait(stream, info.waitPoint != 0 ? WaitControlMicroEngine : WaitControlPrefetcher,
                            EventAddress(::Platform::GpuEvent::Of(info.gpuEvents[i])));
        }
    }

    // Issued after the event waits, so the cache actions follow the work those events signal.
    IssueSyncRequirements(cmdBuffer, stream, packets, tracking, r, info.waitPoint, 0, WholeMemory, &ops);

    // Images used for the first time: their metadata starts out known.
    for (uint32_t i = 0; i < info.transitionCount; ++i) {
        const ::Platform::BarrierTransition& t = info.transitions[i];
        ImageTransitionState image{};
        // Takes only images whose old layout has bit 0 set, which both transition loops pass over.
        if (t.image == nullptr || (t.oldLayout & 1u) == 0 || !DescribeImage(tracking, t, &image) ||
            !image.metadataNeedsInit) {
            continue;
        }
        BarrierTransitions::Run(cmdBuffer, tracking, t, OpMetadataInit, false, &ops);
        SyncRequirements init{};
        BarrierTransitions::AddDecompressRequirements(t, &init);
        // Issued for each image at once, so its initialised metadata is settled before the late
        // transitions start.
        IssueSyncRequirements(cmdBuffer, stream, packets, tracking, init, info.waitPoint, 0, WholeMemory, &ops);
    }

    // The late part of the transitions begun above, or in the release half, with the early flag
    // now false. It must follow the main issue, which waits for earlier work, and its own
    // requirements cover just the image's memory.
    for (uint32_t i = 0; i < info.transitionCount; ++i) {
        const ::Platform::BarrierTransition& t = info.transitions[i];
        ImageTransitionState image{};
        if (t.image == nullptr || (t.oldLayout & 1u) != 0 || (t.newLayout & 1u) != 0 ||
            !DescribeImage(tracking, t, &image)) {
            continue;
        }
        SyncRequirements late{};
        if (image.depthStencil) {
            BarrierTransitions::TransitionDepthStencil(cmdBuffer, tracking, t, image, false, &late, &ops);
        } else {
            BarrierTransitions::TransitionColor(cmdBuffer, stream, packets, tracking, t, image, false, &late, &ops);
        }
        IssueSyncRequirements(cmdBuffer, stream, packets, tracking, late, info.waitPoint, image.memoryBase,
                              image.memorySize, &ops);
    }

    BarrierEndData end{cmdBuffer, ops};
    Report(cmdBuffer, BarrierEndEvent, &end);
    // An image that could not be described does not change this result; that failure is left in
    // tracking.error.
    return ::Platform::Success;
}

} // namespace Ardo4
