// Depth-stencil clears (runs of ranges the generation layer clears fast or
// slowly), clears of the bound depth-stencil target, and the full-target
// draw passes that bring depth and colour metadata into a readable state.
#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/GfxIpDevice.h"
#include "core/StackBuffer.h"

namespace GfxIp {

namespace {

// Compared with the aspect of a range in DepthPass to choose the view's first field.
constexpr uint32_t AspectDepth = 1;
// These numbers are indices handed to DrawPipeline, so they must agree with the order in which the
// internal draw pipelines are numbered.
constexpr uint32_t DepthSlowDrawPipeline = 12;
constexpr uint32_t DepthExpandPipeline = 10;
constexpr uint32_t DepthResummarizePipeline = 11;
// This and the next two are the indices for which ColorMetadataDrawPass looks at a mip's metadata
// and sets internal flags. The pass accepts other indices, but treats them differently.
constexpr uint32_t DccDecompressPipeline = 9;
constexpr uint32_t FastClearElimPipeline = 13;
constexpr uint32_t FmaskDecompressPipeline = 14;

} // namespace

// Turns the rectangles into boxes once, then splits the ranges into runs that can all be cleared
// fast or must all be cleared slowly, and passes each run to FastClearDepthStencil with that
// answer.
void BlitManager::CmdClearDepthStencil(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout depthLayout,
                                       ImageLayout stencilLayout, float depth, uint8_t stencil, uint32_t rangeCount,
                                       const SubresRange* ranges, uint32_t rectCount, const ClearRect* rects,
                                       uint32_t flags) const {
    ::Platform::StackBuffer<ClearBox, 16> boxes(device_->GetPlatformDevice()->GetAllocCallbacks(), rectCount);
    if (boxes.Data() == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
        return;
    }
    // Depth-stencil rectangles have no third dimension, so each box starts at z 0 and is one deep.
    for (uint32_t i = 0; i < rectCount; ++i) {
        boxes.Data()[i] = {{rects[i].x, rects[i].y, 0}, {rects[i].width, rects[i].height, 1}};
    }
    const Extent3d& extent = image.Info().extent;
    // No rectangles means the whole image. A single rectangle counts as whole only if it starts at
    // the origin and matches the image's extent exactly; several rectangles never do, even if
    // together they cover everything.
    const bool whole = rectCount == 0 || (rectCount == 1 && rects[0].x == 0 && rects[0].y == 0 &&
                                          rects[0].width == extent.width && rects[0].height == extent.height);
    // A partial clear is refused before the image is asked, so it makes one slow run of all the
    // ranges.
    auto fast = [&](uint32_t i) {
        return whole && image.CanFastClearDepthStencil(depthLayout, stencilLayout, depth, stencil, ranges[i]);
    };
    // Runs of consecutive ranges with the same answer go to the layer together.
    uint32_t first = 0;
    // The count is tested first so that ranges[0] isn't read when there are no ranges.
    bool firstFast = rangeCount != 0 && fast(0);
    while (first < rangeCount) {
        uint32_t end = first + 1;
        bool nextFast = false;
        // The assignment inside the condition keeps the answer that ended the run, and it becomes
        // firstFast of the next one, so no range is asked twice. Answers fast, fast, slow, fast
        // give three calls: ranges 0 and 1, range 2, range 3. If the run ends at rangeCount
        // instead, the outer loop stops and the kept answer is not used.
        while (end < rangeCount && (nextFast = fast(end)) == firstFast) {
            ++end;
        }
        FastClearDepthStencil(cmdBuffer, image, depthLayout, stencilLayout, depth, stencil, end - first, &ranges[first],
                              firstFast, (flags & ClearFlag::Barriers) != 0, rectCount, boxes.Data());
        first = end;
        firstFast = nextFast;
    }
}

// Clears by drawing a rectangle per region into the targets already bound; it binds no view of its
// own. The caller must pass sample and fragment counts that fit those targets.
void BlitManager::CmdClearBoundDepthStencilTargets(BlitCmdBuffer* cmdBuffer, float depth, uint8_t stencil,
                                                   uint32_t samples, uint32_t fragments, uint32_t flags,
                                                   uint32_t regionCount, const BoundClearRegion* regions) const {
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    if (graphics == nullptr) {
        // Only a graphics command buffer has targets bound.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    graphics->CmdSaveGraphicsState();
    const InternalPipeline* pipeline = DrawPipeline(cmdBuffer, DepthSlowDrawPipeline);
    if (pipeline == nullptr) {
        // The state was saved before the pipeline lookup, so this exit has to restore it as well
        // or save and restore would no longer pair up.
        graphics->CmdRestoreGraphicsState();
        return;
    }
    cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
    graphics->CmdBindMsaaState(MsaaState(samples, fragments));
    // No extra state is requested here, unlike in the other passes, because the stencil masks,
    // raster state and user data are set below with values of this clear.
    BindDrawState(cmdBuffer, graphics, 0);
    // The clear value travels as the stencil reference; it is given twice with equal masks.
    graphics->CmdSetStencilRefMasks({{stencil, 0xFF, 0xFF, 0, stencil, 0xFF, 0xFF, 0}, 0xFF});
    graphics->CmdSetTriangleRasterState({2, 1, 0, 0, 0});
    const bool clearDepth = (flags & BoundDepthStencilClear::Depth) != 0;
    const bool clearStencil = (flags & BoundDepthStencilClear::Stencil) != 0;
    if (clearDepth || clearStencil) {
        // State 4 covers both aspects, 2 depth only and 3 stencil only, so an aspect that wasn't
        // asked for keeps its contents.
        graphics->CmdBindDepthStencilState(DepthStencilState(clearDepth && clearStencil ? 4 : clearDepth ? 2 : 3));
    }
    // User data consists of dwords, so the depth goes in as its bit pattern: 1.0 is sent as
    // 0x3F800000. It is set once, as all regions share it.
    const uint32_t depthBits = FloatBits(depth);
    cmdBuffer->CmdSetUserData(BindPointGraphics, 0, 1, &depthBits);
    for (uint32_t r = 0; r < regionCount; ++r) {
        const BoundClearRegion& region = regions[r];
        // Entry 1 changes per region while entry 0 keeps the depth. Together with the slice count
        // given to the draw, a first slice of 2 and a count of 3 cover slices 2 to 4.
        cmdBuffer->CmdSetUserData(BindPointGraphics, 1, 1, &region.firstSlice);
        SetViewportAndScissor(
            graphics, {static_cast<int32_t>(region.x), static_cast<int32_t>(region.y), region.width, region.height});
        DrawRectangle(graphics, region.sliceCount);
    }
    graphics->CmdRestoreGraphicsState();
}

// Shares DepthPass with the resummarize pass, but takes no layout: the expand is done in
// DepthStencilTargetLayout.
void BlitManager::DepthExpandPass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, const InternalObject* msaaState,
                                  const ::Platform::MsaaQuadSamplePattern* pattern, const SubresRange& range) const {
    DepthPass(cmdBuffer, image, true, DepthStencilTargetLayout, msaaState, pattern, range);
}

// Here the caller's layout is used for the view, so it must be the one the image is in for this
// range.
void BlitManager::DepthResummarizePass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout layout,
                                       const InternalObject* msaaState,
                                       const ::Platform::MsaaQuadSamplePattern* pattern,
                                       const SubresRange& range) const {
    DepthPass(cmdBuffer, image, false, layout, msaaState, pattern, range);
}

