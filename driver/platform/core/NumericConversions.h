#pragma once
#include <cstdint>

namespace Platform {

// How one small floating-point channel format lays out its bits.
struct SmallFloatDesc {
    uint32_t totalBits;
    uint32_t mantissaBits;
    uint32_t exponentBits;
    uint32_t signPosition;
    uint32_t signMask;
    uint32_t mantissaMask;
    uint32_t exponentMask;
    uint32_t exponentBias;
    uint32_t maxExponent;
    int32_t minExponent;
    float largestFinite;
    uint32_t smallestNormalBits;
    uint32_t rebiasAddend;
    uint32_t mantissaShift;
};

extern const SmallFloatDesc kFloat16Desc;
extern const SmallFloatDesc kFloat11Desc;
extern const SmallFloatDesc kFloat10Desc;

uint32_t FloatToUnsignedFixed(float value, uint32_t intBits, uint32_t fracBits, bool round);
uint32_t FloatToSignedFixed(float value, uint32_t intBits, uint32_t fracBits, bool round);
uint32_t FloatToSmallFloat(float value, const SmallFloatDesc& desc);
float SmallFloatToFloat(uint32_t bits, const SmallFloatDesc& desc);
uint32_t FloatToFloatChannel(float value, uint32_t channelBits);
uint32_t FloorLog2(uint64_t value);

} // namespace Platform
