#include "core/NumericConversions.h"

#include <bit>
#include <cmath>

namespace Platform {

const SmallFloatDesc kFloat16Desc = {16, 10, 5,   15,       0x8000,     0x3FF,      0x7C00,
                                     15, 15, -14, 65504.0f, 0x38800000, 0xC8000000, 13};
const SmallFloatDesc kFloat11Desc = {11, 6, 5, 0, 0, 0x3F, 0x7C0, 15, 15, -14, 65024.0f, 0x38800000, 0xC8000000, 17};
const SmallFloatDesc kFloat10Desc = {10, 5, 5, 0, 0, 0x1F, 0x3E0, 15, 15, -14, 64512.0f, 0x38800000, 0xC8000000, 18};

namespace {

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double Rounded(double v, bool round) {
    if (!round) {
        return v;
    }
    return v > 0 ? v + 0.5 : (v < 0 ? v - 0.5 : v);
}

} // namespace

uint32_t FloatToUnsignedFixed(float value, uint32_t intBits, uint32_t fracBits, bool round) {
    if (std::isnan(value)) {
        return 0;
    }
    double limit;
    double v;
    if (intBits >= 32) {
        limit = 4294967295.0;
        v = value > 0 ? value : 0.0;
    } else {
        const double s = std::ldexp(1.0, static_cast<int>(fracBits));
        const double largest = std::ldexp(1.0, static_cast<int>(intBits)) - 1.0 / s;
        if (intBits != 0) {
            limit = s * largest;
            v = Clamp(value, 0.0, largest) * s;
        } else {
            limit = s - 1.0;
            v = Clamp(value, 0.0, 1.0) * (s - 1.0);
        }
    }
    v = Rounded(v, round);
    if (v >= limit) {
        return static_cast<uint32_t>(limit);
    }
    return v <= 0 ? 0u : static_cast<uint32_t>(v);
}

uint32_t FloatToSignedFixed(float value, uint32_t intBits, uint32_t fracBits, bool round) {
    if (std::isnan(value)) {
        return 0;
    }
    double lower;
    double upper;
    double v;
    if (intBits >= 32) {
        lower = -2147483648.0;
        upper = 2147483647.0;
        v = value;
    } else {
        const double s = std::ldexp(1.0, static_cast<int>(fracBits));
        const double h = std::ldexp(1.0, static_cast<int>(fracBits) - 1) - 1.0;
        if (intBits != 0) {
            const double m = -std::ldexp(1.0, static_cast<int>(intBits) - 1);
            const double u = std::ldexp(1.0, static_cast<int>(intBits) - 1) - 1.0 / s;
            lower = s * m;
            upper = s * u;
            v = Clamp(value, m, u) * s;
        } else {
            lower = -h;
            upper = h;
            v = Clamp(value, -1.0, 1.0) * h;
        }
    }
    v = Rounded(v, round);
    int64_t result;
    if (v >= upper) {
        result = static_cast<int64_t>(upper);
    } else if (v <= lower) {
        result = static_cast<int64_t>(lower);
    } else {
        result = static_cast<int64_t>(v);
    }
    return static_cast<uint32_t>(result);
}

uint32_t FloatToSmallFloat(float value, const SmallFloatDesc& d) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = d.signMask != 0 ? ((bits >> 31) << d.signPosition) : 0;
    if (std::isnan(value)) {
        return d.mantissaMask | d.exponentMask;
    }
    if (d.signMask == 0 && value < 0) {
        return 0;
    }
    if (std::isinf(value)) {
        return sign | d.exponentMask;
    }
    const float magnitude = std::fabs(value);
    const uint32_t magBits = bits & 0x7FFFFFFF;
    if (magnitude > d.largestFinite) {
        return sign | (((1u << d.exponentBits) - 2) << d.mantissaBits) | d.mantissaMask;
    }
    if (magBits >= d.smallestNormalBits) {
        return sign | ((magBits + d.rebiasAddend) >> d.mantissaShift);
    }
    const int32_t exponent = static_cast<int32_t>((magBits >> 23) & 0xFF) - 127;
    const int32_t k = d.minExponent - exponent;
    if (k > 23) {
        return sign;
    }
    return sign | ((((magBits & 0x7FFFFF) | 0x800000) >> k) >> d.mantissaShift);
}

float SmallFloatToFloat(uint32_t bits, const SmallFloatDesc& d) {
    const uint32_t v = bits & ((1u << d.totalBits) - 1);
    const uint32_t exponent = (v & d.exponentMask) >> d.mantissaBits;
    uint32_t mantissa = v & d.mantissaMask;
    const uint32_t sign = d.signMask != 0 ? ((v >> d.signPosition) & 1u) << 31 : 0;
    const uint32_t allOnes = (1u << d.exponentBits) - 1;
    uint32_t out;
    if (exponent == allOnes) {
        out = sign | 0x7F800000 | (mantissa << d.mantissaShift);
    } else if (exponent != 0) {
        out = sign | ((exponent - d.exponentBias + 127) << 23) | (mantissa << d.mantissaShift);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        int32_t e = d.minExponent;
        while ((mantissa & (1u << d.mantissaBits)) == 0) {
            mantissa <<= 1;
            --e;
        }
        mantissa &= d.mantissaMask;
        out = sign | (static_cast<uint32_t>(e + 127) << 23) | (mantissa << d.mantissaShift);
    }
    return std::bit_cast<float>(out);
}

uint32_t FloatToFloatChannel(float value, uint32_t channelBits) {
    switch (channelBits) {
    case 32: return std::bit_cast<uint32_t>(value);
    case 16: return FloatToSmallFloat(value, kFloat16Desc);
    case 11: return FloatToSmallFloat(value, kFloat11Desc);
    case 10: return FloatToSmallFloat(value, kFloat10Desc);
    default: return 0;
    }
}

uint32_t FloorLog2(uint64_t value) {
    uint32_t n = 0;
    while (value > 1) {
        value >>= 1;
        ++n;
    }
    return n;
}

} // namespace Platform
