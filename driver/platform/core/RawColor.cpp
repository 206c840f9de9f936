// Raw channel bits of a colour read back into the values a view or a clear
// shader would see: normalised channels become floats, integer channels keep
// or extend their bits (or become floats for a shader export), small floats
// widen.
#include "core/Formats.h"
#include "core/NumericConversions.h"

#include <cmath>
#include <cstring>

namespace Formats {

namespace {

// memcpy copies the bit pattern without breaking the aliasing rules, as a pointer cast would.
uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// IEC 61966-2-1's decoding transfer.
float SrgbToLinear(float x) { return x <= 0.04045f ? x / 12.92f : float(std::pow((double(x) + 0.055) / 1.055, 2.4)); }

// Two's complement in 64 bits, so a width of 32 does not overflow. Bits above the width must
// already be clear: 0xFF at width 8 gives 255 - 256 = -1.
int64_t SignExtended(uint32_t raw, uint32_t width) {
    return (raw & (1ull << (width - 1))) != 0 ? int64_t(raw) - (int64_t(1) << width) : int64_t(raw);
}

// The channel read back; false leaves it as it was.
bool ReadChannel(uint32_t raw, uint32_t n, uint32_t numeric, bool colour, RawColorReading reading, uint32_t* out) {
    // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    const bool shader = reading == RawColorReading::ShaderExport;
    switch (numeric) {
    case Platform::NumericUnorm:
    case Platform::NumericSrgb: {
        // The division is done in double because a float cannot hold a 32-bit maximum exactly. For
        // 8 bits, 128 becomes 128 / 255, about 0.502.
        float value = float(double(raw) / double(mask));
        // The fourth component, alpha, is stored linearly even in sRGB formats.
        if (numeric == Platform::NumericSrgb && colour) {
            value = SrgbToLinear(value);
        }
        *out = FloatBits(value);
        return true;
    }
    case Platform::NumericSnorm: {
        // The most negative code falls just below -1: 0x80 at 8 bits gives -128 / 127, about
        // -1.008. A shader export clamps it, while a view reading keeps it.
        const float value = float(double(SignExtended(raw, n)) / double((int64_t(1) << (n - 1)) - 1));
        *out = FloatBits(shader && value < -1.0f ? -1.0f : value);
        return true;
    }
    case Platform::NumericUscaled:
    case Platform::NumericUint:
        if (shader) {
            *out = FloatBits(float(raw));
            return true;
        }
        *out = raw;
        // For a view, a scaled channel returns false, so the caller drops the value and keeps the
        // raw component.
        return numeric == Platform::NumericUint;
    case Platform::NumericSscaled:
    case Platform::NumericSint:
        if (shader) {
            *out = FloatBits(float(SignExtended(raw, n)));
            return true;
        }
        *out = uint32_t(SignExtended(raw, n));
        return numeric == Platform::NumericSint;
    case Platform::NumericFloat:
    case Platform::NumericDepthStencil:
        switch (n) {
        case 10: *out = FloatBits(Platform::SmallFloatToFloat(raw, Platform::kFloat10Desc)); break;
        case 11: *out = FloatBits(Platform::SmallFloatToFloat(raw, Platform::kFloat11Desc)); break;
        case 16: *out = FloatBits(Platform::SmallFloatToFloat(raw, Platform::kFloat16Desc)); break;
        case 32: *out = raw; break;
        default: *out = 0; break;
        }
        return true;
    // An unknown numeric type reads as zero for a shader export and leaves the component untouched
    // for a view.
    default: *out = 0; return shader;
    }
}

} // namespace

// Converts in place, taking each component's width from the channel its swizzle selects. A
// constant selector uses the component's own index for a view, but gives zero for a shader export.
void ConvertRawColor(const Platform::SwizzledFormat& format, uint32_t numeric, RawColorReading reading,
                     uint32_t color[4]) {
    const bool shader = reading == RawColorReading::ShaderExport;
    const Platform::FormatInfo* layout = Platform::GetFormatInfo(format.format);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t selector = format.swizzle[i];
        const bool constant = selector <= Platform::SwizzleOne;
        const uint32_t source = constant ? i : selector - Platform::SwizzleX;
        // Width 0 stands for an unknown format, a source outside the four channels or a shader's
        // constant; such a component is not converted.
        const uint32_t n = layout != nullptr && source < 4 && !(shader && constant) ? layout->bitCount[source] : 0;
        if (n == 0 || n > 32) {
            if (shader) {
                color[i] = 0; // the bits of 0.0f
            }
            continue;
        }
        const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
        uint32_t value = 0;
        if (ReadChannel(color[i] & mask, n, numeric, i < 3, reading, &value)) {
            color[i] = value;
        }
    }
}

// Only the numeric type comes from numericSource; widths and swizzle still come from format. If
// either format is unknown the colour stays as it was.
void ConvertRawColorToFloat(const Platform::SwizzledFormat& format, uint32_t numericSource, uint32_t color[4]) {
    const Platform::FormatInfo* numeric = Platform::GetFormatInfo(numericSource);
    if (Platform::GetFormatInfo(format.format) == nullptr || numeric == nullptr) {
        return;
    }
    ConvertRawColor(format, numeric->numericFormat, RawColorReading::View, color);
}

} // namespace Formats
