/*
 * Records the image commands: state changes, copies, clones, clears and resolves. The entries
 * check pointers, translate aspects and states into the platform's terms and hand the work to the
 * transfer recorders or to CmdBuffer::PrepareImages, which builds one platform barrier for a whole
 * batch of changes. When a recorder for a copy, clone or clear answers false, the command buffer
 * is marked so that ending it fails; a resolve goes on to the platform instead. AddImageEntries
 * puts the entries into the dispatch block.
 */
#include "api/CmdBuffer.h"
#include "api/CmdRecording.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/Image.h"
#include "api/ImageTransfers.h"
#include "api/ResourceStates.h"
#include "api/TempArray.h"
#include "api/Translation.h"

namespace Gr {

namespace {

// As a level or slice count, this asks for everything from the base on.
constexpr uint32_t kAllRemaining = 0xFFFFFFFFu;
// A target written by rendering: the barrier waits for that rendering rather
// than for a pipe point.
constexpr uint32_t kFirstTargetState = 17;
// The range is inclusive: states 17, 18 and 19 count as targets.
constexpr uint32_t kLastTargetState = 19;
// When an image goes from this state to itself, PrepareImages looks up its old layout as that of
// the state below.
constexpr uint32_t kPresentWriteState = 29;
constexpr uint32_t kPresentWriteStandIn = 12;

// "All remaining" counts from the base to the image's end; none from a base
// already past it.
uint32_t Remaining(uint32_t total, uint32_t base) { return base < total ? total - base : 0; }

// Turns the application's transitions into ImageChange records. One with a null image or a refused
// aspect is left out and the others still go ahead.
void CmdPrepareImagesEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 count, const GR_IMAGE_STATE_TRANSITION* pTransitions) {
    if (count != 0 && pTransitions == nullptr) {
        return;
    }
    CmdBuffer* cmd = ObjectAs<CmdBuffer>(cmdBuffer);
    TempArray<ImageChange, 16> changes(count);
    if (!changes.Holds(count)) {
        return;
    }
    // Counts the changes kept, packing them at the front of the array: of five transitions with
    // one skipped, entries 0 to 3 are filled and 4 is passed on.
    uint32_t kept = 0;
    for (GR_UINT32 i = 0; i < count; ++i) {
        const GR_IMAGE_STATE_TRANSITION& t = pTransitions[i];
        if (t.image == nullptr) {
            continue;
        }
        GR_RESULT result = GR_RESULT_SUCCESS;
        const GR_IMAGE_SUBRESOURCE_RANGE& r = t.subresourceRange;
        const uint32_t aspect = TranslateAspect(cmd->OwningDevice(), r.aspect, "grCmdPrepareImages", &result);
        if (result != GR_RESULT_SUCCESS) {
            continue;
        }
        const Image* image = ObjectAs<Image>(t.image);
        const Platform::ImageCreateInfo& info = image->CreateInfo();
        // With 10 levels and a base of 3, "all remaining" becomes 7; with a base of 12 it becomes
        // 0. An explicit count is passed on as given.
        const uint32_t mips = r.mipLevels == kAllRemaining ? Remaining(info.mipLevels, r.baseMipLevel) : r.mipLevels;
        const uint32_t slices =
            r.arraySize == kAllRemaining ? Remaining(info.arraySize, r.baseArraySlice) : r.arraySize;
        changes[kept++] = {image,
                           {ImageStateIndex(t.oldState), ImageStateIndex(t.newState)},
                           {aspect, r.baseMipLevel, mips, r.baseArraySlice, slices}};
    }
    // This is called even if nothing was kept, and a recording command buffer then still gets a
    // barrier, one without transitions.
    cmd->PrepareImages(kept, changes.Data());
}

// Image copies, clones, clears and resolves: a null image records nothing.
// What memory transfers cannot carry out exactly leaves the recording
// unbuilt: ending it answers "unavailable".
void MarkUnbuilt(GR_CMD_BUFFER cmdBuffer) { ObjectAs<CmdBuffer>(cmdBuffer)->RecordUnbuiltImageCommand(); }

// Null regions are accepted only with a count of zero, and that call still reaches the recorder.
void CmdCopyImageEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT src, GR_OBJECT dst, GR_UINT32 count,
                       const GR_IMAGE_COPY* pRegions) {
    if (src == nullptr || dst == nullptr || (count != 0 && pRegions == nullptr)) {
        return;
    }
    if (!RecordImageCopies(ObjectAs<CmdBuffer>(cmdBuffer), *ObjectAs<Image>(src), *ObjectAs<Image>(dst), count,
                           pRegions)) {
        MarkUnbuilt(cmdBuffer);
    }
}
// The shared body of both directions. The memory comes before the image whichever way the data
// goes; toImage alone says which of them is written.
void CmdCopyMemoryImage(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_OBJECT image, bool toImage, GR_UINT32 count,
                        const GR_MEMORY_IMAGE_COPY* pRegions) {
    if (memory == nullptr || image == nullptr || (count != 0 && pRegions == nullptr)) {
        return;
    }
    if (!RecordMemoryImageCopies(ObjectAs<CmdBuffer>(cmdBuffer), *ObjectAs<GpuMemory>(memory), *ObjectAs<Image>(image),
                                 toImage, count, pRegions)) {
        MarkUnbuilt(cmdBuffer);
    }
}
void CmdCopyMemoryToImageEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY src, GR_OBJECT dst, GR_UINT32 count,
                               const GR_MEMORY_IMAGE_COPY* pRegions) {
    CmdCopyMemoryImage(cmdBuffer, src, dst, true, count, pRegions);
}
void CmdCopyImageToMemoryEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT src, GR_GPU_MEMORY dst, GR_UINT32 count,
                               const GR_MEMORY_IMAGE_COPY* pRegions) {
    // The arguments change places here, because the destination is the memory and the source the
    // image.
    CmdCopyMemoryImage(cmdBuffer, dst, src, false, count, pRegions);
}
void CmdCloneImageDataEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT src, GR_ENUM srcState, GR_OBJECT dst, GR_ENUM dstState) {
    // The null tests come first, so a missing image skips the recorder and does not mark the
    // command buffer.
    if (src != nullptr && dst != nullptr &&
        !RecordCloneImage(ObjectAs<CmdBuffer>(cmdBuffer), *ObjectAs<Image>(src), ImageStateIndex(srcState),
                          *ObjectAs<Image>(dst), ImageStateIndex(dstState))) {
        MarkUnbuilt(cmdBuffer);
    }
}

