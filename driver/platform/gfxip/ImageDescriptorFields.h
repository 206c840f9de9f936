#pragma once
// Fields the image-view descriptors of both generations compute alike.
#include "core/Formats.h"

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

// The format table's row, or an all-zero row for numbers outside it.
const ::Platform::FormatInfo& FormatInfoOf(uint32_t format);
// Minimum LOD in 4.8 fixed point (0 to 15.996094, rounded half away from
// zero); a NaN gives 0.
uint32_t MinLodField(float lod);
// Texture-filter class 1, 2, 3 -> 0, 4, 7; other classes take the default
// class (0-2) through the same table.
uint32_t PerformanceModifier(uint32_t filterClass, uint32_t defaultClass);
// Memory flag bit 12: addresses below 2^48 (and not 0) pass through the
// address translation, which the descriptor announces in `bit`.
uint32_t AddressTranslationBit(const ::Platform::Device* device, uint64_t address, uint32_t bit);

} // namespace GfxIp
