// Colour and depth targets and predication of the universal command buffer:
// each bound view writes its packets for its slot and layout, slots no
// longer bound are switched off, and a change of targets flushes what the
// engine holds of the old ones.
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"
#include "core/QueryPool.h"
#include "newest/ColorTargetView.h"
#include "newest/DepthStencilView.h"
#include "newest/Packets.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpPredication = 0x20;

// Writes a two-dword event straight into reserved space. An event is an action and not a state, so
// it must not be dropped as a repeat.
uint32_t* WriteEvent(uint32_t event, uint32_t* p) {
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = event;
    return p + 2;
}

} // namespace

// Writes zero to the colour info of slots that were bound and no longer are: old mask 0b0111 and
// new mask 0b0101 touch only slot 1. Slots in the new mask have already been written by their
// views.
uint32_t* UniversalCmdBuffer::ClearUnboundColorTargets(uint32_t newMask, uint32_t oldMask, uint32_t* p) {
    for (uint32_t slot = 0; slot < ::Platform::MaxColorTargets; ++slot) {
        const uint32_t bit = 1u << slot;
        if ((oldMask & bit) != 0 && (newMask & bit) == 0) {
            p = deCmdStream_.WriteSetOneContextReg(RegColorInfo0 + ColorTargetView::SlotStride * slot, 0, p);
        }
    }
    if (newMask == 0) {
        // With no colour target left, the window spans from 0,0 to 16384,16384.
        const uint32_t window[2] = {0, 0x40004000};
        p = deCmdStream_.WriteSetContextRegs(RegTargetWindow, RegTargetWindow + 1, window, p);
    }
    return p;
}

uint32_t* UniversalCmdBuffer::WriteNullDepthTarget(uint32_t* p) {
    const uint32_t size[2] = {0, 0x40004000};
    p = deCmdStream_.WriteSetContextRegs(RegDepthSize, RegDepthSize + 1, size, p);
    p = deCmdStream_.WriteSetOneContextReg(RegDepthInfo, 0, p);
    if (hwLevel_ == 5) {
        const uint32_t zeros[10] = {};
        // The range end must match the array: ten zeros for offsets 0 to 9. The register after
        // them takes nullDepthControl_.
        p = deCmdStream_.WriteSetContextRegs(RegDepthZInfo, RegDepthZInfo + 9, zeros, p);
        p = deCmdStream_.WriteSetOneContextReg(RegDepthZInfo + 10, nullDepthControl_, p);
    }
    return p;
}

