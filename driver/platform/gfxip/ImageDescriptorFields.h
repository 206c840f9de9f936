#pragma once
// Fields the image-view descriptors of both generations compute alike.
#include "core/Formats.h"

#include <cmath>
#include <cstdint>

namespace Platform {
class Device;
}

namespace GfxIp {

inline constexpr uint32_t ImageDescriptorDwords = 8;

namespace FormatProperty {
inline constexpr uint32_t BlockCompressed = 1u << 1;
inline constexpr uint32_t MacroPixelPacked = 1u << 2;
inline constexpr uint32_t Planar = 1u << 3;
inline constexpr uint32_t YuvPacked = 1u << 4;
} // namespace FormatProperty

// These three are inline: every image-view descriptor takes each of them,
// and a call apiece cost more than the work.

// The format table's row, or an all-zero row for numbers outside it.
inline const ::Platform::FormatInfo& FormatInfoOf(uint32_t format) {
    static constexpr ::Platform::FormatInfo None = {};
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    return info != nullptr ? *info : None;
}
// Minimum LOD in 4.8 fixed point (0 to 15.996094, rounded half away from
// zero); a NaN gives 0. The rounding is done on the truncated value and
// its fraction, both exact in a float below 2^23, so no library call and
// no error of adding one half first.
inline uint32_t MinLodField(float lod) {
    if (std::isnan(lod)) {
        return 0;
    }
    const float clamped = lod < 0.0f ? 0.0f : (lod > 15.996094f ? 15.996094f : lod);
    const float scaled = clamped * 256.0f;
    const auto whole = static_cast<uint32_t>(scaled);
    const uint32_t fixed = whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
    return fixed > 0xFFF ? 0xFFF : fixed;
}
// Texture-filter class 1, 2, 3 -> 0, 4, 7; other classes take the default
// class (0-2) through the same table.
inline uint32_t PerformanceModifier(uint32_t filterClass, uint32_t defaultClass) {
    const uint32_t cls = filterClass - 1 < 3 ? filterClass - 1 : defaultClass;
    return cls == 0 ? 0u : (cls == 1 ? 4u : (cls == 2 ? 7u : 0u));
}
// Memory flag bit 12: addresses below 2^48 (and not 0) pass through the
// address translation, which the descriptor announces in `bit`.
uint32_t AddressTranslationBit(const ::Platform::Device* device, uint64_t address, uint32_t bit);

} // namespace GfxIp
