#pragma once
// The view records the descriptor writers of both generations turn into
// descriptors, and the field conversions they share.
#include <cstdint>

namespace GfxIp {

struct BufferViewInfo {
    uint64_t gpuAddr;
    uint64_t range; // bytes
    uint64_t stride; // bytes; at most 14 bits wide (views are refused above)
    uint32_t format;
    uint8_t swizzle[4]; // 0 zero, 1 one, 2 X, 3 Y, 4 Z, 5 W
};
static_assert(sizeof(BufferViewInfo) == 32);

// An image view: the descriptor writers read the image it points at (a
// GfxIp::ViewImage).
struct ImageViewInfo {
    const void* image;
    uint32_t viewType; // 0 1D, 1 2D, 2 3D, 3 cube, 4 2D with a sample index
    uint32_t format;
    uint8_t swizzle[4];
    uint32_t aspect;
    uint32_t baseMip;
    uint32_t baseSlice;
    uint32_t mipCount;
    uint32_t sliceCount;
    float minLod;
    uint32_t samples; // view type 4
    uint32_t lowBits;
    uint32_t sliceOffset3d;
    uint32_t sliceCount3d;
    uint32_t filterClass;
    uint32_t flags;
};
static_assert(sizeof(ImageViewInfo) == 72);

namespace ImageViewFlag {
inline constexpr uint32_t Written = 1u << 0; // keeps metadata compression off
inline constexpr uint32_t SliceRange3d = 1u << 1;
inline constexpr uint32_t PaddedExtent = 1u << 2;
} // namespace ImageViewFlag

struct FmaskViewInfo {
    const void* image;
    uint32_t baseSlice;
    uint32_t sliceCount;
    uint32_t flags;
};
static_assert(sizeof(FmaskViewInfo) == 24);

struct SamplerInfo {
    uint32_t filterReduction; // 0-2
    uint32_t filter; // bits 0-1 magnification, 2-3 minification, 4-7 further fields
    uint32_t addressU;
    uint32_t addressV;
    uint32_t addressW;
    float mipLodBias;
    uint32_t maxAnisotropy;
    uint32_t compareFunc;
    float minLod;
    float maxLod;
    uint32_t borderColorType; // 0-3
    uint32_t borderColorIndex;
    float anisoThreshold;
    uint32_t perfMip;
    uint32_t flags;
};
static_assert(sizeof(SamplerInfo) == 60);

namespace SamplerFlag {
inline constexpr uint32_t Bit0 = 1u << 0;
inline constexpr uint32_t NoTuning = 1u << 1;
inline constexpr uint32_t Unnormalized = 1u << 2;
inline constexpr uint32_t Bit3 = 1u << 3;
inline constexpr uint32_t Bit4 = 1u << 4;
inline constexpr uint32_t Bit5 = 1u << 5;
inline constexpr uint32_t Bit6 = 1u << 6;
inline constexpr uint32_t AnisoThresholdGiven = 1u << 7;
} // namespace SamplerFlag

inline constexpr uint32_t BufferDescriptorDwords = 4;
inline constexpr uint32_t SamplerDescriptorDwords = 4;
inline constexpr uint32_t UntypedBufferWord3 = 0x24FAC;
// A stride's field in word 1 of a buffer descriptor.
inline constexpr uint64_t MaxBufferStride = 0x3FFF;

// Swizzle value 0-5 -> hardware channel select (other values select 0).
// Inline, as a shift out of the six three-bit selects packed in one word:
// every view descriptor takes four of them.
inline uint32_t ChannelSelect(uint8_t swizzle) {
    constexpr uint32_t Selects = 0u | 1u << 3 | 4u << 6 | 5u << 9 | 6u << 12 | 7u << 15;
    return swizzle < 6 ? (Selects >> (3u * swizzle)) & 7u : 0u;
}
// The four channel selects of a swizzle, three bits each.
inline uint32_t ChannelSelects(const uint8_t swizzle[4]) {
    return ChannelSelect(swizzle[0]) | ChannelSelect(swizzle[1]) << 3 | ChannelSelect(swizzle[2]) << 6 |
           ChannelSelect(swizzle[3]) << 9;
}
// Address mode 0-4 -> hardware code (other values give 0).
uint32_t AddressMode(uint32_t mode);
// The anisotropy ratio R of a sampler.
uint32_t AnisotropyRatio(const SamplerInfo& sampler);
// Clamp to [low, high], x256, to an integer limited to [minimum, maximum];
// a NaN gives 0.
int32_t FixedPoint8(float value, float low, float high, int32_t minimum, int32_t maximum);

} // namespace GfxIp

namespace GfxIp {

struct HwSettings;

// Where the older generations' sampler differs from the newest one's.
struct SamplerVariant {
    bool older;
    bool highBits; // word 0 bit 31 and word 2 bit 31 (older: levels 3 and 4 only)
};

// The four words of one sampler.
void WriteSamplerWords(const SamplerInfo& sampler, const HwSettings& settings, SamplerVariant variant,
                       uint32_t out[SamplerDescriptorDwords]);

} // namespace GfxIp