// Writes the new views first, then clears dropped slots and flushes, then handles depth, and
// records the new bindings last. That order matters, because the comparisons with the old views
// read the record that the end overwrites.
void UniversalCmdBuffer::CmdBindTargets(const ::Platform::BindTargetParams& params) {
    ::Platform::BindTargetParams& bound = graphicsState_.targets;
    const uint32_t newCount =
        params.colorTargetCount < ::Platform::MaxColorTargets ? params.colorTargetCount : ::Platform::MaxColorTargets;
    // Runs over the larger of both counts so that dropped views are seen too: going from four
    // targets to two still visits slots 2 and 3, whose new view is null.
    const uint32_t n = newCount > bound.colorTargetCount ? newCount : bound.colorTargetCount;
    uint32_t newMask = 0;
    bool changed = false;
    bool flush = false;
    // A reservation holds a few views' packets, not eight and the depth
    // view's: each view is written in its own.
    for (uint32_t slot = 0; slot < n; ++slot) {
        const ::Platform::ColorTargetView* view = slot < newCount ? params.colorTargets[slot].view : nullptr;
        if (view != nullptr) {
            const ColorTargetView* target = ColorTargetView::Of(view);
            const GfxIp::ImageLayout layout = params.colorTargets[slot].layout;
            // Committed before the fast-clear update, which is given the stream itself and no
            // reserved space.
            deCmdStream_.CommitCommands(
                target->WriteCommands(slot, layout, deCmdStream_, deCmdStream_.ReserveCommands()));
            target->UpdateFastClearState(layout, deCmdStream_);
            newMask |= 1u << slot;
        }
        const ::Platform::ColorTargetView* old = bound.colorTargets[slot].view;
        // Binding the same view again is no change, even with another layout, and an empty slot
        // has nothing to flush.
        if (old != nullptr && old != view) {
            changed = true;
            flush = flush || (ColorTargetView::Of(old)->Flags() & ColorTargetView::FlagFlushOnChange) != 0;
        }
    }
    uint32_t* p = deCmdStream_.ReserveCommands();
    // With all eight slots bound there is nothing to clear.
    if (newMask != 0xFF) {
        // Needs the old mask, so boundTargetMask_ may only be replaced afterwards.
        p = ClearUnboundColorTargets(newMask, boundTargetMask_, p);
    }
    boundTargetMask_ = newMask;
    // One set of events serves all changed slots.
    if (changed) {
        if (!noTargetFlushEvent_) {
            p = WriteEvent(EventTargetFlush, p);
        }
        p = WriteEvent(EventColorMetadataFlush, p);
        p = WriteEvent(EventColorDataFlush, p);
    }
    deCmdStream_.CommitCommands(p);

    const ::Platform::DepthStencilView* depth = params.depthTarget.view;
    p = deCmdStream_.ReserveCommands();
    if (depth != nullptr) {
        const DepthStencilView* view = DepthStencilView::Of(depth);
        p = view->WriteCommands(params.depthTarget.depthLayout, params.depthTarget.stencilLayout, deCmdStream_, p);
        p = view->WriteZRangeUpdate(true, deCmdStream_, p);
    } else {
        p = WriteNullDepthTarget(p);
    }
    const ::Platform::DepthStencilView* oldDepth = bound.depthTarget.view;
    // A depth view replaced by another or by none has its metadata flushed; binding the same one
    // again does not.
    if (oldDepth != nullptr && oldDepth != depth) {
        p = WriteEvent(EventDepthMetadataFlush, p);
        flush = flush || (DepthStencilView::Of(oldDepth)->ViewFlags() & DepthStencilView::ViewFlushOnChange) != 0;
    }
    // One wait covers colour and depth, as either kind of old view can raise the flag. The builder
    // returns a dword count, so it is added to p, while the stream's writers return the new
    // position.
    if (flush) {
        p += packetBuilder_.BuildEndOfPipeWait(EngineType(), EventEndOfPipeFlush, 0, barrierTracking_.timestampAddress,
                                               p);
    }
    deCmdStream_.CommitCommands(p);

    uint32_t count = 0;
    // Visits each slot, so no stale view stays in the record. The count is the highest bound slot
    // plus one: views in slots 0 and 3 give 4, and trailing null views are not counted.
    for (uint32_t slot = 0; slot < ::Platform::MaxColorTargets; ++slot) {
        if (slot < newCount && params.colorTargets[slot].view != nullptr) {
            bound.colorTargets[slot] = params.colorTargets[slot];
            count = slot + 1;
        } else {
            bound.colorTargets[slot] = {};
        }
    }
    bound.colorTargetCount = count;
    bound.depthTarget = params.depthTarget;
    stateDirty_ |= 0x600;
}

void UniversalCmdBuffer::CmdSetPredication(const ::Platform::PredicationParams& params) {
    predicateEnable_ = params.queryPool != nullptr || params.memory != nullptr;
    // This address counts only if no usable query pool replaces it below.
    uint64_t address = params.memory != nullptr ? params.memory->GpuVirtAddr() + params.offset : 0;
    const ::Platform::QueryPool* pool = params.queryPool;
    if (pool != nullptr && params.slot < pool->SlotCount() && pool->BoundMemory() != nullptr) {
        // The pool wins over the memory argument. Slot 3 of a pool with 16-byte slots lies 48
        // bytes past the pool's bound offset.
        address = pool->BoundMemory()->GpuVirtAddr() + pool->BoundOffset() + params.slot * pool->SlotSize();
    }
    // With neither a pool nor an address, type 0 is sent in place of the caller's type.
    const uint32_t type = pool == nullptr && address == 0 ? 0 : params.predicateType;
    uint32_t* p = deCmdStream_.ReserveCommands();
    p += PacketBuilder::BuildPredication(address, params.polarity, params.waitResults, type, params.accumulate, p);
    deCmdStream_.CommitCommands(p);
}

} // namespace Ardo4
