#include "gfxip/ClearColorValues.h"

#include "core/NumericConversions.h"

#include <cmath>
#include <cstring>

namespace GfxIp {

namespace {

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t ToBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

int32_t SignExtend(uint32_t value, uint32_t width) {
    if (width == 0 || width >= 32) {
        return static_cast<int32_t>(value);
    }
    const uint32_t sign = 1u << (width - 1);
    value &= (sign << 1) - 1;
    return static_cast<int32_t>((value ^ sign) - sign);
}

float SmallFloat(uint32_t value, uint32_t width) {
    switch (width) {
    case 32: return FromBits(value);
    case 16: return ::Platform::SmallFloatToFloat(value, ::Platform::kFloat16Desc);
    case 11: return ::Platform::SmallFloatToFloat(value, ::Platform::kFloat11Desc);
    case 10: return ::Platform::SmallFloatToFloat(value, ::Platform::kFloat10Desc);
    default: return 0.0f;
    }
}

float Linearise(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

} // namespace

void PackedClearColor(const ::Platform::SwizzledFormat& format, const ClearColor& color, uint32_t out[4]) {
    if (color.type == ClearColor::TypeFloat) {
        float floats[4];
        std::memcpy(floats, color.values, sizeof floats);
        Formats::PackClearColor(format, floats, out);
    } else {
        std::memcpy(out, color.values, sizeof color.values);
    }
}

void UnpackColorToFloat(const ::Platform::SwizzledFormat& widths, uint32_t numeric, uint32_t values[4]) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(widths.format);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t s = widths.swizzle[i];
        const uint32_t w = info != nullptr && s >= ::Platform::SwizzleX && s <= ::Platform::SwizzleW
                               ? info->bitCount[s - ::Platform::SwizzleX]
                               : 0;
        const uint32_t v = values[i];
        const uint32_t max = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1;
        float f = 0.0f;
        if (w != 0) {
            switch (numeric) {
            case ::Platform::NumericUnorm: f = static_cast<float>(v & max) / static_cast<float>(max); break;
            case ::Platform::NumericSrgb: {
                const float c = static_cast<float>(v & max) / static_cast<float>(max);
                f = i < 3 ? Linearise(c) : c;
                break;
            }
            case ::Platform::NumericSnorm: {
                const float c = static_cast<float>(SignExtend(v, w)) / static_cast<float>(max >> 1);
                f = c < -1.0f ? -1.0f : c;
                break;
            }
            case ::Platform::NumericUscaled:
            case ::Platform::NumericUint: f = static_cast<float>(v & max); break;
            case ::Platform::NumericSscaled:
            case ::Platform::NumericSint: f = static_cast<float>(SignExtend(v, w)); break;
            case ::Platform::NumericFloat: f = SmallFloat(v, w); break;
            default: f = 0.0f; break;
            }
        }
        values[i] = ToBits(f);
    }
}

} // namespace GfxIp
