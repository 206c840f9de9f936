#include "gfxip/NewestBlitManager.h"

#include "core/ChannelFormat.h"
#include "core/ColorExport.h"
#include "gfxip/HwFormatTable.h"

#include <algorithm>

namespace Ardo4 {

namespace {

constexpr uint32_t kVariantsPerFamily = 8;

} // namespace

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

uint32_t ChooseExportFormat(const ::Platform::SwizzledFormat& format, uint32_t gfxLevel) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    if (info == nullptr) {
        return 0;
    }
    const uint32_t n = info->numericFormat;
    const uint32_t w = *std::max_element(std::begin(info->bitCount), std::end(info->bitCount));
    const uint32_t h = gfxLevel == 5 ? HwFormatOf(format.format).colorFormat : 0;
    const uint32_t layout = gfxLevel == 5 ? ExportLayoutOf(h, format) : 0;
    const uint32_t k = format.format;
    const bool alphaUsed = k == Formats::L4A4_Unorm || k == Formats::A8_Unorm || k == Formats::L8A8_Unorm ||
                           (info->channelMask & 8u) != 0 || format.swizzle[3] >= ::Platform::SwizzleX;
    const bool wide = n == ::Platform::NumericUint || n == ::Platform::NumericSint || n == ::Platform::NumericFloat;
    // No device asks for 32-bit exports of narrow single channels yet.
    if (layout == 1 && !alphaUsed && n != ::Platform::NumericSrgb) {
        return 1;
    }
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

int32_t BlitManager::ColumnOf(uint32_t exportFormat) {
    // Variants in order: 32ABGR, 32GR, 32R, FP16, SINT16, SNORM16, UINT16,
    // UNORM16.
    constexpr int32_t kColumns[10] = {-1, 2, 1, -1, 3, 7, 5, 6, 4, 0};
    return exportFormat < 10 ? kColumns[exportFormat] : -1;
}

const GfxIp::InternalPipeline* BlitManager::GetColorPipeline(uint32_t family, uint32_t slot,
                                                             const ::Platform::SwizzledFormat& format) const {
    const int32_t column = ColumnOf(ChooseExportFormat(format, gfxLevel_));
    if (column < 0) {
        return nullptr;
    }
    const uint32_t index = family + kVariantsPerFamily * slot + static_cast<uint32_t>(column);
    return index < GfxIp::GraphicsPipelineCount ? GraphicsPipeline(index) : nullptr;
}

} // namespace Ardo4
