#include "gfxip/DescriptorRecords.h"

#include <cmath>

namespace GfxIp {

uint32_t AddressMode(uint32_t mode) {
    static constexpr uint32_t kModes[5] = {0, 1, 2, 3, 6};
    return mode < 5 ? kModes[mode] : 0;
}

uint32_t AnisotropyRatio(const SamplerInfo& sampler) {
    const uint32_t mag = sampler.filter & 3u;
    const uint32_t min = (sampler.filter >> 2) & 3u;
    const bool anisotropic = mag >= 2 || min >= 2;
    const uint32_t n = sampler.maxAnisotropy;
    if (!anisotropic || n <= 1) {
        return 0;
    }
    if (n <= 3) {
        return 1;
    }
    if (n <= 7) {
        return 2;
    }
    if (n <= 15) {
        return 3;
    }
    return n == 16 ? 4 : 0;
}

int32_t FixedPoint8(float value, float low, float high, int32_t minimum, int32_t maximum) {
    if (std::isnan(value)) {
        return 0;
    }
    const float clamped = value < low ? low : (value > high ? high : value);
    const int32_t fixed = static_cast<int32_t>(clamped * 256.0f);
    return fixed < minimum ? minimum : (fixed > maximum ? maximum : fixed);
}

} // namespace GfxIp

#include "gfxip/HwLayer.h"

namespace GfxIp {

void WriteSamplerWords(const SamplerInfo& s, const HwSettings& settings, SamplerVariant variant,
                       uint32_t out[SamplerDescriptorDwords]) {
    const uint32_t r = AnisotropyRatio(s);
    const auto flag = [&s](uint32_t bit) { return (s.flags & bit) != 0 ? 1u : 0u; };
    uint32_t perfMip = 0;
    uint32_t threshold = 0;
    uint32_t bias = 0;
    uint32_t secondary = 0;
    if ((s.flags & SamplerFlag::NoTuning) == 0) {
        perfMip = settings.samplerPerfMip != 0 ? settings.samplerPerfMip : (s.perfMip != 0 ? s.perfMip : r + 6);
        if ((s.flags & SamplerFlag::AnisoThresholdGiven) != 0) {
            const float t = s.anisoThreshold * 8.0f;
            threshold = std::isnan(t) || t <= 0.0f ? 0u : (t >= 7.0f ? 7u : static_cast<uint32_t>(t));
        } else {
            threshold = settings.samplerAnisoThreshold != 0 ? settings.samplerAnisoThreshold : r / 2;
        }
        bias = settings.samplerAnisoBias != 0 ? settings.samplerAnisoBias : r;
        secondary = settings.samplerSecondaryBias;
    }
    uint32_t w0 = AddressMode(s.addressU) | AddressMode(s.addressV) << 3 | AddressMode(s.addressW) << 6;
    w0 |= (r & 7u) << 9 | (s.compareFunc & 7u) << 12 | flag(SamplerFlag::Unnormalized) << 15;
    w0 |= (threshold & 7u) << 16 | (bias & 0x3Fu) << 21 | flag(SamplerFlag::Bit3) << 27;
    w0 |= (1u - flag(SamplerFlag::Bit4)) << 28 | (s.filterReduction & 3u) << 29;
    if (variant.highBits) {
        w0 |= (1u - flag(SamplerFlag::Bit0)) << 31;
    }
    const auto lod = [](float v) { return static_cast<uint32_t>(FixedPoint8(v, 0.0f, 15.996094f, 0, 0xFFF)); };
    const uint32_t w1 = lod(s.minLod) | lod(s.maxLod) << 12 | (perfMip & 0xFu) << 24;
    const int32_t lodBias = FixedPoint8(s.mipLodBias, -32.0f, 31.996094f, -8192, 8191);
    uint32_t w2 = (static_cast<uint32_t>(lodBias) & 0x3FFFu) | (secondary & 0x3Fu) << 14 | (s.filter & 0xFFu) << 20;
    w2 |= (1u - flag(SamplerFlag::Bit6)) << 28;
    if (variant.older) {
        w2 |= (settings.samplerSwitchA ? 0u : 1u) << 29 | (settings.samplerSwitchB & 1u) << 30;
    } else {
        w2 |= flag(SamplerFlag::Bit5) << 29 | (settings.samplerFlag & 1u) << 30;
    }
    if (variant.highBits) {
        w2 |= 1u << 31;
    }
    static constexpr uint32_t kBorderTypes[4] = {2, 0, 1, 3};
    uint32_t w3 = kBorderTypes[s.borderColorType & 3u] << 30;
    if (s.borderColorType == 3) {
        w3 |= s.borderColorIndex & 0xFFFu;
    }
    if (settings.borderColorOverride) {
        w3 &= ~(0xFFFu | (3u << 30));
    }
    out[0] = w0;
    out[1] = w1;
    out[2] = w2;
    out[3] = w3;
}

} // namespace GfxIp
