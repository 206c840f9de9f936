/*
 * Selects colour pipelines by pixel format and clears depth-stencil images. For colour,
 * ChooseExportFormat reduces a format to an export code, ColumnOf turns the code into a variant
 * column, and GetColorPipeline adds the column to a family and slot. For depth-stencil,
 * FastClearDepthStencil either dispatches a colour clear per range or merges matching depth and
 * stencil ranges and hands them to DrawDepthStencilClear, which draws per mip level and slice
 * between a save and a restore of the graphics state.
 */
#include "gfxip/NewestBlitManager.h"

#include "core/ChannelFormat.h"
#include "core/ColorExport.h"
#include "core/Device.h"
#include "core/ImageTypes.h"
#include "core/StackBuffer.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/HwFormatTable.h"

#include <algorithm>

namespace Ardo4 {

namespace {

// Has to equal the number of variants per target in the graphics slot numbering, since
// GetColorPipeline uses it as the stride.
constexpr uint32_t kVariantsPerFamily = 8;
// The graphics pipeline that draws depth clears and depth expands.
constexpr uint32_t kDepthExpandPipeline = 10;
// Internal depth-stencil states that write both aspects, depth, stencil.
constexpr uint32_t kClearBothState = 4;
constexpr uint32_t kClearDepthState = 2;
constexpr uint32_t kClearStencilState = 3;
constexpr uint32_t kAspectBoth = 3;

// The aspect is left out of the comparison, so a depth range and a stencil range over the same
// mips and slices match.
bool SameSubresources(const ::Platform::SubresRange& a, const ::Platform::SubresRange& b) {
    return a.baseMipLevel == b.baseMipLevel && a.mipLevelCount == b.mipLevelCount &&
           a.baseArraySlice == b.baseArraySlice && a.arraySize == b.arraySize;
}

} // namespace

// Gives a layout code that only ChooseExportFormat interprets. Zero means that no reduced export
// applies, either because hw is in neither group or because the first group has a swap other than
// 0 or 3.
uint32_t ExportLayoutOf(uint32_t hw, const ::Platform::SwizzledFormat& format) {
    const uint32_t swap = Formats::GetComponentSwap(format);
    if (hw == 1 || hw == 2 || hw == 4) {
        return swap == 0 ? 1 : swap == 3 ? 2 : 0;
    }
    if (hw == 3 || hw == 5 || hw == 11) {
        return swap == 0 || swap == 2 ? 4 : 3;
    }
    return 0;
}

// The tests run in order and the first match wins. Below or above level 5 the layout is 0, so the
// reduced codes 1, 2 and 3 cannot come out: a 32-bit float format there ends at 9, the 32ABGR
// variant. An unknown format gives 0, for which ColumnOf has no column.
uint32_t ChooseExportFormat(const ::Platform::SwizzledFormat& format, uint32_t gfxLevel) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    if (info == nullptr) {
        return 0;
    }
    const uint32_t n = info->numericFormat;
    // The widest channel decides: a format with 10, 10, 10 and 2 bits counts as 10.
    const uint32_t w = *std::max_element(std::begin(info->bitCount), std::end(info->bitCount));
    const uint32_t h = gfxLevel == 5 ? HwFormatOf(format.format).colorFormat : 0;
    const uint32_t layout = gfxLevel == 5 ? ExportLayoutOf(h, format) : 0;
    const uint32_t k = format.format;
    // Alpha counts as used when the format stores it, when the swizzle feeds it from a real
    // channel instead of a constant, or for the three listed formats regardless of both.
    const bool alphaUsed = k == Formats::L4A4_Unorm || k == Formats::A8_Unorm || k == Formats::L8A8_Unorm ||
                           (info->channelMask & 8u) != 0 || format.swizzle[3] >= ::Platform::SwizzleX;
    const bool wide = n == ::Platform::NumericUint || n == ::Platform::NumericSint || n == ::Platform::NumericFloat;
    // No device asks for 32-bit exports of narrow single channels yet.
    if (layout == 1 && !alphaUsed && n != ::Platform::NumericSrgb) {
        return 1;
    }
    // A half float has 11 significant bits, enough to keep 10-bit normalized steps apart, so these
    // share the FP16 code. 16-bit normalized channels need the codes of their own below.
    if ((n == ::Platform::NumericUnorm || n == ::Platform::NumericSnorm) && w <= 10) {
        return 4;
    }
    if (n == ::Platform::NumericUnorm && w == 16) {
        return 5;
    }
    if (n == ::Platform::NumericSnorm && w == 16) {
        return 6;
    }
    if (n == ::Platform::NumericUint && w <= 16) {
        return 7;
    }
    if (n == ::Platform::NumericSint && w <= 16) {
        return 8;
    }
    if (n == ::Platform::NumericFloat && w <= 16) {
        return 4;
    }
    if (n == ::Platform::NumericSrgb && w == 8) {
        return 4;
    }
    // Integer and float formats of up to 16 bits have returned by now, so wide here means channels
    // above 16 bits.
    if (wide && layout >= 1 && layout <= 3) {
        return 3;
    }
    if (wide && layout == 4 && !alphaUsed) {
        return 2;
    }
    if (wide || h == 20 || h == 21 || h == 22) {
        return 9;
    }
    return 0;
}

