// Image-to-image copies by compute dispatch, and the choice of the formats
// both sides are viewed in: raw reinterpretation by element size where the
// layouts allow it, the other side's format where only one side may change.
#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/SplitRegions.h"

#include <cstring>

namespace GfxIp {

using ::Platform::SwizzledFormat;

namespace {

// These bits are tested against the word FeatureWord returns for an image's format and tiling.
// That word is 0 for a format outside the support table, so such a format fails each of these
// tests.
constexpr uint32_t FeatureView = 1u << 0;
constexpr uint32_t FeatureCopySource = 1u << 16;
constexpr uint32_t FeatureCopyDestination = 1u << 17;

} // namespace

// Starts from the two subresource formats with a texelScale of 1 and narrows down how each side
// may be viewed. Only the raw path changes the scale, and it widens texels along x alone, so a
// caller has to multiply both x offsets and the width by texelScale and leave y and z as they are.
CopyFormats BlitManager::SelectCopyFormats(const BlitImage& src, ImageLayout srcLayout, const BlitImage& dst,
                                           ImageLayout dstLayout, const ImageCopyRegion& region, uint32_t flags) const {
    CopyFormats out = {src.SubresourceFormat(region.srcSubres), dst.SubresourceFormat(region.dstSubres), 1};
    const uint32_t srcTiling = src.Info().tiling;
    const uint32_t dstTiling = dst.Info().tiling;
    const bool sameLayout = Formats::HaveSameLayout(out.src.format, out.dst.format);
    // Both sides get one format derived from the source side alone, so out.src must still hold the
    // source's own format when this runs.
    auto raw = [&out] {
        const RawCopyFormat r = GetRawCopyFormat(out.src.format);
        out.src = r.format;
        out.dst = r.format;
        out.texelScale = r.multiplier;
    };
    // A converting copy keeps each side's own format, so that reading through one view and writing
    // through the other does the conversion. With equal formats there is nothing to convert, and
    // raw views serve if both layouts allow them. If either feature bit is missing, the request
    // falls through to the plain copy rules below.
    if ((flags & CopyFlag::FormatConversion) != 0 && (FeatureWord(out.src.format, srcTiling) & FeatureCopySource) &&
        (FeatureWord(out.dst.format, dstTiling) & FeatureCopyDestination)) {
        if (out.src.format == out.dst.format && src.IsFormatReplaceable(region.srcSubres, srcLayout) &&
            dst.IsFormatReplaceable(region.dstSubres, dstLayout)) {
            raw();
        }
        return out;
    }
    // From here on the copy is not a conversion, so the views should not apply an sRGB curve to
    // the data. sameLayout was worked out from the formats as they were before this step.
    StripSrgb(&out.src);
    StripSrgb(&out.dst);
    const bool srcReplaceable = src.IsFormatReplaceable(region.srcSubres, srcLayout);
    const bool dstReplaceable = dst.IsFormatReplaceable(region.dstSubres, dstLayout);
    const bool keepNumeric = (flags & CopyFlag::KeepNumericFormat) != 0;
    // One side takes the other's format, or its own converted to the other's
    // numeric format when that is viewable.
    auto adopt = [&](SwizzledFormat* side, uint32_t tiling, const SwizzledFormat& other) {
        // Converting changes only the format and leaves the side's swizzle alone, while the
        // fallback below replaces format and swizzle together. The fallback also serves when the
        // conversion yields 0 or a format that cannot be viewed with this tiling.
        if (keepNumeric) {
            const uint32_t converted = Formats::ConvertNumericFormat(side->format, other.format);
            if (converted != 0 && (FeatureWord(converted, tiling) & FeatureView) != 0) {
                side->format = converted;
                return;
            }
        }
        *side = other;
    };
    // The side whose layout pins its format sets the terms and the other one adapts. If neither
    // side is replaceable, no branch is taken and both keep their stripped formats with a scale of
    // 1.
    if (srcReplaceable && !dstReplaceable) {
        adopt(&out.src, srcTiling, out.dst);
    } else if (dstReplaceable && !srcReplaceable) {
        adopt(&out.dst, dstTiling, out.src);
    } else if (srcReplaceable && dstReplaceable) {
        if (!keepNumeric || sameLayout) {
            raw();
            return out;
        }
        // Looks for one numeric type that both sides can be viewed in, trying uint, then unorm,
        // then float. Both twins must exist and be viewable before either side is changed, so a
        // failed attempt leaves the formats intact for the next one and for the raw fallback.
        for (uint32_t (*twin)(uint32_t) : {&Formats::ToUint, &Formats::ToUnorm, &Formats::ToFloat}) {
            const uint32_t s = twin(out.src.format);
            const uint32_t d = twin(out.dst.format);
            if (s != 0 && d != 0 && (FeatureWord(s, srcTiling) & FeatureView) != 0 &&
                (FeatureWord(d, dstTiling) & FeatureView) != 0) {
                out.src.format = s;
                out.dst.format = d;
                return out;
            }
        }
        raw();
    }
    return out;
}

// Routes the whole copy, all regions alike, to one of three paths. Colour copies between images
// that are not 1D, with a single-sampled destination and no block-compressed or YUV format, go by
// draw. Depth copies go by draw if the source is multisampled. The rest, and everything on a
// command buffer without a graphics side, goes by dispatch.
void BlitManager::CmdCopyImage(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                               const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                               const ImageCopyRegion* regions, uint32_t flags) const {
    const BlitImageInfo& s = src.Info();
    const BlitImageInfo& d = dst.Info();
    const uint32_t srcNumeric = NumericOf(s.format.format);
    const uint32_t dstNumeric = NumericOf(d.format.format);
    const bool depth = ((s.usage | d.usage) & ImageUsage::DepthStencilTarget) != 0 ||
                       srcNumeric == ::Platform::NumericDepthStencil || dstNumeric == ::Platform::NumericDepthStencil;
    const bool blocky = IsBlockCompressed(s.format.format) || IsBlockCompressed(d.format.format);
    const bool yuv = srcNumeric == ::Platform::NumericYuv || dstNumeric == ::Platform::NumericYuv;
    const ::Platform::GpuMemory* dstMemory = dst.BoundMemory();
    // The draw path sets no transfer window, so a colour destination that needs one is sent to the
    // dispatch path, which splits the regions. A destination with no bound memory does not count
    // as splitting.
    const bool splitting =
        device_->TransferWindowSize() != 0 && dstMemory != nullptr && NeedsTransferWindow(*dstMemory);
    BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    bool depthPath = false;
    if (graphics != nullptr) {
        if (s.imageType != ImageType1d && d.imageType != ImageType1d && d.samples == 1 && !blocky && !yuv) {
            if (depth) {
                depthPath = true;
            } else if ((dstNumeric == ::Platform::NumericSrgb && (s.flags & ImageFlag::FormatChangeable) == 0) ||
                       splitting) {
                CopyImageByDispatch(cmdBuffer, src, srcLayout, dst, dstLayout, regionCount, regions, flags);
                return;
            } else {
                CopyImageByDraw(cmdBuffer, graphics, src, srcLayout, dst, dstLayout, regionCount, regions, flags);
                return;
            }
        } else {
            depthPath = depth;
        }
    }
    // depthPath is set only where graphics was found non-null, so the pointer can be passed on
    // here. Single-sampled depth copies continue to the dispatch below.
    if (depthPath && s.samples > 1) {
        CopyDepthStencilByDraw(cmdBuffer, graphics, src, dst, dstLayout, regionCount, regions);
        return;
    }
    CopyImageByDispatch(cmdBuffer, src, srcLayout, dst, dstLayout, regionCount, regions, flags);
}

// Picks one pipeline for all regions, splits them if the destination needs a transfer window, then
// records a table and a dispatch for each. Work after the pipeline check is bracketed by
// BeginDispatches and the restore at the end, so the return on a null pipeline has to stay ahead
// of both.
void BlitManager::CopyImageByDispatch(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                      const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                                      const ImageCopyRegion* regions, uint32_t flags) const {
    using I = ComputePipelineIndex;
    const BlitImageInfo& s = src.Info();
    const BlitImageInfo& d = dst.Info();
    const bool blockCompressed = IsBlockCompressed(s.format.format) || IsBlockCompressed(d.format.format);
    const bool mipInView = UseDescriptorMipSelection(blockCompressed);
    const bool depth = ((s.usage | d.usage) & ImageUsage::DepthStencilTarget) != 0;
    I index;
    bool fmask = false;
    // The fragment mask is read only for a colour source with at least two fragments that does not
    // opt out. In the other cases the fragment count picks the pipeline, and for a single fragment
    // mipInView decides whether the view or the shader selects the level.
    if ((s.flags & ImageFlag::NoFmaskCopy) != 0 || s.fragments < 2 || depth) {
        switch (s.fragments) {
        case 2: index = I::CopyImage2dms2x; break;
        case 4: index = I::CopyImage2dms4x; break;
        case 8: index = I::CopyImage2dms8x; break;
        default: index = mipInView ? I::CopyImage2d : I::CopyImage2dShaderMipLevel; break;
        }
    } else {
        fmask = true;
        // The optimized pipeline needs mask records of equal size and equal array sizes on both
        // images. Choosing it also commits the function to the metadata fix-up after the loop.
        const bool optimized = src.MultisampleMaskSize() == dst.MultisampleMaskSize() && s.arraySize == d.arraySize &&
                               device_->GetPlatformDevice()->ChipProps().gfxIpLevel > 4;
        index = optimized ? I::MsaaFmaskCopyImageOptimized : I::MsaaFmaskCopyImage;
    }
    if (NumericOf(d.format.format) == ::Platform::NumericSrgb &&
        NumericOf(s.format.format) != ::Platform::NumericSrgb && (flags & CopyFlag::FormatConversion) != 0) {
        // This overrides whatever was chosen above, so fmask is cleared too. Otherwise the table
        // would be given a third slot meant for another pipeline.
        index = I::CopyImageGammaCorrect2d;
        fmask = false;
    }
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, index);
    if (pipeline == nullptr) {
        return;
    }
    SplitRegions<ImageCopyRegion> pieces(device_->GetPlatformDevice()->GetAllocCallbacks());
    // Apply takes the addresses of regionCount and regions and can redirect them to the split
    // pieces, so the loop and the final fix-up work on whatever it leaves there. Bases() runs
    // parallel to the pieces and is indexed only when split is true.
    const bool split = pieces.Apply(
        device_->TransferWindowSize(), dst.BoundMemory(), cmdBuffer,
        [&](SplitOutput<ImageCopyRegion> out) {
            return device_->SplitImageCopyRegions(dst, regionCount, regions, out);
        },
        &regionCount, &regions);
    uint32_t group[3];
    BeginDispatches(cmdBuffer, pipeline, group);
    const uint32_t gx = group[0];
    const uint32_t gy = group[1];
    const uint32_t gz = group[2];
    // A 1D source is read through 2D views on both sides.
    const bool oneDimensional = ViewTypeOf(src) == 0;
    const uint32_t srcViewType = oneDimensional ? 1 : ViewTypeOf(src);
    const uint32_t dstViewType = oneDimensional ? 1 : ViewTypeOf(dst);
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t i = 0; i < regionCount; ++i) {
        const ImageCopyRegion& r = regions[i];
        if (split) {
            cmdBuffer->SetTransferWindow(pieces.Bases()[i]);
        }
        CopyFormats formats = SelectCopyFormats(src, srcLayout, dst, dstLayout, r, flags);
        // SelectCopyFormats can return an sRGB destination on its converting path, so it is
        // stripped here before the view is written.
        StripSrgb(&formats.dst);
        // The views see scaled texels, so offsets and width must be in the same unit. With a scale
        // of 2, an x of 10 and a width of 20 become 20 and 40.
        const uint32_t srcX = r.srcOffset.x * formats.texelScale;
        const uint32_t dstX = r.dstOffset.x * formats.texelScale;
        const uint32_t width = r.extent.width * formats.texelScale;
        const uint32_t z = ViewTypeOf(src) == 2 ? r.extent.depth : r.numSlices;
        // The table holds the destination view, the source view, the fragment mask view if used,
        // and then ten constants. With 8-dword slots and a mask that makes 34 dwords, the
        // constants starting at dword 24.
        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData((fmask ? 3 : 2) * slot + 10, slot, BindPointCompute, 0);
        // Without mip selection in the view, views start at mip 0 and the
        // shader picks the level.
        Subresource dstSub = r.dstSubres;
        Subresource srcSub = r.srcSubres;
        // A view that starts at mip 0 must reach as far as the level being copied, so level 3
        // needs four mips. The real levels stay in r and reach the shader through the constants.
        const uint32_t dstMips = mipInView ? 1 : dstSub.mipLevel + 1;
        const uint32_t srcMips = mipInView ? 1 : srcSub.mipLevel + 1;
        if (!mipInView) {
            dstSub.mipLevel = 0;
            srcSub.mipLevel = 0;
        }
        WriteImageView(data, dst, dstViewType, formats.dst, dstSub, dstMips, z, ImageViewFlag::Written);
        WriteImageView(data + slot, src, srcViewType, formats.src, srcSub, srcMips, z, 0);
        if (fmask) {
            const FmaskViewInfo view = {src.DescriptorImage(), r.srcSubres.arraySlice, r.numSlices, 0};
            const ::Platform::Device* device = device_->GetPlatformDevice();
            device->createFmaskViewSrds(device, 1, &view, data + 2 * slot);
        }
        // The eighth dword packs both levels, the destination in the high half: destination mip 2
        // and source mip 3 give 0x00020003.
        const uint32_t constants[10] = {
            srcX,  r.srcOffset.y,  r.srcOffset.z, d.samples,
            dstX,  r.dstOffset.y,  r.dstOffset.z, (r.dstSubres.mipLevel << 16) | (r.srcSubres.mipLevel & 0xFFFFu),
            width, r.extent.height};
        std::memcpy(data + (fmask ? 3 : 2) * slot, constants, sizeof constants);
        cmdBuffer->CmdDispatch(GroupsFor(width, gx), GroupsFor(r.extent.height, gy), GroupsFor(z, gz));
    }
    if (split) {
        cmdBuffer->EndTransferWindows();
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
    // Runs after the compute state is restored and gets the same region list the loop used, which
    // is the split one if splitting took place.
    if (index == I::MsaaFmaskCopyImageOptimized) {
        FixUpAfterOptimizedMsaaCopy(cmdBuffer, src, dst, regionCount, regions, flags);
    }
}

} // namespace GfxIp
