#include "gfxip/FormatFeatureTables.h"

#include "core/Formats.h"
#include "core/ImageTypes.h"

#include <array>

namespace {

using ::Platform::FormatCount;
using ::Platform::FormatSupport;
using Table = std::array<FormatSupport, FormatCount>;

// Feature words shared by whole classes of formats. Sampled-only formats can
// be read and copied but not stored to or rendered; colour formats add
// storage, render targets and (optimal only) multisampling.
constexpr uint32_t kSampled = 0x1C005;
constexpr uint32_t kLegacySampled = 0x14005;
constexpr uint32_t kColor = 0x3E30F;
constexpr uint32_t kInteger = 0x381FF;
constexpr uint32_t kOlderInteger = 0x301FF;
constexpr uint32_t kMsaa = ::Platform::FormatFeatureMsaa;
constexpr uint32_t kInternal = ::Platform::FormatFeatureInternal;
constexpr uint32_t kDepth = ::Platform::FormatFeatureDepthTarget;
constexpr uint32_t kStencil = ::Platform::FormatFeatureStencilTarget;

// Formats with a depth or stencil plane the hardware renders into (optimal
// tiling only): the two combined formats, and the single-channel formats
// that back depth-only and stencil-only images.
constexpr uint32_t kDepthStencilA = 84;
constexpr uint32_t kDepthStencilB = 85;
constexpr uint32_t kDepth16 = 50;
constexpr uint32_t kDepth32 = 74;
constexpr uint32_t kStencil8 = 18;

bool Within(uint32_t f, uint32_t lo, uint32_t hi) { return f >= lo && f <= hi; }

// Formats a level does not offer at all: no level samples the 4 x 4 to
// 12 x 12 block formats (111-152); level 1 lacks the 1-5-5-5 and two-channel
// sRGB formats and the macro-pixel formats; levels 1-3 lack the newer
// block-compressed range.
bool Missing(uint32_t level, uint32_t f) {
    if (Within(f, 111, 152)) {
        return true;
    }
    if (level == 1 && (f == 10 || f == 12 || f == 30 || Within(f, 153, 156))) {
        return true;
    }
    return level <= 3 && Within(f, 101, 110);
}

FormatSupport Entry(uint32_t level, uint32_t f) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(f);
    if (f == 0 || info == nullptr || Missing(level, f)) {
        return {0, 0};
    }
    const bool newest = level == 5;
    if (info->bitsPerElement == 1) {
        return newest ? FormatSupport{0, 0} : FormatSupport{kLegacySampled, kLegacySampled};
    }
    if (f == kDepthStencilA || f == kDepthStencilB) {
        return {0, kSampled | kDepth | kStencil | kMsaa};
    }
    if ((info->properties & ::Platform::FormatBlockCompressed) != 0 || info->numericFormat == ::Platform::NumericYuv ||
        info->properties != 0) {
        return {kLegacySampled, kLegacySampled};
    }
    // Four-bit two-channel formats and three-channel 32-bit formats have no
    // render path; neither have the scaled integer formats.
    const bool smallPair = info->bitsPerElement == 8 && info->componentCount == 2;
    const bool scaled =
        info->numericFormat == ::Platform::NumericUscaled || info->numericFormat == ::Platform::NumericSscaled;
    if (smallPair || info->bitsPerElement == 96 || scaled) {
        return {kSampled, kSampled};
    }
    uint32_t linear = 0;
    if (info->numericFormat == ::Platform::NumericUint || info->numericFormat == ::Platform::NumericSint) {
        linear = newest ? kInteger : kOlderInteger;
    } else {
        linear = kColor;
        // Level 3 cannot use two of its colour formats for internal work.
        if (level == 3 && (f == 6 || f == 71)) {
            linear &= ~kInternal;
        }
    }
    uint32_t optimal = linear | kMsaa;
    if (f == kDepth16 || f == kDepth32) {
        optimal |= kDepth;
    } else if (f == kStencil8) {
        optimal |= kStencil;
    }
    return {linear, optimal};
}

Table Build(uint32_t level) {
    Table table{};
    for (uint32_t f = 0; f < FormatCount; ++f) {
        table[f] = Entry(level, f);
    }
    return table;
}

} // namespace

namespace Ardo4 {

const ::Platform::FormatSupport* GetFormatFeatureTable() {
    static const Table table = Build(5);
    return table.data();
}

} // namespace Ardo4

namespace Ardo1 {

const ::Platform::FormatSupport* GetFormatFeatureTable(uint32_t gfxLevel) {
    static const std::array<Table, 4> tables = {Build(1), Build(2), Build(3), Build(4)};
    return gfxLevel >= 1 && gfxLevel <= 4 ? tables[gfxLevel - 1].data() : nullptr;
}

} // namespace Ardo1
