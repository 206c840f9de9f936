// Colour clears: whole ranges through the image's metadata where it allows
// a fast clear, the rest by draw into temporary colour-target views or by
// compute dispatch; image-view clears and clears of the bound targets.
#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/ClearColorValues.h"
#include "gfxip/GfxIpDevice.h"

#include <cstring>

namespace GfxIp {

using ::Platform::SwizzledFormat;

namespace {

constexpr uint32_t SlowClearFamily = 23;

// No boxes means the whole image. Otherwise only a single box that starts at the origin and has
// the full base extent counts; several boxes that together cover the image answer false, which
// merely rules out the fast clear.
bool CoversImage(const BlitImageInfo& info, uint32_t boxCount, const ClearBox* boxes) {
    if (boxCount == 0) {
        return true;
    }
    const ClearBox& b = boxes[0];
    return boxCount == 1 && b.offset.x == 0 && b.offset.y == 0 && b.offset.z == 0 &&
           b.extent.width == info.extent.width && b.extent.height == info.extent.height &&
           b.extent.depth == info.extent.depth;
}

// The raw bits of a packed colour in the format's element layout.
void RawClearBits(const SwizzledFormat& format, const uint32_t packed[4], uint32_t raw[4]) {
    // The swizzle is undone first because PackRawColor is given only the bare format and cannot
    // know the channel order.
    uint32_t ordered[4];
    Formats::ReverseSwizzleColor(format, packed, ordered);
    // All four words are later handed to a shader, so those that a narrow format does not fill
    // have to be zero.
    std::memset(raw, 0, 4 * sizeof(uint32_t));
    Formats::PackRawColor(format.format, ordered, raw);
}

} // namespace

// Splits each range in two: the leading mips that can be cleared through metadata, and the rest,
// which goes to a draw or a dispatch. For six mips from mip 0 of which the first four are fast,
// the fast part is mips 0 to 3 and the remainder starts at mip 4 with a count of 2.
void BlitManager::CmdClearColorImage(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout layout,
                                     const ClearColor& color, uint32_t rangeCount, const SubresRange* ranges,
                                     uint32_t boxCount, const ClearBox* boxes, uint32_t flags) const {
    const bool whole = CoversImage(image.Info(), boxCount, boxes);
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    const bool barriers = (flags & ClearFlag::Barriers) != 0;
    bool barrierIssued = false;
    // Runs before the first fast clear or dispatch of the call, and only if the caller asked for
    // barriers. Ranges cleared by draw do not trigger it, so a call that only draws records
    // neither this barrier nor its counterpart at the end.
    auto barrierOnce = [&] {
        if (barriers && !barrierIssued) {
            ColorTargetToShaderBarrier(cmdBuffer);
            barrierIssued = true;
        }
    };
    for (uint32_t i = 0; i < rangeCount; ++i) {
        const SubresRange& range = ranges[i];
        const SwizzledFormat format = image.SubresourceFormat({range.aspect, range.baseMipLevel, range.baseArraySlice});
        uint32_t packed[4];
        PackedClearColor(format, color, packed);
        SubresRange left = range;
        // The draw default stands unless a fast clear was allowed and left mips over. An image
        // that fails that check is thus dispatched only when the command buffer has no graphics
        // operations.
        ClearMethod method = ClearByDraw;
        if (whole && image.CanFastClearColor(cmdBuffer, layout, packed, range)) {
            uint32_t fastMips = 0;
            // Stops at the first mip that is not fast. Any fast mip behind it stays with the
            // remainder, so both parts are contiguous ranges.
            while (fastMips < range.mipLevelCount &&
                   image.SubresourceClearMethod({range.aspect, range.baseMipLevel + fastMips, 0}) == ClearFast) {
                ++fastMips;
            }
            left.baseMipLevel = range.baseMipLevel + fastMips;
            left.mipLevelCount = range.mipLevelCount - fastMips;
            if (left.mipLevelCount != 0) {
                // The first remaining mip decides the method for all the remaining ones.
                method = image.SubresourceClearMethod({range.aspect, left.baseMipLevel, 0});
            }
            if (fastMips != 0) {
                barrierOnce();
                SubresRange fast = range;
                fast.mipLevelCount = fastMips;
                FastClearColor(cmdBuffer, image, packed, fast);
            }
        }
        if (left.mipLevelCount == 0) {
            continue;
        }
        if (graphics == nullptr || method != ClearByDraw) {
            barrierOnce();
            const SwizzledFormat first =
                image.SubresourceFormat({ranges[0].aspect, ranges[0].baseMipLevel, ranges[0].baseArraySlice});
            ClearColorByDispatch(cmdBuffer, image, first, color, left, boxCount, boxes);
        } else {
            ClearColorByDraw(cmdBuffer, graphics, image, layout, color, left, boxCount, boxes);
        }
    }
    // Returns to colour-target use only if the opening barrier was recorded, so the two come in
    // pairs.
    if (barrierIssued) {
        ShaderToColorTargetBarrier(cmdBuffer);
    }
}

// Draws one scissored rectangle for each mip, slice and box, through a temporary colour view of a
// single slice. Where the format is replaceable, the view uses a raw format and the shader exports
// the element's bits; otherwise the colour is converted to what the shader exports for that
// format. Format and replaceability are read from the first subresource and used for the entire
// range.
void BlitManager::ClearColorByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& image,
                                   ImageLayout layout, const ClearColor& color, const SubresRange& range,
                                   uint32_t boxCount, const ClearBox* boxes) const {
    const BlitImageInfo& info = image.Info();
    const Subresource first = {range.aspect, range.baseMipLevel, range.baseArraySlice};
    const bool replaceable = image.IsFormatReplaceable(first, layout);
    const SwizzledFormat format = image.SubresourceFormat(first);
    const SwizzledFormat viewFormat = replaceable ? GetRawCopyFormat(format.format).format : format;
    // From here on every way out must restore the graphics state, including the return for a
    // missing pipeline.
    graphics->CmdSaveGraphicsState();
    const InternalPipeline* pipeline = ColorPipeline(cmdBuffer, SlowClearFamily, 0, viewFormat);
    if (pipeline == nullptr) {
        graphics->CmdRestoreGraphicsState();
        return;
    }
    cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
    graphics->OverrideColorExportFormat(viewFormat, 0);
    graphics->CmdBindColorBlendState(blendState_);
    graphics->CmdBindDepthStencilState(DepthStencilState(1));
    graphics->CmdBindMsaaState(MsaaState(info.samples, info.fragments));
    BindDrawState(cmdBuffer, graphics, DrawTriangleRaster | DrawUserData);
    uint32_t packed[4];
    // Packed with the image's own format even when the view is raw, because the bits that end up
    // in memory must be those of the real format.
    PackedClearColor(format, color, packed);
    uint32_t constants[4];
    if (replaceable) {
        // The raw element bits, exported through the raw format.
        RawClearBits(format, packed, constants);
    } else {
        // The conversion works in place, so it gets a copy of the packed colour.
        std::memcpy(constants, packed, sizeof constants);
        Formats::ConvertRawColor(format, NumericOf(viewFormat.format), Formats::RawColorReading::ShaderExport,
                                 constants);
    }
    // Entries 2 to 5 carry the colour, the same place CmdClearBoundColorTargets uses with this
    // pipeline family.
    cmdBuffer->CmdSetUserData(BindPointGraphics, 2, 4, constants);
    const bool is3d = info.imageType == ImageType3d;
    for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.mipLevelCount; ++mip) {
        const Extent3d extent = image.MipExtent(mip);
        // Both the viewport and the default scissor follow the mip's own size. Boxes are applied
        // as given and are not scaled from mip to mip.
        const DrawRect whole = {0, 0, extent.width, extent.height};
        SetViewports(graphics, 1, &whole);
        // Draws the one box it is given. With null it draws every box of the call, or the whole
        // mip if the call has none. The rectangle always fills the viewport and the scissor cuts
        // it down to the box.
        auto drawBoxes = [&](const ClearBox* only) {
            const uint32_t count = only != nullptr ? 1 : (boxCount == 0 ? 1 : boxCount);
            for (uint32_t b = 0; b < count; ++b) {
                const ClearBox* box = only != nullptr ? only : (boxCount == 0 ? nullptr : &boxes[b]);
                const DrawRect scissor =
                    box == nullptr ? whole
                                   : DrawRect{static_cast<int32_t>(box->offset.x), static_cast<int32_t>(box->offset.y),
                                              box->extent.width, box->extent.height};
                SetScissors(graphics, 1, &scissor);
                DrawRectangle(graphics);
            }
        };
        ColorTargetViewCreateInfo view = {viewFormat, image.DescriptorImage(), 0, range.aspect, mip, 0, 1};
        if (is3d) {
            // Depth slices one by one, box by box.
            view.flags = ColorTargetViewCreateInfo::ZRange;
            const uint32_t passes = boxCount == 0 ? 1 : boxCount;
            // Boxes are the outer loop because each has its own depth range: a box at z 2 with
            // depth 3 binds slices 2, 3 and 4. The box is then passed to drawBoxes, so that the
            // other boxes are not drawn into its slices.
            for (uint32_t b = 0; b < passes; ++b) {
                const ClearBox* box = boxCount == 0 ? nullptr : &boxes[b];
                const uint32_t z0 = box == nullptr ? 0 : box->offset.z;
                const uint32_t depth = box == nullptr ? extent.depth : box->extent.depth;
                bool bound = false;
                for (uint32_t z = z0; z < z0 + depth; ++z) {
                    view.baseSlice = z;
                    // Gives the view's temporary memory back at the end of each slice, so a deep
                    // image does not use up the allocator. The view pointer must not be kept
                    // beyond the iteration.
                    LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
                    const void* target = PlaceColorView(cmdBuffer, graphics, view, 0);
                    // A view that cannot be placed skips this slice only; the later ones are still
                    // tried.
                    if (target == nullptr) {
                        continue;
                    }
                    BindColorTarget(graphics, target, layout);
                    bound = true;
                    if (box == nullptr) {
                        drawBoxes(nullptr);
                    } else {
                        drawBoxes(box);
                    }
                }
                // If no view could be placed, nothing was bound and there is nothing to unbind.
                if (bound) {
                    UnbindTargets(graphics);
                }
            }
            continue;
        }
        for (uint32_t slice = range.baseArraySlice; slice < range.baseArraySlice + range.arraySize; ++slice) {
            view.baseSlice = slice;
            LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
            const void* target = PlaceColorView(cmdBuffer, graphics, view, 0);
            if (target == nullptr) {
                continue;
            }
            BindColorTarget(graphics, target, layout);
            drawBoxes(nullptr);
            // Unbinds while the guard still holds the view's memory.
            UnbindTargets(graphics);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

// Writes the colour's raw bits through a raw-format view, with one dispatch per mip and box. Each
// dispatch gets its own embedded block: the image descriptor in the first slot, then eleven
// constants, of which four are the colour and seven the region.
void BlitManager::ClearColorByDispatch(BlitCmdBuffer* cmdBuffer, const BlitImage& image, const SwizzledFormat& format,
                                       const ClearColor& color, const SubresRange& range, uint32_t boxCount,
                                       const ClearBox* boxes) const {
    using I = ComputePipelineIndex;
    const BlitImageInfo& info = image.Info();
    const I index = info.imageType == ImageType1d   ? I::ClearImage1d
                    : info.imageType == ImageType2d ? I::ClearImage2d
                                                    : I::ClearImage3d;
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, index);
    // Leaves before BeginDispatches, so the restore at the end is not owed.
    if (pipeline == nullptr) {
        return;
    }
    const SwizzledFormat viewFormat = GetRawCopyFormat(format.format).format;
    uint32_t packed[4];
    PackedClearColor(format, color, packed);
    uint32_t raw[4];
    RawClearBits(format, packed, raw);
    uint32_t group[3];
    BeginDispatches(cmdBuffer, pipeline, group);
    const uint32_t gx = group[0];
    const uint32_t gy = group[1];
    const uint32_t gz = group[2];
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.mipLevelCount; ++mip) {
        // Stands in when the caller gave no boxes, and is rebuilt for each mip because the extent
        // shrinks.
        const ClearBox mipBox = {{0, 0, 0}, image.MipExtent(mip)};
        const uint32_t count = boxCount == 0 ? 1 : boxCount;
        for (uint32_t b = 0; b < count; ++b) {
            const ClearBox& box = boxCount == 0 ? mipBox : boxes[b];
            // The descriptor needs slot dwords and the constants 11. Aligning the block to the
            // slot size places the descriptor at its start, where user-data entry 0 points.
            uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(slot + 11, slot, BindPointCompute, 0);
            WriteImageView(data, image, ViewTypeOf(image), viewFormat, {range.aspect, mip, range.baseArraySlice}, 1,
                           range.arraySize, ImageViewFlag::Written);
            const Offset3d& o = box.offset;
            const Extent3d& e = box.extent;
            uint32_t constants[11] = {raw[0], raw[1], raw[2], raw[3]};
            uint32_t groups[3];
            // The seven region constants are laid out per image type and must match the shader
            // chosen by index above: 1D and 2D have the extent in the third and fourth place, 3D
            // has it in the last three.
            if (info.imageType == ImageType1d) {
                const uint32_t c[7] = {o.x, 0, e.width, 0, 0, 0, 0};
                std::memcpy(constants + 4, c, sizeof c);
                groups[0] = GroupsFor(e.width, gx);
                groups[1] = groups[2] = 1;
            } else if (info.imageType == ImageType2d) {
                // Every sample of every slice is a layer of the dispatch.
                const uint32_t c[7] = {o.x, o.y, e.width, e.height, 0, 0, 0};
                std::memcpy(constants + 4, c, sizeof c);
                groups[0] = GroupsFor(e.width, gx);
                groups[1] = GroupsFor(e.height, gy);
                // Widened to 64 bits before multiplying so the product cannot wrap. Four samples
                // and six slices make 24 layers.
                groups[2] = GroupsFor(uint64_t{info.samples} * range.arraySize, gz);
            } else {
                const uint32_t c[7] = {o.x, o.y, o.z, 0, e.width, e.height, e.depth};
                std::memcpy(constants + 4, c, sizeof c);
                groups[0] = GroupsFor(e.width, gx);
                groups[1] = GroupsFor(e.height, gy);
                groups[2] = GroupsFor(e.depth, gz);
            }
            std::memcpy(data + slot, constants, sizeof constants);
            cmdBuffer->CmdDispatch(groups[0], groups[1], groups[2]);
        }
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

// Takes format and subresource range from the view's descriptor rather than from the image, so the
// clear follows the view's reading of the data. It goes by dispatch whatever the command buffer
// could draw, and so needs no graphics operations.
void BlitManager::CmdClearImageView(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout layout,
                                    const ClearColor& color, const void* descriptor, uint32_t rectCount,
                                    const ClearRect* rects) const {
    (void)layout;
    SwizzledFormat format = {};
    SubresRange range = {};
    if (!DecodeImageViewDescriptor(descriptor, &format, &range)) {
        // Without a view to clear through nothing can be recorded.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    // Without rectangles the whole view is cleared and no box array has to be allocated.
    if (rectCount == 0) {
        ClearColorByDispatch(cmdBuffer, image, format, color, range, 0, nullptr);
        return;
    }
    const ::Platform::AllocCallbacks& callbacks = device_->GetPlatformDevice()->GetAllocCallbacks();
    auto* boxes = static_cast<ClearBox*>(
        ::Platform::Allocate(callbacks, sizeof(ClearBox) * rectCount, 4, ::Platform::AllocObject));
    if (boxes == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
        return;
    }
    for (uint32_t i = 0; i < rectCount; ++i) {
        // The view's slices become the box's depth: a 32 by 32 rectangle at 16,8 on slices 2 to 4
        // gives offset 16,8,2 and extent 32,32,3. Only the 3D dispatch reads these z values; the
        // others take their slices from the range.
        boxes[i] = {{rects[i].x, rects[i].y, range.baseArraySlice}, {rects[i].width, rects[i].height, range.arraySize}};
    }
    // The boxes are copied into embedded data while recording, so the array can be released as
    // soon as this returns.
    ClearColorByDispatch(cmdBuffer, image, format, color, range, rectCount, boxes);
    ::Platform::Release(callbacks, boxes);
}

// Clears through the targets that are already bound, so it places no views and binds no targets.
// State shared by all targets is set once; pipeline, export format, sample state and colour are
// set per target, and each region is then one draw.
void BlitManager::CmdClearBoundColorTargets(BlitCmdBuffer* cmdBuffer, uint32_t targetCount,
                                            const BoundColorTarget* targets, uint32_t regionCount,
                                            const BoundClearRegion* regions) const {
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    if (graphics == nullptr) {
        // Only a graphics command buffer has targets bound.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    graphics->CmdSaveGraphicsState();
    graphics->CmdBindColorBlendState(blendState_);
    graphics->CmdBindDepthStencilState(DepthStencilState(1));
    // DrawUserData is not asked for here, unlike in ClearColorByDraw; entries 0 and 1 are set in
    // the loops below.
    BindDrawState(cmdBuffer, graphics, DrawTriangleRaster);
    for (uint32_t t = 0; t < targetCount; ++t) {
        const BoundColorTarget& target = targets[t];
        uint32_t colour[4];
        PackedClearColor(target.format, target.color, colour);
        // The bound view keeps its own format, so the colour is always converted for export and
        // the raw path is not used.
        Formats::ConvertRawColor(target.format, NumericOf(target.format.format), Formats::RawColorReading::ShaderExport,
                                 colour);
        const InternalPipeline* pipeline = ColorPipeline(cmdBuffer, SlowClearFamily, target.slot, target.format);
        if (pipeline == nullptr) {
            // Skips this target only. Leaving the function here would miss the restore at the end.
            continue;
        }
        cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
        graphics->OverrideColorExportFormat(target.format, target.slot);
        graphics->CmdBindMsaaState(MsaaState(target.samples, target.fragments));
        // User data is passed as 32-bit words, so the float goes in as its bit pattern.
        const uint32_t one = FloatBits(1.0f);
        cmdBuffer->CmdSetUserData(BindPointGraphics, 0, 1, &one);
        cmdBuffer->CmdSetUserData(BindPointGraphics, 2, 4, colour);
        for (uint32_t r = 0; r < regionCount; ++r) {
            const BoundClearRegion& region = regions[r];
            // The first slice reaches the shader as user data, while the slice count goes to the
            // draw: first slice 2 with a count of 3 covers slices 2 to 4.
            cmdBuffer->CmdSetUserData(BindPointGraphics, 1, 1, &region.firstSlice);
            SetViewportAndScissor(graphics, {static_cast<int32_t>(region.x), static_cast<int32_t>(region.y),
                                             region.width, region.height});
            DrawRectangle(graphics, region.sliceCount);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

} // namespace GfxIp