// Clears: each range's aspect is translated (a bad one is reported and left
// out), all remaining levels and slices counted from the base.
void ClearImage(GR_CMD_BUFFER cmdBuffer, GR_OBJECT image, GR_UINT32 count, const GR_IMAGE_SUBRESOURCE_RANGE* pRanges,
                const ClearValue& value, const char* function) {
    if (image == nullptr || (count != 0 && pRanges == nullptr)) {
        return;
    }
    CmdBuffer* cmd = ObjectAs<CmdBuffer>(cmdBuffer);
    const Image* target = ObjectAs<Image>(image);
    const Platform::ImageCreateInfo& info = target->CreateInfo();
    bool recorded = true;
    for (GR_UINT32 i = 0; i < count; ++i) {
        const GR_IMAGE_SUBRESOURCE_RANGE& r = pRanges[i];
        GR_RESULT result = GR_RESULT_SUCCESS;
        const uint32_t aspect = TranslateAspect(cmd->OwningDevice(), r.aspect, function, &result);
        if (result != GR_RESULT_SUCCESS) {
            continue;
        }
        // The value is copied for each range, so that switching the kind for a stencil range does
        // not carry over to the ranges after it.
        ClearValue v = value;
        // A depth-stencil clear arrives as one value of kind Depth, and the range's aspect decides
        // which half applies. With a depth range followed by one of aspect 2, the first is filled
        // with the depth and the second with the stencil.
        if (v.kind == ClearValue::Depth && aspect == 2) {
            v.kind = ClearValue::Stencil;
        }
        const Platform::SubresRange range{
            aspect, r.baseMipLevel,
            r.mipLevels == kAllRemaining ? Remaining(info.mipLevels, r.baseMipLevel) : r.mipLevels, r.baseArraySlice,
            r.arraySize == kAllRemaining ? Remaining(info.arraySize, r.baseArraySlice) : r.arraySize};
        // The fill stands before the && so that it runs even after an earlier range failed; the
        // other way round, the first failure would skip all later ranges. One failure is enough to
        // mark the command buffer after the loop.
        recorded = RecordImageFill(cmd, *target, range, v) && recorded;
    }
    if (!recorded) {
        MarkUnbuilt(cmdBuffer);
    }
}
void CmdClearColorImageEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT image, const float* color, GR_UINT32 count,
                             const GR_IMAGE_SUBRESOURCE_RANGE* pRanges) {
    if (color == nullptr) {
        return;
    }
    // A color clear carries its four floats in the second array and leaves the raw words empty;
    // the kind tells the fill which of them to read.
    ClearValue value{ClearValue::Color, {}, {color[0], color[1], color[2], color[3]}, 0};
    ClearImage(cmdBuffer, image, count, pRanges, value, "grCmdClearColorImage");
}
void CmdClearColorImageRawEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT image, const GR_UINT32* color, GR_UINT32 count,
                                const GR_IMAGE_SUBRESOURCE_RANGE* pRanges) {
    if (color == nullptr) {
        return;
    }
    // The raw clear fills the integer words instead, so the bits arrive without a conversion to
    // float.
    ClearValue value{ClearValue::Raw, {color[0], color[1], color[2], color[3]}, {}, 0};
    ClearImage(cmdBuffer, image, count, pRanges, value, "grCmdClearColorImageRaw");
}
void CmdClearDepthStencilEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT image, float depth, uint8_t stencil, GR_UINT32 count,
                               const GR_IMAGE_SUBRESOURCE_RANGE* pRanges) {
    // Depth and stencil travel together; ClearImage picks between them for each range.
    ClearValue value{ClearValue::Depth, {}, {depth, 0, 0, 0}, stencil};
    ClearImage(cmdBuffer, image, count, pRanges, value, "grCmdClearDepthStencil");
}
// A resolve's regions with their aspects translated, the destination's
// first; the first aspect refused stops the whole resolve before anything
// is recorded (the translation reports it). What memory transfers cannot
// resolve (an average) goes to the platform's resource processing.
void CmdResolveImageEntry(GR_CMD_BUFFER cmdBuffer, GR_OBJECT src, GR_OBJECT dst, GR_UINT32 count,
                          const GR_IMAGE_RESOLVE* pRegions) {
    if (src == nullptr || dst == nullptr || (count != 0 && pRegions == nullptr)) {
        return;
    }
    CmdBuffer* cmd = ObjectAs<CmdBuffer>(cmdBuffer);
    TempArray<ResolveRegion, 16> regions(count);
    // Without room for every region nothing is recorded, rather than part of the resolve.
    if (!regions.Holds(count)) {
        return;
    }
    for (GR_UINT32 i = 0; i < count; ++i) {
        const GR_IMAGE_RESOLVE& r = pRegions[i];
        GR_RESULT result = GR_RESULT_SUCCESS;
        const uint32_t dstAspect =
            TranslateAspect(cmd->OwningDevice(), r.destSubresource.aspect, "grCmdResolveImage", &result);
        // Returning here, where clears and state changes skip the bad range, is harmless to the
        // recording because regions are only collected in this loop and recorded after it.
        if (result != GR_RESULT_SUCCESS) {
            return;
        }
        const uint32_t srcAspect =
            TranslateAspect(cmd->OwningDevice(), r.srcSubresource.aspect, "grCmdResolveImage", &result);
        if (result != GR_RESULT_SUCCESS) {
            return;
        }
        // The region carries a mip level for the destination only; for the source it names just
        // the aspect, slice and offset.
        regions[i] = {srcAspect,
                      r.srcSubresource.arraySlice,
                      r.srcOffset.x,
                      r.srcOffset.y,
                      dstAspect,
                      r.destSubresource.mipLevel,
                      r.destSubresource.arraySlice,
                      r.destOffset.x,
                      r.destOffset.y,
                      r.extent.width,
                      r.extent.height};
    }
    // A false answer sends the complete list of regions to the platform, so the first attempt must
    // not have recorded a part of them.
    if (!RecordSampleZeroResolves(cmd, *ObjectAs<Image>(src), *ObjectAs<Image>(dst), count, regions.Data())) {
        RecordPlatformResolve(cmd, *ObjectAs<Image>(src), *ObjectAs<Image>(dst), count, regions.Data());
    }
}

} // namespace

