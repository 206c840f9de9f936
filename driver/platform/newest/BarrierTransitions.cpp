/*
 * Turns one image layout transition into the operations that change its compression state and the
 * waits and cache actions that must follow them. Layout words are first reduced to states 0 to 2,
 * and the pair of old and new state picks the operation. Run then reports it to the developer
 * callback and has the services record it. The functions for depth-stencil and colour are built to
 * be called twice per transition, early and late, and the source mask decides which call picks the
 * operation. Requirements gather in r for the caller to issue, while the flush events and the wait
 * between two operations go straight into the stream.
 */
#include "newest/BarrierTransitions.h"

#include "core/CmdBuffer.h"
#include "core/ImageTypes.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/Barrier.h"
#include "newest/CmdStream.h"

namespace Ardo4 {

namespace {

constexpr uint32_t EngineBitsStart = 0x1000000;
constexpr uint32_t EventHeader = 0xC0004600u;
constexpr uint32_t EventCacheFlush = 22;
constexpr uint32_t EventFmaskFlush = 46;
constexpr uint32_t EndOfPipeFlushEvent = 20;
constexpr uint32_t StallEndOfPipe = 1u << 0;
constexpr uint32_t StallCompute = 1u << 3;
// Bits 7 to 14, the whole range of target cache flushes; the depth paths use just 0x7800, bits 11
// to 14.
constexpr uint32_t TargetFlushes = 0x7F80;
// Operation bits a late-phase fragment-mask decompress adds to the
// pipeline word: the flush event it writes.
constexpr uint32_t FmaskFlushOps = 0x600;

void SetError(BarrierTracking& tracking, ::Platform::Result error) {
    // Keeps the first failure, so a later one cannot hide what went wrong first.
    if (tracking.error == ::Platform::Success) {
        tracking.error = error;
    }
}

// Both masks empty means the caller named no caches, so such a transition takes the fullest set of
// actions rather than none.
bool IsWhole(const ::Platform::BarrierTransition& t) { return t.srcCacheMask == 0 && t.dstCacheMask == 0; }

void AddShaderReadActions(const ::Platform::BarrierTransition& t, SyncRequirements* r) {
    // Destination bits 1, 2 and 5 ask for bits 3 and 6 (0x48); a whole transition adds the L2
    // write-back and invalidate, bits 4 and 5, giving 0x78.
    if ((t.dstCacheMask & 0x26u) != 0 || IsWhole(t)) {
        r->cacheActions |= IsWhole(t) ? 0x78u : 0x48u;
    }
}

void WriteEvent(CmdStream& stream, uint32_t word) {
    uint32_t* p = stream.ReserveCommands();
    p[0] = EventHeader;
    p[1] = word;
    stream.CommitCommands(p + 2);
}

uint32_t Pair(const ::Platform::BarrierTransition& t) { return t.range.aspect == ::Platform::AspectStencil ? 1 : 0; }

} // namespace

void BarrierTransitions::Run(::Platform::CmdBuffer* cmdBuffer, BarrierTracking& tracking,
                             const ::Platform::BarrierTransition& t, TransitionOp op, bool temporaryState,
                             BarrierOperations* ops) {
    // The operation must be in ops before the report, which sends both words and then clears them
    // for the next operation.
    ops->layoutOps |= op;
    DeviceBarrier::ReportLayoutTransition(cmdBuffer, &t, ops);
    if (tracking.services == nullptr) {
        SetError(tracking, ::Platform::ErrorUnavailable);
        return;
    }
    void* mark = nullptr;
    if (temporaryState) {
        // The room is taken before recording so that a shortage shows up here and nothing is
        // recorded without it.
        mark = GetTemporaryState(cmdBuffer, tracking);
        if (mark == nullptr) {
            return;
        }
    }
    const ::Platform::Result result = tracking.services->Process(cmdBuffer, op, t);
    if (mark != nullptr) {
        // Rewinds whether or not recording succeeded, so the room is free again for the next
        // operation and transitions don't add up in the allocator.
        cmdBuffer->LinearAllocator()->Rewind(mark);
    }
    if (result != ::Platform::Success) {
        SetError(tracking, result);
    }
}

uint32_t BarrierTransitions::LayoutState(uint32_t layout, uint32_t compressedMask, uint32_t partlyMask) {
    // This test must come first: a layout with no engine bits could otherwise fit inside a mask by
    // its usage bits alone.
    if (layout < EngineBitsStart) {
        return 0;
    }
    // Inside means no bit outside the mask. With a compressed mask of 0x3000003, layout 0x1000001
    // gives 2, while 0x1000005 has bit 2 left over and falls through to the partly compressed
    // mask.
    if ((layout & ~compressedMask) == 0) {
        return 2;
    }
    return (layout & ~partlyMask) == 0 ? 1 : 0;
}

void* BarrierTransitions::GetTemporaryState(::Platform::CmdBuffer* cmdBuffer, BarrierTracking& tracking) {
    ::Platform::VirtualLinearAllocator* allocator = cmdBuffer->LinearAllocator();
    // The mark is read before allocating, so rewinding to it gives back the whole reservation.
    void* mark = allocator != nullptr ? allocator->Current() : nullptr;
    if (mark == nullptr || allocator->Allocate(TemporaryStateBytes, 8) == nullptr) {
        SetError(tracking, ::Platform::ErrorOutOfMemory);
        return nullptr;
    }
    return mark;
}

void BarrierTransitions::AddDecompressRequirements(const ::Platform::BarrierTransition& t, SyncRequirements* r) {
    r->cacheActions2 |= 0x4001;
    r->cacheActions |= 0x7800;
    AddShaderReadActions(t, r);
}

void BarrierTransitions::TransitionDepthStencil(::Platform::CmdBuffer* cmdBuffer, BarrierTracking& tracking,
                                                const ::Platform::BarrierTransition& t,
                                                const ImageTransitionState& image, bool early, SyncRequirements* r,
                                                BarrierOperations* ops) {
    // Stencil can be compressed under other layouts than depth, so the aspect picks the pair of
    // masks.
    const uint32_t* masks = image.masks[Pair(t)];
    const uint32_t oldState = LayoutState(t.oldLayout, masks[0], masks[1]);
    const uint32_t newState = LayoutState(t.newLayout, masks[0], masks[1]);
    // Each transition decides once: in the early phase when its source
    // mask has bit 4, else in the late one.
    if (early == ((t.srcCacheMask & (1u << 4)) != 0)) {
        // Leaving the compressed state needs an expand, also when the new layout is partly
        // compressed.
        if (oldState == 2 && newState != 2) {
            Run(cmdBuffer, tracking, t, OpDepthExpand, true, ops);
            AddDecompressRequirements(t, r);
        } else if (oldState == 0 && newState != 0 && (t.oldLayout & 1u) == 0) {
            // Engine type 1 takes the compute variant, which saves no state and is followed by a
            // compute stall and shader cache actions instead of depth target flushes.
            if (cmdBuffer->EngineType() != 1) {
                Run(cmdBuffer, tracking, t, OpGraphicsResummarize, true, ops);
                AddDecompressRequirements(t, r);
            } else {
                Run(cmdBuffer, tracking, t, OpComputeResummarize, false, ops);
                r->stalls |= StallCompute;
                r->cacheActions |= IsWhole(t) ? 0x78u : 0x48u;
            }
        }
    }
    // What follows depends on the source writes and not on an operation, so it is added once, in
    // the late phase.
    if (early) {
        return;
    }
    uint32_t src = t.srcCacheMask;
    // Source bit 6 is a general one: it becomes bit 4 if the command buffer has graphics cache
    // data pending, else it is dropped. Source 0x40 with pending bit 3 becomes 0x10; with no mask
    // to read, nothing counts as pending.
    if ((src & (1u << 6)) != 0) {
        const uint32_t written = tracking.pendingWork != nullptr ? *tracking.pendingWork : 0;
        src = (src & ~(1u << 6)) | ((written & (1u << 3)) != 0 ? 1u << 4 : 0u);
    }
    // No flush is due without depth writes in the source, or when the destination has no use
    // beyond bit 4 itself.
    if ((src & (1u << 4)) == 0 || (t.dstCacheMask & ~(1u << 4)) == 0) {
        return;
    }
    r->cacheActions2 |= 0x4001;
    r->cacheActions |= 0x7800;
    if (image.depthMetadata && image.firstFastCleared &&
        (image.multisampled || t.range.aspect == ::Platform::AspectStencil || image.lastMipCompressed)) {
        r->cacheActions |= 0x30;
    }
}

void BarrierTransitions::TransitionColor(::Platform::CmdBuffer* cmdBuffer, CmdStream& stream,
                                         const PacketBuilder& packets, BarrierTracking& tracking,
                                         const ::Platform::BarrierTransition& t, const ImageTransitionState& image,
                                         bool early, SyncRequirements* r, BarrierOperations* ops) {
    const bool graphics = cmdBuffer->EngineType() != 1;
    const bool metadata = image.colorMetadata;
    const bool fastCleared = image.firstFastCleared;
    const uint32_t oldState = LayoutState(t.oldLayout, image.masks[0][0], image.masks[0][1]);
    const uint32_t newState = LayoutState(t.newLayout, image.masks[0][0], image.masks[0][1]);
    bool operated = false;
    bool decompressed = false;
    auto eliminate = [&] {
        // Engine type 1 records no eliminate and leaves operated false, so no waits are added for
        // it.
        if (graphics) {
            Run(cmdBuffer, tracking, t, OpFastClearEliminate, true, ops);
            operated = true;
        }
    };
    auto metadataDecompress = [&] {
        if (early && tracking.decompressFlush) {
            WriteEvent(stream, EventCacheFlush);
        }
        Run(cmdBuffer, tracking, t, OpMetadataDecompress, true, ops);
        operated = decompressed = true;
    };
    auto fmaskDecompress = [&] {
        WriteEvent(stream, early ? EventCacheFlush : EventFmaskFlush);
        // Set before Run so that the report carries the flush event together with the decompress
        // it belongs to.
        if (!early) {
            ops->pipelineOps |= FmaskFlushOps;
        }
        Run(cmdBuffer, tracking, t, OpFmaskDecompress, true, ops);
        operated = decompressed = true;
    };
    // Source bit 3 picks the phase for colour: with it set the early call decides, otherwise the
    // late one, so an operation is not recorded twice.
    if (early == ((t.srcCacheMask & (1u << 3)) != 0)) {
        if (oldState != 0 && newState == 0) {
            if (metadata) {
                // A partly compressed image without a fast clear has nothing to decompress here.
                if (oldState == 2 || fastCleared) {
                    metadataDecompress();
                }
            } else if (!image.multisampled) {
                eliminate();
            } else if (oldState == 2) {
                fmaskDecompress();
            }
        } else if (oldState == 2 && newState == 1) {
            // The new layout still allows partial compression, so a fast-cleared image needs just
            // its clear colour resolved, which is tried before a full decompress.
            if (fastCleared) {
                eliminate();
            } else if (metadata) {
                metadataDecompress();
            } else {
                fmaskDecompress();
            }
        } else if (oldState == 2 && newState == 2) {
            if ((t.newLayout & 0x158u) != 0 && metadata && fastCleared) {
                eliminate();
            }
        }
    }
    // The expand has its own test outside the phase choice: it runs in the late call even if the
    // early one did the decompress.
    if (!early && image.multisampled && oldState != 0 && newState == 0) {
        // The expand works on what the decompress wrote, so a decompress from this same call must
        // reach the end of the pipe first.
        if (decompressed) {
            uint32_t* p = stream.ReserveCommands();
            stream.CommitCommands(p + packets.BuildEndOfPipeWait(cmdBuffer->EngineType(), EndOfPipeFlushEvent, 0,
                                                                 tracking.timestampAddress, p));
        }
        Run(cmdBuffer, tracking, t, OpFmaskColorExpand, false, ops);
        operated = true;
    }
    if (graphics && operated) {
        r->stalls |= StallEndOfPipe;
        r->cacheActions |= TargetFlushes;
        AddShaderReadActions(t, r);
    }
    // Bits 4 and 5 write back and invalidate L2. They are due for source bits 3 or 6, or after an
    // operation, even one recorded on engine type 1.
    if (!early && ((t.srcCacheMask & 0x48u) != 0 || operated) && metadata && fastCleared &&
        (image.multisampled || image.lastMipCompressed)) {
        r->cacheActions |= 0x30;
    }
}

} // namespace Ardo4
