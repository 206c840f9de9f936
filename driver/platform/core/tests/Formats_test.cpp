#include "core/Formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace Platform;
using namespace Formats;

SwizzledFormat Identity(uint32_t format) { return SwizzledFormat{format, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}}; }

uint32_t Pack1(uint32_t format, float value, uint32_t position = 0) {
    const float color[4] = {value, value, value, value};
    uint32_t out[4] = {};
    PackClearColor(Identity(format), color, out);
    return out[position];
}

TEST(FormatTable, RowsCarryTheirLayout) {
    const FormatInfo* rgba8 = GetFormatInfo(32);
    ASSERT_NE(rgba8, nullptr);
    EXPECT_EQ(rgba8->bitsPerElement, 32u);
    EXPECT_EQ(rgba8->numericFormat, NumericUnorm);
    EXPECT_EQ(GetFormatInfo(39)->numericFormat, NumericSnorm);
    EXPECT_EQ(GetFormatInfo(87)->properties, 3u);
    EXPECT_EQ(GetFormatInfo(158)->properties, 20u);
    EXPECT_EQ(GetFormatInfo(163)->bitsPerElement, 12u);
    EXPECT_EQ(GetFormatInfo(168), nullptr);
}

TEST(Formats, ConvertersFollowTheLayoutGroups) {
    EXPECT_EQ(ToSrgb(14), 20u);
    EXPECT_EQ(ToFloat(14), 0u);
    EXPECT_EQ(ToUnorm(158), 0u);
    EXPECT_EQ(ToSnorm(39), 33u);
    EXPECT_EQ(ToUnorm(48), 42u);
    EXPECT_EQ(ToSnorm(49), 43u);
    EXPECT_EQ(ToSint(72), 73u);
    EXPECT_EQ(ToSrgb(111), 112u);
    EXPECT_EQ(ToUscaled(155), 156u);
    EXPECT_EQ(ConvertNumericFormat(24, 164), 24u);
    EXPECT_EQ(ConvertNumericFormat(32, 58), 32u); // Unorm reference
    EXPECT_EQ(ConvertNumericFormat(32, 62), 36u); // Uint reference
    EXPECT_EQ(ToUnorm(500), 0u);
}

TEST(Formats, HaveSameLayout) {
    EXPECT_TRUE(HaveSameLayout(125, 126));
    EXPECT_FALSE(HaveSameLayout(125, 111));
    EXPECT_TRUE(HaveSameLayout(42, 47));
    EXPECT_FALSE(HaveSameLayout(39, 33));
    EXPECT_TRUE(HaveSameLayout(5, 5));
    EXPECT_FALSE(HaveSameLayout(1, 200));
}

TEST(PackClearColor, PerNumericFormat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Pack1(14, 0.5f), 128u);
    EXPECT_EQ(Pack1(14, 1.0f), 255u);
    EXPECT_EQ(Pack1(14, 2.0f), 255u);
    EXPECT_EQ(Pack1(14, -1.0f), 0u);
    EXPECT_EQ(Pack1(14, nan), 0u);
    EXPECT_EQ(Pack1(15, -1.0f), static_cast<uint32_t>(-127));
    EXPECT_EQ(Pack1(15, 1.0f), 127u);
    EXPECT_EQ(Pack1(38, 0.5f, 0), 188u);
    EXPECT_EQ(Pack1(38, 0.5f, 3), 128u);
    EXPECT_EQ(Pack1(56, 1.0f), 0x3C00u);
    EXPECT_EQ(Pack1(18, 300.0f), 255u);
    EXPECT_EQ(Pack1(19, -300.0f), static_cast<uint32_t>(-128));
}

TEST(PackClearColor, ZeroAndOneSwizzlesLeaveZero) {
    const float color[4] = {1, 1, 1, 1};
    uint32_t out[4] = {9, 9, 9, 9};
    PackClearColor(SwizzledFormat{32, {SwizzleX, SwizzleZero, SwizzleOne, SwizzleW}}, color, out);
    EXPECT_EQ(out[0], 255u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 255u);
}

TEST(PackClearColor, SharedExponent) {
    struct Case {
        float rgb;
        uint32_t mantissa;
        uint32_t exponent;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 256, 16}, Case{1e6f, 511, 31}}) {
        const float color[4] = {c.rgb, c.rgb, c.rgb, 0};
        uint32_t out[4] = {};
        PackClearColor(Identity(86), color, out);
        EXPECT_EQ(out[0], c.mantissa) << c.rgb;
        EXPECT_EQ(out[2], c.mantissa) << c.rgb;
        EXPECT_EQ(out[3], c.exponent) << c.rgb;
    }
}

TEST(ClearPath, SwizzledColorPacksIntoTheElement) {
    // (Z, Y, X, W) swizzle of a 10-10-10-2 format.
    const SwizzledFormat bgra{42, {SwizzleZ, SwizzleY, SwizzleX, SwizzleW}};
    const float color[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t converted[4] = {};
    uint32_t placed[4] = {};
    PackClearColor(bgra, color, converted);
    ReverseSwizzleColor(bgra, converted, placed);
    EXPECT_EQ(placed[0], 1023u);
    EXPECT_EQ(placed[2], 0u);
    const uint32_t raw[4] = {1023, 0, 1023, 3};
    uint32_t word = 0;
    PackRawColor(42, raw, &word);
    EXPECT_EQ(word, 0xFFF003FFu);
    uint8_t rg8[2] = {};
    const uint32_t two[4] = {0x12, 0x34, 0, 0};
    PackRawColor(24, two, rg8);
    EXPECT_EQ(rg8[0], 0x12);
    EXPECT_EQ(rg8[1], 0x34);
}

} // namespace