// The columns follow the order of kVariants in the slot description: code 5 maps to column 7,
// UNORM16. Codes 0 and 3 have no variant and give -1, as does a code of 10 or more.
int32_t BlitManager::ColumnOf(uint32_t exportFormat) {
    // Variants in order: 32ABGR, 32GR, 32R, FP16, SINT16, SNORM16, UINT16,
    // UNORM16.
    constexpr int32_t kColumns[10] = {-1, 2, 1, -1, 3, 7, 5, 6, 4, 0};
    return exportFormat < 10 ? kColumns[exportFormat] : -1;
}

// With family 23, slot 2 and export code 4 (column 3) the index is 23 + 16 + 3 = 42, the slot
// described with FP16 on target 2. Callers have to expect null, for a format without a column or
// an index past the table.
const GfxIp::InternalPipeline* BlitManager::GetColorPipeline(uint32_t family, uint32_t slot,
                                                             const ::Platform::SwizzledFormat& format) const {
    const int32_t column = ColumnOf(ChooseExportFormat(format, gfxLevel_));
    if (column < 0) {
        return nullptr;
    }
    const uint32_t index = family + kVariantsPerFamily * slot + static_cast<uint32_t>(column);
    return index < GfxIp::GraphicsPipelineCount ? GraphicsPipeline(index) : nullptr;
}

// An image that is no depth-stencil target is cleared by dispatch whatever fast says. A target is
// cleared by drawing whenever the command buffer has graphics; only without graphics does fast
// matter, choosing between the dispatch and a recorded error.
void BlitManager::FastClearDepthStencil(GfxIp::BlitCmdBuffer* cmdBuffer, const GfxIp::BlitImage& image,
                                        GfxIp::ImageLayout depthLayout, GfxIp::ImageLayout stencilLayout, float depth,
                                        uint8_t stencil, uint32_t rangeCount, const ::Platform::SubresRange* ranges,
                                        bool fast, bool barriers, uint32_t boxCount,
                                        const GfxIp::ClearBox* boxes) const {
    GfxIp::BlitGraphicsCmdBuffer* graphics = cmdBuffer->Graphics();
    const bool target = (image.Info().usage & GfxIp::ImageUsage::DepthStencilTarget) != 0;
    if (!target || (!fast && graphics == nullptr)) {
        // Each aspect's plane is cleared as colour in its own format.
        if (barriers && rangeCount != 0) {
            // The barriers argument is read on the dispatch path only, where one pair of barriers
            // encloses the clears of all ranges; with no ranges neither is issued.
            GfxIp::ColorTargetToShaderBarrier(cmdBuffer);
        }
        for (uint32_t i = 0; i < rangeCount; ++i) {
            const ::Platform::SubresRange& range = ranges[i];
            const bool isDepth = range.aspect == ::Platform::AspectDepth;
            ::Platform::ClearColor color = {isDepth ? ::Platform::ClearColor::TypeFloat : 0u, {}};
            // Depth goes in as the bit pattern of the float, stencil as a plain integer, matching
            // the type chosen above. The other components stay zero.
            color.values[0] = isDepth ? GfxIp::FloatBits(depth) : uint32_t{stencil};
            const ::Platform::SwizzledFormat format =
                image.SubresourceFormat({range.aspect, range.baseMipLevel, range.baseArraySlice});
            ClearColorByDispatch(cmdBuffer, image, format, color, range, boxCount, boxes);
        }
        if (barriers && rangeCount != 0) {
            GfxIp::ShaderToColorTargetBarrier(cmdBuffer);
        }
        return;
    }
    if (graphics == nullptr) {
        // The compute fast clear writes depth metadata, which no image of
        // this generation has yet.
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
        return;
    }
    ::Platform::StackBuffer<uint8_t, 16> handled(GetDevice()->GetPlatformDevice()->GetAllocCallbacks(), rangeCount);
    // The marks in this buffer are read before the loop sets any, so it relies on them starting at
    // zero. A null buffer is an error only when there are ranges to mark.
    if (rangeCount != 0 && handled.Data() == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
        return;
    }
    for (uint32_t i = 0; i < rangeCount; ++i) {
        if (handled.Data()[i] != 0) {
            continue;
        }
        uint32_t aspects =
            ranges[i].aspect == ::Platform::AspectDepth ? ::Platform::AspectDepth : ::Platform::AspectStencil;
        // Looks for the other aspect of the same subresources so that one draw writes both. For
        // depth mip 0, stencil mip 0, depth mip 1, the first range takes the second and marks it,
        // and the third is drawn alone. Searching forward is enough, because earlier ranges have
        // already been drawn.
        for (uint32_t j = i + 1; j < rangeCount; ++j) {
            if (handled.Data()[j] == 0 && ranges[j].aspect != ranges[i].aspect &&
                SameSubresources(ranges[i], ranges[j])) {
                aspects = kAspectBoth;
                handled.Data()[j] = 1;
                break;
            }
        }
        DrawDepthStencilClear(cmdBuffer, graphics, image, ranges[i], aspects, depth, stencil, depthLayout,
                              stencilLayout, boxCount, boxes);
    }
}

