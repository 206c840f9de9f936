// Export-format codes and colour-target swap modes of channel formats.
#include "core/ChannelFormat.h"
#include "core/ColorExport.h"

#include <gtest/gtest.h>

namespace {

using namespace Formats;
using Platform::SwizzleOne;
using Platform::SwizzleW;
using Platform::SwizzleX;
using Platform::SwizzleY;
using Platform::SwizzleZ;
using Platform::SwizzleZero;

TEST(ExportFormats, CodesOfTheFormatsThatHaveOne) {
    struct Case {
        uint32_t format;
        uint32_t code;
    };
    const Case cases[] = {
        {X32_Uint, 1},
        {X32_Float, 1},
        {X32Y32_Uint, 0},
        {X11Y11Z10_Float, 3},
        {X10Y11Z11_Float, 0},
        {X10Y10Z10W2_Unorm, 4},
        {X10Y10Z10W2_Uscaled, 4},
        {X10Y10Z10W2_Snorm, 0},
        {X10Y10Z10W2_Uint, 0},
        {X8_Unorm, 5},
        {X8_Srgb, 5},
        {A8_Unorm, 0},
        {L8_Unorm, 5},
        {P8_Uint, 5},
        {X8Y8_Sint, 5},
        {L8A8_Unorm, 5},
        {X8Y8Z8W8_Srgb, 5},
        {U8V8_Snorm_L8W8_Unorm, 0},
        {X5Y6Z5_Unorm, 6},
        {X5Y5Z5W1_Uscaled, 7},
        {X1Y5Z5W5_Unorm, 0},
        {X4Y4Z4W4_Unorm, 8},
        {X4Y4_Unorm, 0},
        {X16Y16_Float, 9},
        {X16_Float, 10},
        {L16_Unorm, 10},
        {X16Y16Z16W16_Float, 0},
        {D16_Unorm_S8_Uint, 0},
        {Bc1_Unorm, 0},
        {NV12, 0},
        {P010, 0},
        {P010 + 1, 0},
        {0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportFormatOf(c.format), c.code) << c.format;
    }
    // No format has the code 2.
    for (uint32_t f = 0; f < Platform::FormatCount; ++f) {
        EXPECT_NE(ExportFormatOf(f), 2u) << f;
    }
}

TEST(ExportFormats, AlphaCodes) {
    const uint32_t expected[16] = {0, 0, 0, 0, 3, 6, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t code = 0; code < 16; ++code) {
        EXPECT_EQ(ExportFormatAlphaCode(code), expected[code]) << code;
    }
    // Every 16- and 32-bit format and the packed float one have none.
    for (uint32_t f : {X16_Unorm, X16Y16_Float, X32_Float, X11Y11Z10_Float}) {
        EXPECT_EQ(ExportFormatAlphaCode(ExportFormatOf(f)), 0u) << f;
    }
}

TEST(ComponentSwap, ModesByComponentCount) {
    struct Case {
        const char* name;
        uint32_t format;
        uint8_t x, y, z, w;
        uint32_t mode;
    };
    const Case cases[] = {
        {"four, natural", X8Y8Z8W8_Unorm, SwizzleX, SwizzleY, SwizzleZ, SwizzleW, 0},
        {"four, alpha one", X8Y8Z8W8_Unorm, SwizzleX, SwizzleY, SwizzleZ, SwizzleOne, 0},
        {"four, alpha zero falls back", X8Y8Z8W8_Unorm, SwizzleX, SwizzleY, SwizzleZ, SwizzleZero, 0},
        {"four, reversed", X8Y8Z8W8_Unorm, SwizzleW, SwizzleZ, SwizzleY, SwizzleX, 2},
        {"four, rotated", X8Y8Z8W8_Unorm, SwizzleY, SwizzleZ, SwizzleW, SwizzleX, 3},
        {"four, red and blue swapped", X8Y8Z8W8_Unorm, SwizzleZ, SwizzleY, SwizzleX, SwizzleW, 1},
        {"four, red and blue swapped, alpha one", X8Y8Z8W8_Unorm, SwizzleZ, SwizzleY, SwizzleX, SwizzleOne, 1},
        {"four, reversed needs W in x", X8Y8Z8W8_Unorm, SwizzleOne, SwizzleZ, SwizzleY, SwizzleX, 0},
        {"three, natural", X11Y11Z10_Float, SwizzleX, SwizzleY, SwizzleZ, SwizzleOne, 0},
        {"three, blue in w", X11Y11Z10_Float, SwizzleX, SwizzleY, SwizzleOne, SwizzleZ, 1},
        {"three, swapped", X11Y11Z10_Float, SwizzleZ, SwizzleY, SwizzleX, SwizzleOne, 2},
        {"three, red in w", X11Y11Z10_Float, SwizzleZ, SwizzleY, SwizzleOne, SwizzleX, 3},
        {"two, natural", X8Y8_Unorm, SwizzleX, SwizzleY, SwizzleZero, SwizzleOne, 0},
        {"two, green in w", X8Y8_Unorm, SwizzleX, SwizzleZero, SwizzleZero, SwizzleY, 1},
        {"two, swapped", X8Y8_Unorm, SwizzleY, SwizzleX, SwizzleZero, SwizzleOne, 2},
        {"two, red in w", X8Y8_Unorm, SwizzleY, SwizzleZero, SwizzleZero, SwizzleX, 3},
        {"one, in x", X8_Unorm, SwizzleX, SwizzleZero, SwizzleZero, SwizzleOne, 0},
        {"one, in y", X8_Unorm, SwizzleZero, SwizzleX, SwizzleZero, SwizzleOne, 1},
        {"one, in z is not examined", X8_Unorm, SwizzleZero, SwizzleZero, SwizzleX, SwizzleOne, 0},
        {"one, in w", A8_Unorm, SwizzleZero, SwizzleZero, SwizzleZero, SwizzleX, 3},
        {"no such format", 0xFFFF, SwizzleW, SwizzleZ, SwizzleY, SwizzleX, 0},
    };
    for (const Case& c : cases) {
        const Platform::SwizzledFormat f = {c.format, {c.x, c.y, c.z, c.w}};
        EXPECT_EQ(GetComponentSwap(f), c.mode) << c.name;
    }
}

} // namespace