// Draws over the full area of each mip and slice in the range. Expand and resummarize differ in
// the pipeline, the depth-stencil state (5 or 6) and the internal view flag (1 or 2); these three
// must be chosen together.
void BlitManager::DepthPass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, bool expand, ImageLayout layout,
                            const InternalObject* msaaState, const ::Platform::MsaaQuadSamplePattern* pattern,
                            const SubresRange& range) const {
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    if (graphics == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    graphics->CmdSaveGraphicsState();
    const InternalPipeline* pipeline = DrawPipeline(cmdBuffer, expand ? DepthExpandPipeline : DepthResummarizePipeline);
    if (pipeline == nullptr) {
        graphics->CmdRestoreGraphicsState();
        return;
    }
    cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
    graphics->CmdBindDepthStencilState(DepthStencilState(expand ? 5 : 6));
    graphics->CmdBindMsaaState(msaaState);
    // Null leaves the sample pattern as it is.
    if (pattern != nullptr) {
        graphics->CmdSetMsaaQuadSamplePattern(image.Info().samples, *pattern);
    }
    BindDrawState(cmdBuffer, graphics, DrawStencilMasks | DrawTriangleRaster | DrawUserData);
    const DepthStencilViewInternalInfo internal = {0, expand ? 1u : 2u};
    for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.mipLevelCount; ++mip) {
        // A mip without metadata has nothing to expand or resummarize.
        if (!image.MipHasMetadata(mip)) {
            continue;
        }
        const Extent3d extent = image.MipExtent(mip);
        // Set per mip, since the extent shrinks from level to level: a 1024 x 512 image is 256 x
        // 128 at mip 2.
        SetViewportAndScissor(graphics, {0, 0, extent.width, extent.height});
        for (uint32_t slice = range.baseArraySlice; slice < range.baseArraySlice + range.arraySize; ++slice) {
            // Each view covers one mip and one slice. Its first field is picked from a single
            // aspect, so a range should name depth or stencil, and the other aspect needs a range
            // of its own.
            const DepthStencilViewCreateInfo view = {range.aspect == AspectDepth ? 2u : 1u, image.DescriptorImage(),
                                                     mip, slice, 1};
            DrawIntoDepthView(cmdBuffer, graphics, view, internal, layout);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

// Draws over every selected mip and slice with the given colour metadata pipeline. msaaState and
// pattern must suit the image's sample count; pattern and predicate may be null.
void BlitManager::ColorMetadataDrawPass(BlitCmdBuffer* cmdBuffer, const BlitImage& image,
                                        const InternalObject* msaaState,
                                        const ::Platform::MsaaQuadSamplePattern* pattern, uint32_t pipelineIndex,
                                        const SubresRange& range, const ::Platform::GpuMemory* predicate,
                                        uint64_t predicateOffset) const {
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    if (graphics == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    const bool metadataCheck = pipelineIndex == DccDecompressPipeline || pipelineIndex == FastClearElimPipeline ||
                               pipelineIndex == FmaskDecompressPipeline;
    // Tells the view which of the three operations is running; an index outside them gives 0.
    const uint32_t internalFlags = pipelineIndex == DccDecompressPipeline     ? 1
                                   : pipelineIndex == FastClearElimPipeline   ? 2
                                   : pipelineIndex == FmaskDecompressPipeline ? 4
                                                                              : 0;
    graphics->CmdSaveGraphicsState();
    const InternalPipeline* pipeline = DrawPipeline(cmdBuffer, pipelineIndex);
    if (pipeline == nullptr) {
        graphics->CmdRestoreGraphicsState();
        return;
    }
    cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
    graphics->OverrideColorExportFormat({32, {2, 3, 4, 5}}, 0);
    graphics->CmdBindColorBlendState(blendState_);
    graphics->CmdBindDepthStencilState(DepthStencilState(1));
    graphics->CmdBindMsaaState(msaaState);
    if (pattern != nullptr) {
        graphics->CmdSetMsaaQuadSamplePattern(image.Info().samples, *pattern);
    }
    BindDrawState(cmdBuffer, graphics, DrawStencilMasks | DrawTriangleRaster | DrawUserData);
    // A 3D image has depth slices instead of array slices. The range's slice fields are then
    // ignored and the count comes from each mip's depth: 16 slices at mip 0 become 4 at mip 2.
    const bool is3d = image.Info().imageType == ImageType3d;
    for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.mipLevelCount; ++mip) {
        // Comes before the predication code, so a skipped mip neither sets a predicate nor uses up
        // an entry of the predicate memory.
        if (metadataCheck && !image.MipHasMetadata(mip)) {
            continue;
        }
        // If the client already has predication active, the pass draws without its own predicate,
        // because setting one would replace the client's.
        const bool predicated = predicate != nullptr && !graphics->ClientPredicationActive();
        if (predicated) {
            graphics->CmdSetPredication({nullptr, 0, predicate, predicateOffset, 3, true, false, false});
            // Entries are 16 bytes apart, one per mip drawn: starting at 64, three mips use 64, 80
            // and 96. The parameter is a copy, so the caller's offset doesn't move.
            predicateOffset += 16;
        }
        const Extent3d extent = image.MipExtent(mip);
        SetViewportAndScissor(graphics, {0, 0, extent.width, extent.height});
        const uint32_t firstSlice = is3d ? 0 : range.baseArraySlice;
        const uint32_t slices = is3d ? extent.depth : range.arraySize;
        for (uint32_t slice = firstSlice; slice < firstSlice + slices; ++slice) {
            const ColorTargetViewCreateInfo view = {image.Info().format,
                                                    image.DescriptorImage(),
                                                    is3d ? ColorTargetViewCreateInfo::ZRange : 0u,
                                                    range.aspect,
                                                    mip,
                                                    slice,
                                                    1};
            // One draw per slice, all of them under the predicate set for this mip.
            DrawIntoColorView(cmdBuffer, graphics, view, internalFlags, ColorTargetLayout);
        }
        if (predicated) {
            // An empty description ends predication, so that this mip's predicate doesn't govern
            // commands recorded later.
            graphics->CmdSetPredication({});
        }
    }
    graphics->CmdRestoreGraphicsState();
}

} // namespace GfxIp