// Draws one rectangle per slice, or one per box, with a depth-stencil state that writes just the
// requested aspects. State common to all slices is bound once before the loops; the viewport
// changes per mip and the view per slice.
void BlitManager::DrawDepthStencilClear(GfxIp::BlitCmdBuffer* cmdBuffer, GfxIp::BlitGraphicsCmdBuffer* graphics,
                                        const GfxIp::BlitImage& image, const ::Platform::SubresRange& range,
                                        uint32_t aspects, float depth, uint8_t stencil, GfxIp::ImageLayout depthLayout,
                                        GfxIp::ImageLayout stencilLayout, uint32_t boxCount,
                                        const GfxIp::ClearBox* boxes) const {
    graphics->CmdSaveGraphicsState();
    const GfxIp::InternalPipeline* pipeline = DrawPipeline(cmdBuffer, kDepthExpandPipeline);
    // The state is already saved here, so this exit has to restore it as well.
    if (pipeline == nullptr) {
        graphics->CmdRestoreGraphicsState();
        return;
    }
    cmdBuffer->CmdBindPipeline(GfxIp::BindPointGraphics, pipeline);
    graphics->CmdBindMsaaState(MsaaState(image.Info().samples, image.Info().fragments));
    graphics->CmdBindDepthStencilState(DepthStencilState(aspects == kAspectBoth               ? kClearBothState
                                                         : aspects == ::Platform::AspectDepth ? kClearDepthState
                                                                                              : kClearStencilState));
    BindDrawState(cmdBuffer, graphics, 0);
    graphics->CmdSetTriangleRasterState({2, 1, 0, 0, 0});
    graphics->CmdSetStencilRefMasks({{stencil, 0xFF, 0xFF, 1, stencil, 0xFF, 0xFF, 1}, 0xFF});
    // User data are 32-bit words, so the depth value travels as its float bit pattern.
    const uint32_t userData[2] = {GfxIp::FloatBits(depth), GfxIp::FloatBits(0.0f)};
    cmdBuffer->CmdSetUserData(GfxIp::BindPointGraphics, 0, 2, userData);
    for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.mipLevelCount; ++mip) {
        const GfxIp::Extent3d extent = image.MipExtent(mip);
        // Set per mip because the extent differs between levels. Box scissors set below replace
        // this scissor and carry over to the next slice, which is harmless to the result because
        // the box count is fixed for the call: with boxes, each draw sets its own.
        GfxIp::SetViewportAndScissor(graphics, {0, 0, extent.width, extent.height});
        for (uint32_t slice = range.baseArraySlice; slice < range.baseArraySlice + range.arraySize; ++slice) {
            // The guard covers one slice and also ends on the continue below, so view memory does
            // not pile up over a large array.
            GfxIp::LinearAllocatorRewindGuard rewind(graphics->LinearAllocator());
            const GfxIp::DepthStencilViewCreateInfo info = {0, image.DescriptorImage(), mip, slice, 1};
            const void* view = PlaceDepthStencilView(cmdBuffer, graphics, info, {});
            // Without a view there is no target to draw to; only this slice is skipped, and the
            // final restore is still reached.
            if (view == nullptr) {
                continue;
            }
            GfxIp::BindDepthTarget(graphics, view, depthLayout, stencilLayout);
            if (boxCount == 0) {
                GfxIp::DrawRectangle(graphics);
            }
            // A box limits the same full rectangle through the scissor. Only its x, y, width and
            // height are read, and the slices come from the range.
            for (uint32_t b = 0; b < boxCount; ++b) {
                const GfxIp::DrawRect rect = {static_cast<int32_t>(boxes[b].offset.x),
                                              static_cast<int32_t>(boxes[b].offset.y), boxes[b].extent.width,
                                              boxes[b].extent.height};
                GfxIp::SetScissors(graphics, 1, &rect);
                GfxIp::DrawRectangle(graphics);
            }
            // Each slice's view takes the place of the last one.
            GfxIp::UnbindTargets(graphics);
        }
    }
    graphics->CmdRestoreGraphicsState();
}

} // namespace Ardo4
