/*
 * Checks the format table, the conversions between related formats, and colour conversion in both
 * directions: floats packed into channel bits for a clear, and raw channel bits read back as
 * floats or integers. Formats are given by numeric id, and a swizzle beside the id says which
 * channel each position stands for. Floats travel through uint32_t arrays as bit patterns, which
 * AsFloat and Bits translate. Several raw inputs carry bits above the channel's width to show what
 * happens to them.
 */
#include "core/Formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace Platform;
using namespace Formats;

SwizzledFormat Identity(uint32_t format) { return SwizzledFormat{format, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}}; }

// Feeds one value to all four channels, so position only selects which result is looked at. That
// matters for formats that treat alpha differently, such as 38 below.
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
    // 0 is the answer when the layout has no format of the wanted kind, and also for an id outside
    // the table, as with 500 below.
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
    // The second id lends only its numeric kind: 32 keeps its own layout and becomes 36, the Uint
    // format of that layout.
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
    // Unorm scales by 255 and rounds: 0.5 gives 127.5, hence 128. Input outside 0 to 1 is clamped
    // and NaN becomes 0.
    EXPECT_EQ(Pack1(14, 0.5f), 128u);
    EXPECT_EQ(Pack1(14, 1.0f), 255u);
    EXPECT_EQ(Pack1(14, 2.0f), 255u);
    EXPECT_EQ(Pack1(14, -1.0f), 0u);
    EXPECT_EQ(Pack1(14, nan), 0u);
    // Signed results are sign-extended to 32 bits, not cut to the channel: -127 is 0xFFFFFF81
    // here. Snorm stops at -127, while the signed integer case below reaches -128.
    EXPECT_EQ(Pack1(15, -1.0f), static_cast<uint32_t>(-127));
    EXPECT_EQ(Pack1(15, 1.0f), 127u);
    // The sRGB curve lifts 0.5 to about 0.7354, and 0.7354 * 255 = 187.5 gives 188. Position 3 is
    // alpha, which stays linear and gives 128 as in Unorm.
    EXPECT_EQ(Pack1(38, 0.5f, 0), 188u);
    EXPECT_EQ(Pack1(38, 0.5f, 3), 128u);
    EXPECT_EQ(Pack1(56, 1.0f), 0x3C00u);
    EXPECT_EQ(Pack1(18, 300.0f), 255u);
    EXPECT_EQ(Pack1(19, -300.0f), static_cast<uint32_t>(-128));
}

