// Image copies by draw: colour copies into a temporary colour-target view
// per slice, and multisampled depth and stencil copies into a temporary
// depth-stencil view per slice, a depth and a stencil region of the same
// subresources drawn together.
#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/GfxIpDevice.h"
#include "core/StackBuffer.h"

namespace GfxIp {

using ::Platform::SwizzledFormat;

namespace {

constexpr uint32_t ColorCopyFamily = 15;
constexpr uint32_t AspectDepth = 1;
constexpr uint32_t FormatDepth32Float = 74;
constexpr uint32_t FormatDepth32FloatStencil8 = 85;
constexpr uint32_t FormatDepth16Unorm = 50;
constexpr uint32_t FormatStencil8Uint = 18;

// The two regions must name different aspects on both sides but agree in mips, first slices,
// extent and slice count. The caller depends on this: it takes the mip and slice of the second
// region's view from the first region.
bool SameCopyExtent(const ImageCopyRegion& a, const ImageCopyRegion& b) {
    return a.srcSubres.aspect != b.srcSubres.aspect && a.dstSubres.aspect != b.dstSubres.aspect &&
           a.srcSubres.mipLevel == b.srcSubres.mipLevel && a.dstSubres.mipLevel == b.dstSubres.mipLevel &&
           a.srcSubres.arraySlice == b.srcSubres.arraySlice && a.dstSubres.arraySlice == b.dstSubres.arraySlice &&
           a.extent.width == b.extent.width && a.extent.height == b.extent.height && a.extent.depth == b.extent.depth &&
           a.numSlices == b.numSlices;
}

} // namespace

// Sets the state shared by all regions once, then binds a pipeline, a source view and a viewport
// per region and draws once per destination slice. Everything between the save and the restore
// changes the client's graphics state, so an early return added in between must restore it first.
void BlitManager::CopyImageByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& src,
                                  ImageLayout srcLayout, const BlitImage& dst, ImageLayout dstLayout,
                                  uint32_t regionCount, const ImageCopyRegion* regions, uint32_t flags) const {
    const BlitImageInfo& s = src.Info();
    const BlitImageInfo& d = dst.Info();
    graphics->CmdSaveGraphicsState();
    graphics->CmdBindColorBlendState(blendState_);
    graphics->CmdBindDepthStencilState(DepthStencilState(1));
    // The sample state comes from the destination, since that is the image being rendered to.
    graphics->CmdBindMsaaState(MsaaState(d.samples, d.fragments));
    BindDrawState(cmdBuffer, graphics, DrawStencilMasks | DrawUserData);
    const bool srcIs3d = ViewTypeOf(src) == 2;
    const bool dstIs3d = ViewTypeOf(dst) == 2;
    const uint32_t slot = descriptorSlotDwords_;
    const InternalPipeline* bound = nullptr;
    uint32_t flushMask = 0;
    for (uint32_t k = 0; k < regionCount; ++k) {
        const ImageCopyRegion& r = regions[k];
        const CopyFormats formats = SelectCopyFormats(src, srcLayout, dst, dstLayout, r, flags);
        // The pipeline is chosen by the format the destination is viewed in, not by the image's
        // own format. A region with no pipeline is skipped while the others are still drawn.
        const InternalPipeline* pipeline = ColorPipeline(cmdBuffer, ColorCopyFamily, 0, formats.dst);
        if (pipeline == nullptr) {
            continue;
        }
        // Consecutive regions that use the same pipeline share one binding.
        if (pipeline != bound) {
            cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
            graphics->OverrideColorExportFormat(formats.dst, 0);
            bound = pipeline;
        }
        // The source view covers the whole source; the shader picks the
        // texel from the offsets below.
        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(slot, slot, BindPointGraphics, 1);
        WriteImageView(data, src, ViewTypeOf(src), formats.src, {r.srcSubres.aspect, 0, 0}, s.mipLevels,
                       srcIs3d ? s.extent.depth : s.arraySize, 0);
        // The masks of all drawn regions are gathered and handed to a single flush after the loop,
        // instead of flushing between regions.
        flushMask |= GetTargetFlushMask(cmdBuffer, pipeline, dst, BitsPerElement(formats.dst.format));
        const uint32_t srcX = r.srcOffset.x * formats.texelScale;
        const uint32_t dstX = r.dstOffset.x * formats.texelScale;
        const uint32_t width = r.extent.width * formats.texelScale;
        SetViewportAndScissor(
            graphics, {static_cast<int32_t>(dstX), static_cast<int32_t>(r.dstOffset.y), width, r.extent.height});
        // A region gives its slice count either as depth or as numSlices, and the larger one
        // counts. A depth of 8 with one slice gives eight draws, and a depth of 1 with four slices
        // gives four.
        const uint32_t slices = r.extent.depth > r.numSlices ? r.extent.depth : r.numSlices;
        for (uint32_t i = 0; i < slices; ++i) {
            // The first two entries are the distance from destination to source and may wrap below
            // zero. Copying from x 10 to x 30 stores 0xFFFFFFEC, and adding that to 30 in 32-bit
            // arithmetic gives 10 again. The third entry moves on with the slice being drawn.
            const uint32_t entries[4] = {srcX - dstX, r.srcOffset.y - r.dstOffset.y,
                                         (srcIs3d ? r.srcOffset.z : r.srcSubres.arraySlice) + i, r.srcSubres.mipLevel};
            cmdBuffer->CmdSetUserData(BindPointGraphics, 2, 4, entries);
            ColorTargetViewCreateInfo view = {formats.dst,          dst.DescriptorImage(),      0, r.dstSubres.aspect,
                                              r.dstSubres.mipLevel, r.dstSubres.arraySlice + i, 1};
            // In a 3D destination the slices are z positions, so the base comes from the offset
            // and not from the array slice. With a z offset of 4, the third draw targets slice 6.
            if (dstIs3d) {
                view.flags = ColorTargetViewCreateInfo::ZRange;
                view.baseSlice = r.dstOffset.z + i;
            }
            DrawIntoColorView(cmdBuffer, graphics, view, 0, dstLayout);
        }
    }
    FlushAfterDraw(cmdBuffer, flushMask);
    graphics->CmdRestoreGraphicsState();
}

