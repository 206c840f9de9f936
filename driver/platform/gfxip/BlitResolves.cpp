// Resolves of multisampled images: the colour block's fixed-function
// resolve, depth and stencil resolves by draw, and compute resolves whose
// pipeline follows the source's samples, fragments and the resolve mode.
#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/Image.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/GfxIpDevice.h"
#include "core/StackBuffer.h"

#include <cstring>

namespace GfxIp {

using ::Platform::SwizzledFormat;

namespace {

constexpr uint32_t AspectDepth = 1;
constexpr uint32_t AspectStencil = 2;
constexpr uint32_t ComputeEngine = 1;
// These five numbers are indices for DrawPipeline. The plain depth and stencil pipelines draw into
// a depth view, and the copy ones draw from a bound depth view into a colour target.
constexpr uint32_t ResolveDepthPipeline = 87;
constexpr uint32_t ResolveDepthCopyPipeline = 88;
constexpr uint32_t ResolveFixedFuncPipeline = 89;
constexpr uint32_t ResolveStencilPipeline = 90;
constexpr uint32_t ResolveStencilCopyPipeline = 91;
constexpr uint32_t CacheShader = 2;
constexpr uint32_t CacheResolveSource = 32;

// Target 0 is the multisampled source and target 1 the destination of the fixed-function resolve,
// so swapping the arguments would reverse its direction. Both pointers must come from
// PlaceColorView, since they are cast without a check.
void BindTwoColorTargets(BlitGraphicsCmdBuffer* graphics, const void* first, const void* second) {
    ::Platform::BindTargetParams targets = {};
    targets.colorTargetCount = 2;
    targets.colorTargets[0] = {static_cast<const ::Platform::ColorTargetView*>(first), ColorTargetLayout};
    targets.colorTargets[1] = {static_cast<const ::Platform::ColorTargetView*>(second), ColorTargetLayout};
    graphics->CmdBindTargets(targets);
}

// Replaces the format number and keeps the image's swizzle. An override of zero means the region
// has none.
SwizzledFormat WithOverride(SwizzledFormat format, const ResolveRegion& region) {
    if (region.formatOverride.format != 0) {
        format.format = region.formatOverride.format;
    }
    return format;
}

} // namespace

// Writes the index only when it returns true, so callers must not read it after a failure. The
// source's sample and fragment counts pick the table, and the fragment count and mode pick the
// entry.
bool BlitManager::ResolvePipeline(const BlitImageInfo& src, ResolveMode mode, uint32_t flags,
                                  ComputePipelineIndex* index) {
    // Columns: average, maximum, minimum.
    const uint32_t column = mode == ResolveAverage ? 0 : mode == ResolveMaximum ? 1 : 2;
    const uint32_t s = src.samples;
    const uint32_t f = src.fragments;
    // The row follows the fragment count: 2, 4 and 8 give 0, 1 and 2, and other counts, 1 among
    // them, give 3.
    const uint32_t row = (s == f ? s : f) == 2 ? 0 : (s == f ? s : f) == 4 ? 1 : (s == f ? s : f) == 8 ? 2 : 3;
    uint32_t value;
    // More samples than fragments takes this table. 8 samples with 4 fragments and the maximum
    // mode lead to row 1, column 1 and so to 51.
    if (s != f) {
        static constexpr uint32_t kKjaa[3][3] = {{44, 45, 46}, {50, 51, 52}, {56, 57, 58}};
        // Tested before the row because a single fragment has row 3 and would otherwise be
        // refused. The mode makes no difference in this case.
        if (f == 1) {
            value = 42;
        } else if (row < 3) {
            value = kKjaa[row][column];
        } else {
            return false;
        }
    } else {
        static constexpr uint32_t kFmask[3][3] = {{43, 47, 48}, {49, 53, 54}, {55, 59, 60}};
        static constexpr uint32_t kPlain[3][3] = {{62, 63, 64}, {65, 66, 67}, {68, 69, 70}};
        // Equal counts need 2, 4 or 8 fragments; a single-sampled source is refused here.
        if (row == 3) {
            return false;
        }
        // The fragment-mask table is the default: it is used when neither flag is set and also
        // when both are. A 4-sample, 4-fragment average resolve gives 65 with Plain alone and 49
        // otherwise.
        const bool plain = (flags & ResolveFlag::Plain) != 0 && (flags & ResolveFlag::Fmask) == 0;
        value = plain ? kPlain[row][column] : kFmask[row][column];
    }
    *index = static_cast<ComputePipelineIndex>(value);
    return true;
}

// Picks one method for the whole region list, in a fixed order: fixed function, depth or stencil
// to colour by draw, depth or stencil by draw, then compute. A method that does not qualify falls
// through to the next, so reordering the tests changes which one wins.
void BlitManager::CmdResolveImage(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                  const BlitImage& dst, ImageLayout dstLayout, ResolveMode mode, uint32_t regionCount,
                                  const ResolveRegion* regions, uint32_t flags) const {
    if (cmdBuffer->EngineType() == ComputeEngine) {
        ResolveImageByDispatch(cmdBuffer, src, srcLayout, dst, mode, regionCount, regions, flags);
        return;
    }
    // Null when there is no graphics side to record on, in which case the draw paths are skipped
    // and compute is the remaining choice.
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    const uint32_t srcMethods = src.ResolveMethods();
    const uint32_t dstMethods = dst.ResolveMethods();
    if (graphics != nullptr) {
        if ((srcMethods & ResolveMethod::FixedFunction) != 0 &&
            CanResolveFixedFunction(src, dst, mode, regionCount, regions)) {
            ResolveImageByFixedFunction(cmdBuffer, graphics, src, dst, regionCount, regions);
            return;
        }
        // The method has to be allowed by both images, unlike the tests around it, which ask one
        // image alone.
        if ((srcMethods & dstMethods & ResolveMethod::DepthStencilCopyByDraw) != 0 &&
            CanResolveDepthStencilByDraw(src, dst, regionCount, regions)) {
            ResolveDepthStencilToColorByDraw(cmdBuffer, graphics, src, dst, regionCount, regions);
            FixUpAfterDepthStencilResolve(cmdBuffer, src, dst, regionCount, regions);
            return;
        }
        // This draw path serves the average mode alone. Minimum and maximum depth resolves go on
        // to compute, if the source allows it.
        if ((dstMethods & ResolveMethod::DepthStencilByDraw) != 0 && mode == ResolveAverage) {
            ResolveDepthStencilByDraw(cmdBuffer, graphics, src, dst, dstLayout, regionCount, regions);
            return;
        }
    }
    if (cmdBuffer->IsComputeCapable() && (srcMethods & ResolveMethod::Compute) != 0) {
        ResolveImageByDispatch(cmdBuffer, src, srcLayout, dst, mode, regionCount, regions, flags);
        return;
    }
    // No way this command buffer can resolve these images.
    cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
}

// Adds the shader-read usage that the chosen kind of pipeline needs to the source's layout, by one
// barrier over the regions. It must be recorded ahead of the dispatches that read the source.
void BlitManager::PrepareResolveSource(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                       uint32_t regionCount, const ResolveRegion* regions, uint32_t flags) const {
    // The usage bits are the low 24 bits of the layout word; the bits above them are masked off
    // for the tests.
    const uint32_t usage = srcLayout & 0xFFFFFFu;
    const bool fmask = (flags & ResolveFlag::Fmask) != 0;
    // Returns unless a flag asks for a usage bit that the layout lacks. With Fmask alone and usage
    // 0x8, bit 4 is missing and the barrier goes ahead; with usage 0x10 nothing is needed. Without
    // either flag there is no barrier.
    if (!(fmask && (usage & (1u << 4)) == 0) && !((flags & ResolveFlag::Plain) != 0 && (usage & (1u << 3)) == 0)) {
        return;
    }
    const uint32_t added = fmask ? 1u << 4 : 1u << 3;
    ::Platform::StackBuffer<::Platform::BarrierTransition, 32> transitions(
        device_->GetPlatformDevice()->GetAllocCallbacks(), regionCount);
    // Checked before the loop writes through the pointer. The failure is kept in the command
    // buffer's status, since this function returns nothing.
    if (transitions.Data() == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
        return;
    }
    for (uint32_t i = 0; i < regionCount; ++i) {
        const ResolveRegion& r = regions[i];
        ::Platform::BarrierTransition& t = transitions.Data()[i];
        t = {};
        t.srcCacheMask = CacheResolveSource;
        t.dstCacheMask = CacheShader;
        t.image = static_cast<const ::Platform::Image*>(src.DescriptorImage());
        // The source range is mip 0 and one level, matching the source views of the dispatch,
        // along with the region's own slices.
        t.range = {r.srcAspect, 0, 1, r.srcSlice, r.numSlices};
        t.oldLayout = srcLayout;
        // The bit is added to the full layout word, so existing usages and the bits above the low
        // 24 are preserved.
        t.newLayout = srcLayout | added;
    }
    const uint32_t pipePoint = 7;
    ::Platform::BarrierInfo barrier = {};
    barrier.waitPoint = 1;
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &pipePoint;
    barrier.transitionCount = regionCount;
    barrier.transitions = transitions.Data();
    cmdBuffer->CmdBarrier(barrier);
}

// Resolves each region with one dispatch that covers its slices as well. Pipeline selection comes
// first because it can fail, and at that point neither a barrier nor a state save has been
// recorded.
void BlitManager::ResolveImageByDispatch(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                         const BlitImage& dst, ResolveMode mode, uint32_t regionCount,
                                         const ResolveRegion* regions, uint32_t flags) const {
    ComputePipelineIndex index;
    if (!ResolvePipeline(src.Info(), mode, flags, &index)) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, index);
    if (pipeline == nullptr) {
        return;
    }
    PrepareResolveSource(cmdBuffer, src, srcLayout, regionCount, regions, flags);
    uint32_t group[3];
    // Saves the compute state that is restored after the loop and returns the group size per axis.
    // Nothing between the two may return early.
    BeginDispatches(cmdBuffer, pipeline, group);
    const uint32_t gx = group[0];
    const uint32_t gy = group[1];
    const uint32_t gz = group[2];
    const bool fmask = (flags & ResolveFlag::Fmask) != 0;
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t i = 0; i < regionCount; ++i) {
        const ResolveRegion& r = regions[i];
        const SwizzledFormat srcFormat = WithOverride(src.SubresourceFormat({r.srcAspect, 0, r.srcSlice}), r);
        SwizzledFormat dstFormat = WithOverride(dst.SubresourceFormat({r.dstAspect, r.dstMipLevel, r.dstSlice}), r);
        // Read after the override is applied, so a region that reinterprets its format also
        // changes the integer flag below.
        const uint32_t srcNumeric = NumericOf(srcFormat.format);
        // Sample count, sRGB destination and integer source, in entries 1 to 3; entry 0 is left
        // for the descriptor table.
        const uint32_t entries[3] = {src.Info().samples,
                                     NumericOf(dstFormat.format) == ::Platform::NumericSrgb ? 1u : 0u,
                                     r.srcAspect == AspectStencil || srcNumeric == ::Platform::NumericUint ||
                                             srcNumeric == ::Platform::NumericSint
                                         ? 1u
                                         : 0u};
        cmdBuffer->CmdSetUserData(BindPointCompute, 1, 3, entries);
        // Has to follow the entries above, which record whether the destination was sRGB. The view
        // is written without sRGB, so the shader depends on that flag to know about the encoding.
        StripSrgb(&dstFormat);
        // Holds destination, source and, with Fmask, the mask view, then six constants. The
        // constants move from slot 2 to slot 3 when the mask is present, so the copy further down
        // must use the same condition.
        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData((fmask ? 3 : 2) * slot + 6, slot, BindPointCompute, 0);
        WriteImageView(data, dst, ViewTypeOf(dst), dstFormat, {r.dstAspect, r.dstMipLevel, r.dstSlice}, 1, r.numSlices,
                       ImageViewFlag::Written);
        // The view covers the region's slices and starts at its first one, so the shader counts
        // slices from zero, while x and y still need the offsets in the constants.
        WriteImageView(data + slot, src, ViewTypeOf(src), srcFormat, {r.srcAspect, 0, r.srcSlice}, 1, r.numSlices, 0);
        if (fmask) {
            const FmaskViewInfo view = {src.DescriptorImage(), r.srcSlice, r.numSlices, 0};
            const ::Platform::Device* device = device_->GetPlatformDevice();
            device->createFmaskViewSrds(device, 1, &view, data + 2 * slot);
        }
        const uint32_t constants[6] = {r.srcOffset.x,   r.srcOffset.y, r.extent.width,
                                       r.extent.height, r.dstOffset.x, r.dstOffset.y};
        std::memcpy(data + (fmask ? 3 : 2) * slot, constants, sizeof constants);
        cmdBuffer->CmdDispatch(GroupsFor(r.extent.width, gx), GroupsFor(r.extent.height, gy),
                               GroupsFor(r.numSlices, gz));
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
    // Runs after the dispatches of the whole list have been recorded and the caller's state is
    // back. The ranges name the single mip and the slices that each region wrote.
    if (dst.NeedsMetadataFixUp()) {
        for (uint32_t i = 0; i < regionCount; ++i) {
            const ResolveRegion& r = regions[i];
            FixUpDestinationMetadata(cmdBuffer, dst, {r.dstAspect, r.dstMipLevel, 1, r.dstSlice, r.numSlices});
        }
    }
}

