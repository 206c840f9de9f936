// Raw channel bits of a colour read back into the values a shader would
// see: normalised channels become floats, integer channels keep or extend
// their bits, small floats widen.
#include "core/Formats.h"
#include "core/NumericConversions.h"

#include <cmath>
#include <cstring>

namespace Formats {

namespace {

uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// IEC 61966-2-1's decoding transfer.
float SrgbToLinear(float x) { return x <= 0.04045f ? x / 12.92f : float(std::pow((double(x) + 0.055) / 1.055, 2.4)); }

} // namespace

void ConvertRawColorToFloat(const Platform::SwizzledFormat& format, uint32_t numericSource, uint32_t color[4]) {
    const Platform::FormatInfo* layout = Platform::GetFormatInfo(format.format);
    const Platform::FormatInfo* numeric = Platform::GetFormatInfo(numericSource);
    if (layout == nullptr || numeric == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t selector = format.swizzle[i];
        const uint32_t source = selector <= Platform::SwizzleOne ? i : selector - Platform::SwizzleX;
        if (source >= 4) {
            continue;
        }
        const uint32_t n = layout->bitCount[source];
        if (n == 0 || n > 32) {
            continue;
        }
        const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
        const uint32_t raw = color[i] & mask;
        switch (numeric->numericFormat) {
        case Platform::NumericUnorm:
        case Platform::NumericSrgb: {
            float value = float(double(raw) / double(mask));
            if (numeric->numericFormat == Platform::NumericSrgb && i < 3) {
                value = SrgbToLinear(value);
            }
            color[i] = FloatBits(value);
            break;
        }
        case Platform::NumericSnorm: {
            const int64_t extended = (raw & (1ull << (n - 1))) != 0 ? int64_t(raw) - (int64_t(1) << n) : int64_t(raw);
            color[i] = FloatBits(float(double(extended) / double((int64_t(1) << (n - 1)) - 1)));
            break;
        }
        case Platform::NumericUint: color[i] = raw; break;
        case Platform::NumericSint:
            if (n < 32 && (color[source] & (1u << (n - 1))) != 0) {
                color[i] = raw | ~mask;
            }
            break;
        case Platform::NumericFloat:
        case Platform::NumericDepthStencil:
            if (n == 10) {
                color[i] = FloatBits(Platform::SmallFloatToFloat(raw, Platform::kFloat10Desc));
            } else if (n == 11) {
                color[i] = FloatBits(Platform::SmallFloatToFloat(raw, Platform::kFloat11Desc));
            } else if (n == 16) {
                color[i] = FloatBits(Platform::SmallFloatToFloat(raw, Platform::kFloat16Desc));
            } else if (n != 32) {
                color[i] = 0;
            }
            break;
        default: break;
        }
    }
}

} // namespace Formats