// Draws each region, or a matching depth and stencil pair, slice by slice into a depth-stencil
// view. CmdCopyImage sends it multisampled sources only, and the pipeline set covers 2, 4 and 8
// samples.
void BlitManager::CopyDepthStencilByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                         const BlitImage& src, const BlitImage& dst, ImageLayout dstLayout,
                                         uint32_t regionCount, const ImageCopyRegion* regions) const {
    const uint32_t samples = src.Info().samples;
    // Column 3 stands for an unsupported count. It is turned away before the graphics state is
    // saved, so that return has nothing to restore, and the pipeline index below stays within 0 to
    // 8.
    const uint32_t column = samples == 2 ? 0 : samples == 4 ? 1 : samples == 8 ? 2 : 3;
    if (column == 3) {
        // No pipeline draws other sample counts; the copy cannot be done.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    graphics->CmdSaveGraphicsState();
    BindDrawState(cmdBuffer, graphics, DrawStencilMasks | DrawTriangleRaster | DrawUserData);
    ::Platform::StackBuffer<bool, 16> consumed(device_->GetPlatformDevice()->GetAllocCallbacks(), regionCount);
    // The state has already been saved here, so this failure path has to restore it before
    // returning.
    if (consumed.Data() == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
        graphics->CmdRestoreGraphicsState();
        return;
    }
    const uint32_t srcFormat = src.Info().format.format;
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t k = 0; k < regionCount; ++k) {
        if (consumed[k]) {
            continue;
        }
        const ImageCopyRegion& r = regions[k];
        const ImageCopyRegion* partner = nullptr;
        // Only later regions are searched, because earlier ones have already had their turn, and
        // the first match wins. The partner is marked at once so that the outer loop passes over
        // it. If the pipeline then turns out to be missing, both regions are skipped together.
        for (uint32_t j = k + 1; j < regionCount && partner == nullptr; ++j) {
            if (!consumed[j] && SameCopyExtent(r, regions[j])) {
                partner = &regions[j];
                consumed[j] = true;
            }
        }
        const bool depth = r.dstSubres.aspect == AspectDepth;
        // Each sample count has three pipelines in a row: depth, both aspects, stencil. With 4
        // samples the column is 1, so a pair uses index 4 and a lone stencil region index 5. The
        // depth-stencil state bound below is chosen by the same three cases.
        const uint32_t index = 3 * column + (partner != nullptr ? 1 : depth ? 0 : 2);
        const InternalPipeline* pipeline = DrawPipeline(cmdBuffer, index);
        if (pipeline == nullptr) {
            continue;
        }
        cmdBuffer->CmdBindPipeline(BindPointGraphics, pipeline);
        graphics->CmdBindDepthStencilState(DepthStencilState(partner != nullptr ? 9 : depth ? 7 : 8));
        uint32_t viewFormat;
        if (partner != nullptr) {
            viewFormat = srcFormat == FormatDepth32FloatStencil8 ? FormatDepth32Float : FormatDepth16Unorm;
        } else if (r.srcSubres.aspect == AspectDepth) {
            viewFormat = srcFormat == FormatDepth32Float || srcFormat == FormatDepth32FloatStencil8
                             ? FormatDepth32Float
                             : FormatDepth16Unorm;
        } else {
            viewFormat = FormatStencil8Uint;
        }
        SetViewportAndScissor(graphics, {static_cast<int32_t>(r.dstOffset.x), static_cast<int32_t>(r.dstOffset.y),
                                         r.extent.width, r.extent.height});
        // These differences may wrap as in CopyImageByDraw. They do not depend on the slice, so
        // they are set once per region.
        const uint32_t offsets[2] = {r.srcOffset.x - r.dstOffset.x, r.srcOffset.y - r.dstOffset.y};
        cmdBuffer->CmdSetUserData(BindPointGraphics, 2, 2, offsets);
        for (uint32_t i = 0; i < r.numSlices; ++i) {
            // Each source view covers a single slice, so every slice needs a table of its own,
            // with a second slot when a partner is drawn along. The source and destination slices
            // advance together.
            uint32_t* data =
                cmdBuffer->AllocateEmbeddedUserData((partner != nullptr ? 2 : 1) * slot, slot, BindPointGraphics, 1);
            const Subresource srcSub = {r.srcSubres.aspect, r.srcSubres.mipLevel, r.srcSubres.arraySlice + i};
            WriteImageView(data, src, ViewTypeOf(src), {viewFormat, {2, 0, 0, 1}}, srcSub, 1, 1, 0);
            if (partner != nullptr) {
                const Subresource other = {partner->srcSubres.aspect, r.srcSubres.mipLevel, r.srcSubres.arraySlice + i};
                WriteImageView(data + slot, src, ViewTypeOf(src), {FormatDepth16Unorm, {2, 0, 0, 1}}, other, 1, 1, 0);
            }
            const DepthStencilViewCreateInfo view = {0, dst.DescriptorImage(), r.dstSubres.mipLevel,
                                                     r.dstSubres.arraySlice + i, 1};
            DrawIntoDepthView(cmdBuffer, graphics, view, {}, dstLayout);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

} // namespace GfxIp
