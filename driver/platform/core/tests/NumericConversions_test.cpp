/*
 * Checks conversions between 32-bit floats and small floats, fixed-point numbers and channel bits,
 * mostly at the edges: NaN, infinity, denormals, values out of range and missing sign bits.
 * Encoding and decoding share some values, so the two directions can be compared.
 */
#include "core/NumericConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Platform;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(FloatToSmallFloat, EncodesEachFormat) {
    struct Case {
        const SmallFloatDesc* desc;
        float value;
        uint32_t bits;
    };
    // Finite values too large for a format become its largest finite value, not infinity: 70000
    // gives 0x7BFF. Formats without a sign turn -1 into 0. For 40000 in 11 bits, the exponent
    // field is 30 and the mantissa 0.2207 * 64 is cut to 14, giving 0x780 + 0xE = 0x78E.
    const Case cases[] = {
        {&kFloat16Desc, 1.0f, 0x3C00},     {&kFloat16Desc, -2.0f, 0xC000},   {&kFloat16Desc, 70000.0f, 0x7BFF},
        {&kFloat16Desc, kInf, 0x7C00},     {&kFloat16Desc, -kInf, 0xFC00},   {&kFloat16Desc, kNaN, 0x7FFF},
        {&kFloat16Desc, 5.9604645e-8f, 1}, {&kFloat16Desc, 1e-10f, 0},       {&kFloat11Desc, -1.0f, 0},
        {&kFloat11Desc, kNaN, 0x7FF},      {&kFloat11Desc, 40000.0f, 0x78E}, {&kFloat11Desc, 70000.0f, 0x7BF},
        {&kFloat10Desc, 1.0f, 0x1E0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToSmallFloat(c.value, *c.desc), c.bits) << c.value << " into " << c.desc->totalBits;
    }
}

TEST(SmallFloatToFloat, DecodesNormalsDenormalsAndSpecials) {
    EXPECT_FLOAT_EQ(SmallFloatToFloat(0x0001, kFloat16Desc), std::ldexp(1.0f, -24));
    EXPECT_FLOAT_EQ(SmallFloatToFloat(0x3C00, kFloat16Desc), 1.0f);
    EXPECT_FLOAT_EQ(SmallFloatToFloat(0xC000, kFloat16Desc), -2.0f);
    EXPECT_FLOAT_EQ(SmallFloatToFloat(0x7BFF, kFloat16Desc), 65504.0f);
    EXPECT_TRUE(std::isinf(SmallFloatToFloat(0x7C00, kFloat16Desc)));
    EXPECT_TRUE(std::isnan(SmallFloatToFloat(0x7FF, kFloat11Desc)));
    // The cut mantissa shows on the way back: (1 + 14/64) * 32768 = 39936, not 40000.
    EXPECT_FLOAT_EQ(SmallFloatToFloat(0x78E, kFloat11Desc), 39936.0f);
    // Bits above the format's ten are ignored.
    EXPECT_FLOAT_EQ(SmallFloatToFloat(0x1E0 | 0xFC00, kFloat10Desc), 1.0f);
    EXPECT_EQ(SmallFloatToFloat(0x8000, kFloat16Desc), -0.0f);
}

TEST(FixedPoint, ClampsRoundsAndSaturates) {
    EXPECT_EQ(FloatToUnsignedFixed(300.0f, 8, 0, false), 255u);
    EXPECT_EQ(FloatToUnsignedFixed(1.0f, 0, 8, true), 255u);
    EXPECT_EQ(FloatToUnsignedFixed(kNaN, 8, 0, false), 0u);
    EXPECT_EQ(FloatToUnsignedFixed(-5.0f, 8, 0, false), 0u);
    // With 4 fraction bits the value is scaled by 16: 2.5 * 16 = 40.
    EXPECT_EQ(FloatToUnsignedFixed(2.5f, 4, 4, false), 40u);
    EXPECT_EQ(FloatToUnsignedFixed(5e9f, 32, 0, false), 0xFFFFFFFFu);
    // Clamped to -128, then sign-extended to all 32 bits rather than masked to 8.
    EXPECT_EQ(FloatToSignedFixed(-200.0f, 8, 0, false), 0xFFFFFF80u);
    EXPECT_EQ(FloatToSignedFixed(200.0f, 8, 0, false), 127u);
    EXPECT_EQ(FloatToSignedFixed(-1.6f, 8, 0, true), static_cast<uint32_t>(-2));
    EXPECT_EQ(FloatToSignedFixed(kNaN, 8, 0, true), 0u);
    EXPECT_EQ(FloatToSignedFixed(-3e9f, 32, 0, false), 0x80000000u);
}

TEST(FloatToFloatChannel, DispatchesByWidth) {
    EXPECT_EQ(FloatToFloatChannel(1.0f, 32), 0x3F800000u);
    EXPECT_EQ(FloatToFloatChannel(1.0f, 16), 0x3C00u);
    EXPECT_EQ(FloatToFloatChannel(1.0f, 11), 0x3C0u);
    EXPECT_EQ(FloatToFloatChannel(1.0f, 10), 0x1E0u);
    // A width with no float format gives 0 instead of an error.
    EXPECT_EQ(FloatToFloatChannel(1.0f, 8), 0u);
}

TEST(FloorLog2, CountsHalvings) {
    EXPECT_EQ(FloorLog2(0), 0u);
    EXPECT_EQ(FloorLog2(1), 0u);
    EXPECT_EQ(FloorLog2(2), 1u);
    EXPECT_EQ(FloorLog2(4097), 12u);
    EXPECT_EQ(FloorLog2(~uint64_t{0}), 63u);
}

} // namespace