// Draws one rectangle per slice with source and destination bound together as colour targets, and
// the colour block resolves the first into the second.
void BlitManager::ResolveImageByFixedFunction(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                              const BlitImage& src, const BlitImage& dst, uint32_t regionCount,
                                              const ResolveRegion* regions) const {
    graphics->CmdSaveGraphicsState();
    // Looked up after the graphics state is saved, so the failure path has to restore it before
    // leaving.
    const InternalPipeline* pipeline = DrawPipeline(cmdBuffer, ResolveFixedFuncPipeline);
    if (pipeline == nullptr) {
        graphics->CmdRestoreGraphicsState();
        return;
    }
    cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
    // The sample and fragment counts are those of the source, the multisampled one of the two
    // targets.
    graphics->CmdBindMsaaState(MsaaState(src.Info().samples, src.Info().fragments));
    graphics->CmdBindColorBlendState(blendState_);
    graphics->CmdBindDepthStencilState(DepthStencilState(1));
    BindDrawState(cmdBuffer, graphics, DrawTriangleRaster);
    for (uint32_t k = 0; k < regionCount; ++k) {
        const ResolveRegion& r = regions[k];
        // Rectangle 0 places the source and rectangle 1 the destination, in the same order as the
        // colour targets. They share an extent, since a resolve does not scale.
        const DrawRect rects[2] = {
            {static_cast<int32_t>(r.srcOffset.x), static_cast<int32_t>(r.srcOffset.y), r.extent.width, r.extent.height},
            {static_cast<int32_t>(r.dstOffset.x), static_cast<int32_t>(r.dstOffset.y), r.extent.width,
             r.extent.height}};
        SetViewports(graphics, 2, rects);
        SetScissors(graphics, 2, rects);
        // The views below cover one slice each, so a region of 6 slices takes 6 draws.
        for (uint32_t i = 0; i < r.numSlices; ++i) {
            const ColorTargetViewCreateInfo srcView = {
                WithOverride(src.Info().format, r), src.DescriptorImage(), 0, r.srcAspect, 0, r.srcSlice + i, 1};
            const ColorTargetViewCreateInfo dstView = {WithOverride(dst.Info().format, r),
                                                       dst.DescriptorImage(),
                                                       0,
                                                       r.dstAspect,
                                                       r.dstMipLevel,
                                                       r.dstSlice + i,
                                                       1};
            // Declared before the views are placed and inside the loop, so its scope is exactly
            // one slice, also when the slice is skipped.
            LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
            const void* first = PlaceColorView(cmdBuffer, graphics, srcView, 0);
            // The second view is attempted only after the first succeeds, which lets one null test
            // cover both. A failure skips this slice and the loop carries on.
            const void* second = first != nullptr ? PlaceColorView(cmdBuffer, graphics, dstView, 0) : nullptr;
            if (second == nullptr) {
                continue;
            }
            BindTwoColorTargets(graphics, first, second);
            DrawRectangle(graphics);
            // Done before the iteration ends, because the bound views belong to this slice alone.
            UnbindTargets(graphics);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

// Binds the source as the depth target and the destination as the colour target, so the values
// pass from one to the other without a shader view of the source.
void BlitManager::ResolveDepthStencilToColorByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                                   const BlitImage& src, const BlitImage& dst, uint32_t regionCount,
                                                   const ResolveRegion* regions) const {
    graphics->CmdSaveGraphicsState();
    graphics->CmdBindMsaaState(MsaaState(1, 1));
    graphics->CmdBindColorBlendState(blendState_);
    graphics->CmdBindDepthStencilState(DepthStencilState(1));
    BindDrawState(cmdBuffer, graphics, DrawTriangleRaster);
    for (uint32_t k = 0; k < regionCount; ++k) {
        const ResolveRegion& r = regions[k];
        const bool depth = r.dstAspect == AspectDepth;
        // Both targets are rasterised at the same pixel positions, so the source offset also
        // decides where the colour is written. The regions must therefore have equal source and
        // destination offsets.
        SetViewportAndScissor(graphics, {static_cast<int32_t>(r.srcOffset.x), static_cast<int32_t>(r.srcOffset.y),
                                         r.extent.width, r.extent.height});
        for (uint32_t i = 0; i < r.numSlices; ++i) {
            const InternalPipeline* pipeline =
                DrawPipeline(cmdBuffer, depth ? ResolveDepthCopyPipeline : ResolveStencilCopyPipeline);
            if (pipeline == nullptr) {
                continue;
            }
            cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
            const DepthStencilViewCreateInfo srcView = {3, src.DescriptorImage(), 0, r.srcSlice + i, 1};
            const DepthStencilViewInternalInfo internal = {depth ? 16u : 32u, 0};
            SwizzledFormat format = dst.SubresourceFormat({r.dstAspect, r.dstMipLevel, r.dstSlice + i});
            // Depth is written through the first channel and stencil through the second, so this
            // swizzle replaces the one of the destination's format. The format number itself
            // stays.
            const uint8_t swizzle[4] = {uint8_t(depth ? 2 : 0), uint8_t(depth ? 0 : 2), 0, 1};
            std::memcpy(format.swizzle, swizzle, sizeof swizzle);
            const ColorTargetViewCreateInfo dstView = {format,        dst.DescriptorImage(), 0, r.dstAspect,
                                                       r.dstMipLevel, r.dstSlice + i,        1};
            LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
            // The depth view is placed first and the colour view depends on it, so a null colour
            // view stands for a failure of either.
            const void* depthTarget = PlaceDepthStencilView(cmdBuffer, graphics, srcView, internal);
            const void* colorTarget =
                depthTarget != nullptr ? PlaceColorView(cmdBuffer, graphics, dstView, 0) : nullptr;
            if (colorTarget == nullptr) {
                continue;
            }
            ::Platform::BindTargetParams targets = {};
            targets.colorTargetCount = 1;
            targets.colorTargets[0] = {static_cast<const ::Platform::ColorTargetView*>(colorTarget), ColorTargetLayout};
            // The source is bound with the depth and stencil layouts together, whichever of the
            // two aspects the region resolves.
            targets.depthTarget = {static_cast<const ::Platform::DepthStencilView*>(depthTarget),
                                   DepthStencilTargetLayout, DepthStencilTargetLayout};
            graphics->CmdBindTargets(targets);
            DrawRectangle(graphics);
            UnbindTargets(graphics);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

// The reverse arrangement of the draw above: the source is read through an image view, and the
// result is written to the destination bound as a depth view.
void BlitManager::ResolveDepthStencilByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                            const BlitImage& src, const BlitImage& dst, ImageLayout dstLayout,
                                            uint32_t regionCount, const ResolveRegion* regions) const {
    constexpr uint32_t FormatDepth32Float = 74;
    constexpr uint32_t FormatDepth32FloatStencil8 = 85;
    constexpr uint32_t FormatDepth16Unorm = 50;
    constexpr uint32_t FormatStencil8Uint = 18;
    graphics->CmdSaveGraphicsState();
    BindDrawState(cmdBuffer, graphics, DrawStencilMasks | DrawTriangleRaster | DrawUserData);
    const uint32_t srcFormat = src.Info().format.format;
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t k = 0; k < regionCount; ++k) {
        const ResolveRegion& r = regions[k];
        const bool depth = r.dstAspect == AspectDepth;
        // The pipeline depends on the region's aspect, so one list may mix depth and stencil. A
        // missing pipeline skips its region and leaves the others to be drawn.
        const InternalPipeline* pipeline =
            DrawPipeline(cmdBuffer, depth ? ResolveDepthPipeline : ResolveStencilPipeline);
        if (pipeline == nullptr) {
            continue;
        }
        cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
        graphics->CmdBindDepthStencilState(DepthStencilState(depth ? 7 : 8));
        // A stencil region reads 8-bit integers whatever the source format is. A depth region
        // reads 32-bit floats if the source has that depth layout, with or without stencil, and
        // 16-bit values otherwise.
        const uint32_t viewFormat =
            !depth ? FormatStencil8Uint
            : srcFormat == FormatDepth32FloatStencil8 || Formats::HaveSameLayout(srcFormat, FormatDepth32Float)
                ? FormatDepth32Float
                : FormatDepth16Unorm;
        SetViewportAndScissor(graphics, {static_cast<int32_t>(r.dstOffset.x), static_cast<int32_t>(r.dstOffset.y),
                                         r.extent.width, r.extent.height});
        // Distance from a destination pixel to its source texel, needed because the viewport sits
        // at the destination offset. The subtraction may wrap: source 0 and destination 16 give
        // 0xFFFFFFF0, and adding that to pixel 20 wraps back to texel 4.
        const uint32_t offsets[2] = {r.srcOffset.x - r.dstOffset.x, r.srcOffset.y - r.dstOffset.y};
        cmdBuffer->CmdSetUserData(BindPointGraphics, 2, 2, offsets);
        for (uint32_t i = 0; i < r.numSlices; ++i) {
            // Entry 1 takes the table, next to the offsets in entries 2 and 3. Each slice needs
            // its own table because earlier draws are recorded but not yet run.
            uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(slot, slot, BindPointGraphics, 1);
            WriteImageView(data, src, ViewTypeOf(src), {viewFormat, {2, 0, 0, 1}}, {r.srcAspect, 0, r.srcSlice + i}, 1,
                           1, 0);
            const DepthStencilViewCreateInfo view = {0, dst.DescriptorImage(), r.dstMipLevel, r.dstSlice + i, 1};
            // The caller's destination layout is passed on here, whereas the other two draw paths
            // bind their targets with fixed layouts.
            DrawIntoDepthView(cmdBuffer, graphics, view, {}, dstLayout);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

} // namespace GfxIp
