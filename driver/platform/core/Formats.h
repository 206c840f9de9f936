#pragma once
#include <cstdint>

namespace Platform {

inline constexpr uint32_t FormatCount = 168;

enum NumericFormat : uint32_t {
    NumericNone = 0,
    NumericUnorm = 1,
    NumericSnorm = 2,
    NumericUscaled = 3,
    NumericSscaled = 4,
    NumericUint = 5,
    NumericSint = 6,
    NumericFloat = 7,
    NumericSrgb = 8,
    NumericDepthStencil = 9,
    NumericYuv = 10,
};

enum ChannelSwizzle : uint8_t {
    SwizzleZero = 0,
    SwizzleOne = 1,
    SwizzleX = 2,
    SwizzleY = 3,
    SwizzleZ = 4,
    SwizzleW = 5,
};

struct SwizzledFormat {
    uint32_t format;
    uint8_t swizzle[4];
};

struct FormatInfo {
    uint32_t bitsPerElement;
    uint32_t componentCount;
    uint32_t bitCount[4];
    uint32_t channelMask;
    uint32_t properties;
    uint32_t numericFormat;
};

// The constant per-format table; null for numbers outside it.
const FormatInfo* GetFormatInfo(uint32_t format);

} // namespace Platform

namespace Formats {

uint32_t ConvertNumericFormat(uint32_t format, uint32_t referenceFormat);
uint32_t ToUnorm(uint32_t format);
uint32_t ToSnorm(uint32_t format);
uint32_t ToUscaled(uint32_t format);
uint32_t ToSscaled(uint32_t format);
uint32_t ToUint(uint32_t format);
uint32_t ToSint(uint32_t format);
uint32_t ToFloat(uint32_t format);
uint32_t ToSrgb(uint32_t format);
bool HaveSameLayout(uint32_t a, uint32_t b);

// The clear path: convert per channel, move channels to their places, pack.
void PackClearColor(const Platform::SwizzledFormat& format, const float color[4], uint32_t out[4]);
void ReverseSwizzleColor(const Platform::SwizzledFormat& format, const uint32_t in[4], uint32_t out[4]);
void PackRawColor(uint32_t format, const uint32_t in[4], void* bytes);
// How raw channel bits are read back. As a view reads them, integers keep
// their bits, snorm is not clamped, constant selectors read their own
// channel and channels the format lacks are left alone. As a clear shader
// exports them, every channel becomes a float (integers by value), snorm
// stops at -1 and constant or absent channels are 0.
enum class RawColorReading { View, ShaderExport };
// Channel widths from format, channel sources from its swizzle, the
// conversion from numeric format `numeric`; in place.
void ConvertRawColor(const Platform::SwizzledFormat& format, uint32_t numeric, RawColorReading reading,
                     uint32_t color[4]);
// As a view reads them, in the numeric format of format numericSource.
void ConvertRawColorToFloat(const Platform::SwizzledFormat& format, uint32_t numericSource, uint32_t color[4]);

} // namespace Formats