// Builds a single barrier for all changes. Each change adds exactly one wait, on a target or on a
// pipe point, and at most one transition, so arrays of `count` entries are large enough.
void CmdBuffer::PrepareImages(uint32_t count, const ImageChange* changes, const BarrierEvents& waits) {
    if (!IsRecording()) {
        return;
    }
    TempArray<uint32_t, 16> pipePoints(count);
    TempArray<const Platform::IImage*, 16> targets(count);
    TempArray<Platform::BarrierTransition, 16> transitions(count);
    TempArray<const Platform::IGpuEvent*, 16> events(waits.count);
    // All four arrays must have room before any is written; otherwise the whole barrier is
    // dropped.
    if (!pipePoints.Holds(count) || !targets.Holds(count) || !transitions.Holds(count) || !events.Holds(waits.count)) {
        return;
    }
    Platform::BarrierInfo barrier{};
    barrier.waitPoint = BarrierInitialWaitPoint;
    barrier.reason = 1;
    barrier.pipePoints = pipePoints.Data();
    barrier.targets = targets.Data();
    barrier.transitions = transitions.Data();
    const uint32_t queue = QueueTypeIndex();
    for (uint32_t i = 0; i < count; ++i) {
        const ImageChange& c = changes[i];
        // For this state kept as it is, the old layout is taken from state 12 and bit 5 is cleared
        // from the new one. The two layouts can then differ although the state does not, in which
        // case the transition below is not skipped.
        const bool presentWrite = c.states.oldState == kPresentWriteState && c.states.newState == kPresentWriteState;
        const StateRow oldRow = c.image->StateLayout(queue, presentWrite ? kPresentWriteStandIn : c.states.oldState);
        StateRow newRow = c.image->StateLayout(queue, c.states.newState);
        if (presentWrite) {
            newRow.layout &= ~(1u << 5);
        }
        // The barrier has one wait point for all images, so the lowest among the new states wins:
        // points 5 and 2 give 2.
        barrier.waitPoint = newRow.waitPoint < barrier.waitPoint ? newRow.waitPoint : barrier.waitPoint;
        // The barrier names the image of the layer it is handed to.
        const Platform::IImage* platform = c.image->PlatformObject();
        // Going from state 18 to 5 waits on the image itself, while 18 to 18 or 5 to 18 waits on
        // the old state's pipe point. That point is looked up from the real old state, even where
        // the layout came from state 12.
        if (c.states.oldState != c.states.newState && c.states.oldState >= kFirstTargetState &&
            c.states.oldState <= kLastTargetState) {
            targets[barrier.targetWaitCount++] = platform;
        } else {
            pipePoints[barrier.pipePointWaitCount++] = StateRowOf(c.states.oldState).pipePoint;
        }
        // With no caches to write back and no change of layout there is nothing to transition, but
        // the wait added above stays in the barrier.
        if (oldRow.cacheMask == 0 && oldRow.layout == newRow.layout) {
            continue;
        }
        Platform::SubresRange range = c.range;
        // The image may serve the asked aspect under another one; where it answers NoAspect, the
        // aspect is kept as asked.
        const uint32_t served = c.image->AspectOf(range.aspect);
        range.aspect = served != Image::NoAspect ? served : range.aspect;
        transitions[barrier.transitionCount++] = {
            oldRow.cacheMask, BarrierDestinationCaches, platform, range, oldRow.layout, newRow.layout};
    }
    // The barrier only points into these local arrays, so the events must be named before
    // CmdBarrier and the arrays must outlive that call.
    WaitOnEvents(waits, events.Data(), &barrier);
    platform_->CmdBarrier(barrier);
}

// Only the core block is filled, as none of these commands is an extension. Indices 82 and 83,
// between the clone and the clears, are not set here.
void AddImageEntries(DispatchBlock* block) {
    block->core[70] = AsEntry(&CmdPrepareImagesEntry);
    block->core[78] = AsEntry(&CmdCopyImageEntry);
    block->core[79] = AsEntry(&CmdCopyMemoryToImageEntry);
    block->core[80] = AsEntry(&CmdCopyImageToMemoryEntry);
    block->core[81] = AsEntry(&CmdCloneImageDataEntry);
    block->core[84] = AsEntry(&CmdClearColorImageEntry);
    block->core[85] = AsEntry(&CmdClearColorImageRawEntry);
    block->core[86] = AsEntry(&CmdClearDepthStencilEntry);
    block->core[87] = AsEntry(&CmdResolveImageEntry);
}

} // namespace Gr