TEST(PackClearColor, ZeroAndOneSwizzlesLeaveZero) {
    const float color[4] = {1, 1, 1, 1};
    // Filled with 9 so that a 0 afterwards shows that PackClearColor wrote the entry. A constant
    // selector names no channel to store into, so even SwizzleOne yields 0.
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
    // A channel's value is mantissa / 512 * 2^(exponent - 15): 1 is 256 / 512 * 2. The largest is
    // 511 / 512 * 65536 = 65408, so 1e6 is clamped to it.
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
    // Moves values from colour order to the order of the channels in the element. Only the third
    // colour component is nonzero besides alpha; its selector is X, so its 1023 arrives in
    // placed[0].
    ReverseSwizzleColor(bgra, converted, placed);
    EXPECT_EQ(placed[0], 1023u);
    EXPECT_EQ(placed[2], 0u);
    // Channels fill the word from the low bits up: 1023 | 0 << 10 | 1023 << 20 | 3 << 30 =
    // 0xFFF003FF.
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

namespace {

// Copies the bits instead of converting the number; reading through a cast pointer would break the
// aliasing rules.
float AsFloat(uint32_t bits) {
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(ConvertRawColorToFloat, PerNumericFormat) {
    // One channel of 8 bits, read as each numeric format of that layout.
    struct Case {
        uint32_t numericSource;
        uint32_t raw;
        float expected;
    };
    const Case cases[] = {
        {14, 0xFF, 1.0f},     {14, 0x33, 0.2f},  {20, 0xFF, 1.0f}, {20, 0x00, 0.0f},
        {20, 0x80, 0.21586f}, {15, 0x81, -1.0f}, {15, 0x7F, 1.0f}, {15, 0x80, -128.0f / 127.0f},
    };
    for (const Case& c : cases) {
        // 0xF00 sets bits above the 8-bit channel, which must be ignored: 0xF33 still reads as 51
        // / 255 = 0.2. Snorm 0x80 is -128 and gives -128 / 127, slightly below -1, because this
        // reading does not clamp it.
        uint32_t color[4] = {c.raw | 0xF00, 0, 0, 0};
        ConvertRawColorToFloat(Identity(14), c.numericSource, color);
        EXPECT_NEAR(AsFloat(color[0]), c.expected, 1e-5) << c.numericSource << " " << c.raw;
    }
    uint32_t color[4] = {0x1FF, 0, 0, 0};
    ConvertRawColorToFloat(Identity(18), 18, color);
    EXPECT_EQ(color[0], 0xFFu) << "unsigned integers keep their bits";
    color[0] = 0x80;
    ConvertRawColorToFloat(Identity(19), 19, color);
    EXPECT_EQ(color[0], 0xFFFFFF80u) << "signed integers are extended";
    color[0] = 0x7F;
    ConvertRawColorToFloat(Identity(19), 19, color);
    EXPECT_EQ(color[0], 0x7Fu);
}

TEST(ConvertRawColorToFloat, SwizzleSourcesSrgbAlphaAndSmallFloats) {
    // Four 8-bit channels: the sRGB curve is for colour, alpha stays linear;
    // zero and one selectors read their own channel.
    uint32_t color[4] = {0x80, 0xFF, 0x00, 0x80};
    // The selectors decide how each position is read, but values stay where they are: color[0] is
    // still computed from 0x80 although its selector is Y.
    ConvertRawColorToFloat({32, {SwizzleY, SwizzleX, SwizzleZero, SwizzleW}}, 38, color);
    EXPECT_NEAR(AsFloat(color[0]), 0.21586f, 1e-5);
    EXPECT_FLOAT_EQ(AsFloat(color[1]), 1.0f);
    EXPECT_FLOAT_EQ(AsFloat(color[2]), 0.0f);
    EXPECT_NEAR(AsFloat(color[3]), 128.0f / 255.0f, 1e-6);

    // 10-, 11- and 11-bit floats: 1.0 is exponent 15 with no mantissa,
    // above 5 and 6 mantissa bits.
    uint32_t packed[4] = {15u << 5, 15u << 6, 16u << 6, 0x1234};
    ConvertRawColorToFloat(Identity(40), 40, packed);
    EXPECT_FLOAT_EQ(AsFloat(packed[0]), 1.0f);
    EXPECT_FLOAT_EQ(AsFloat(packed[1]), 1.0f);
    EXPECT_FLOAT_EQ(AsFloat(packed[2]), 2.0f);
    EXPECT_EQ(packed[3], 0x1234u) << "a channel the format lacks is left alone";

    // Bit 16 lies above the half float and is dropped, leaving 0x3C00, which is 1.0.
    uint32_t half[4] = {0x13C00, 0, 0, 0};
    ConvertRawColorToFloat(Identity(56), 56, half);
    EXPECT_FLOAT_EQ(AsFloat(half[0]), 1.0f);
    uint32_t single[4] = {0x40490FDB, 0, 0, 0};
    ConvertRawColorToFloat(Identity(74), 74, single);
    EXPECT_EQ(single[0], 0x40490FDBu) << "32-bit floats keep their bits";
}

} // namespace

namespace {

// Inverse of AsFloat; it lets the tables below hold expected floats and expected integers in one
// uint32_t column.
uint32_t Bits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

TEST(ConvertRawColor, ViewAndShaderExportReadingsPerNumericFormat) {
    // One 8-bit channel with bits above it; a view keeps integer bits and
    // leaves what it cannot read, a clear shader exports floats.
    struct Case {
        uint32_t numeric;
        uint32_t raw;
        uint32_t view;
        uint32_t shader;
        bool nearly; // a curve or a quotient: compared within 1e-5
    };
    // The loop adds 0xF00 to each raw value. A view leaves Uscaled, Sscaled and None as they are,
    // so 0x05 stays 0xF05, while a shader export masks first and gives 5.0. Snorm 0x80 also splits
    // the two: the export clamps -128 / 127 to -1.
    const Case cases[] = {
        {NumericUnorm, 0x33, Bits(0.2f), Bits(0.2f), true},
        {NumericSrgb, 0x80, Bits(0.21586f), Bits(0.21586f), true},
        {NumericSnorm, 0x7F, Bits(1.0f), Bits(1.0f), false},
        {NumericSnorm, 0x81, Bits(-1.0f), Bits(-1.0f), false},
        {NumericSnorm, 0x80, Bits(-128.0f / 127.0f), Bits(-1.0f), false},
        {NumericUint, 0xFF, 0xFFu, Bits(255.0f), false},
        {NumericSint, 0x80, 0xFFFFFF80u, Bits(-128.0f), false},
        {NumericSint, 0x7F, 0x7Fu, Bits(127.0f), false},
        {NumericUscaled, 0x05, 0xF05u, Bits(5.0f), false},
        {NumericSscaled, 0xFE, 0xFFEu, Bits(-2.0f), false},
        {NumericNone, 0x12, 0xF12u, 0u, false},
    };
    for (const Case& c : cases) {
        for (const RawColorReading reading : {RawColorReading::View, RawColorReading::ShaderExport}) {
            uint32_t color[4] = {c.raw | 0xF00, 0, 0, 0};
            // Format 14 supplies only the 8-bit layout; the numeric kind comes from the separate
            // argument, so one layout serves the whole table.
            ConvertRawColor(Identity(14), c.numeric, reading, color);
            const uint32_t expected = reading == RawColorReading::View ? c.view : c.shader;
            if (c.nearly) {
                EXPECT_NEAR(AsFloat(color[0]), AsFloat(expected), 1e-5) << c.numeric << " " << c.raw;
            } else {
                EXPECT_EQ(color[0], expected)
                    << c.numeric << " " << c.raw << " view " << (reading == RawColorReading::View);
            }
        }
    }
}

TEST(ConvertRawColor, ConstantAndAbsentChannelsAndSwizzledSignedIntegers) {
    // Four 8-bit unorm channels, the third read through a constant selector.
    uint32_t view[4] = {0xFF, 0x00, 0xFF, 0x33};
    uint32_t shader[4] = {0xFF, 0x00, 0xFF, 0x33};
    const SwizzledFormat rgba = {32, {SwizzleX, SwizzleY, SwizzleOne, SwizzleW}};
    ConvertRawColor(rgba, NumericUnorm, RawColorReading::View, view);
    ConvertRawColor(rgba, NumericUnorm, RawColorReading::ShaderExport, shader);
    EXPECT_EQ(view[2], Bits(1.0f)) << "a view reads the constant's own channel";
    EXPECT_EQ(shader[2], 0u);
    EXPECT_NEAR(AsFloat(shader[3]), 0.2f, 1e-6);

    // One channel: a view leaves the others, a shader exports 0 for them.
    uint32_t single[4] = {0xFF, 7, 7, 7};
    ConvertRawColor(Identity(14), NumericUnorm, RawColorReading::ShaderExport, single);
    EXPECT_EQ(single[1], 0u);
    EXPECT_EQ(single[3], 0u);

    // Two signed channels swapped: each is extended by its own sign.
    uint32_t swapped[4] = {0x01, 0x80, 0, 0};
    // The values keep their positions: 0x01 has a clear sign bit and stays, 0x80 has it set and
    // becomes 0xFFFFFF80.
    ConvertRawColor({29, {SwizzleY, SwizzleX, SwizzleZero, SwizzleOne}}, NumericSint, RawColorReading::View, swapped);
    EXPECT_EQ(swapped[0], 0x01u);
    EXPECT_EQ(swapped[1], 0xFFFFFF80u);

    // An unknown layout: a view leaves the colour, a shader exports zeros.
    uint32_t unknown[4] = {1, 2, 3, 4};
    ConvertRawColor({FormatCount + 1, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}}, NumericUnorm, RawColorReading::View,
                    unknown);
    EXPECT_EQ(unknown[3], 4u);
    // The view call left 1, 2, 3, 4 in place, so the 0 checked below can only have been written by
    // this call.
    ConvertRawColor({FormatCount + 1, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}}, NumericUnorm,
                    RawColorReading::ShaderExport, unknown);
    EXPECT_EQ(unknown[0], 0u);
}

} // namespace
