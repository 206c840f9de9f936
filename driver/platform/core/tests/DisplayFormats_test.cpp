// Display-driver format codes to platform formats and back.
#include "core/DisplayFormats.h"

#include <gtest/gtest.h>

namespace {

using Platform::SwizzledFormat;

// One-letter selectors keep the tables below readable. O and N select the constants one and zero
// instead of a channel.
constexpr uint8_t X = Platform::SwizzleX, Y = Platform::SwizzleY, Z = Platform::SwizzleZ, W = Platform::SwizzleW,
                  O = Platform::SwizzleOne, N = Platform::SwizzleZero;

// Packs four characters with the first in the lowest byte, so "NV12" becomes 0x3231564E. The array
// reference of five takes exactly four characters and the terminator, and the uint8_t casts keep a
// negative char from spreading its sign into the higher bytes.
constexpr uint32_t FourCc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

TEST(DisplayFormats, CodesGiveFormatsSwizzlesAndFlags) {
    struct Case {
        uint32_t code;
        SwizzledFormat want;
        bool typeless, depth;
    } cases[] = {
        {21, {32, {Z, Y, X, W}}, false, false},
        {22, {32, {Z, Y, X, O}}, false, false},
        {35, {42, {Z, Y, X, W}}, false, false},
        {80, {50, {X, N, N, O}}, false, true},
        {371, {36, {X, Y, Z, W}}, true, false},
        {381, {74, {X, N, N, O}}, false, true},
        {421, {38, {Z, Y, X, O}}, true, false},
        {428, {100, {X, Y, Z, W}}, false, false},
        {FourCc("NV12"), {164, {X, Y, Z, O}}, false, false},
        {FourCc("DXT5"), {91, {X, Y, Z, W}}, false, false},
        // Unknown codes, just outside the blocks too.
        {27, {0, {X, N, N, O}}, false, false},
        {349, {0, {X, N, N, O}}, false, false},
        {429, {0, {X, N, N, O}}, false, false},
        {FourCc("NV13"), {0, {X, N, N, O}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Both flags start as the opposite of the wanted value, so a conversion that leaves one
        // unwritten fails the checks below.
        bool typeless = !c.typeless, depth = !c.depth;
        const SwizzledFormat got = Formats::FromDisplayFormat(c.code, &typeless, &depth);
        EXPECT_EQ(got.format, c.want.format);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got.swizzle[i], c.want.swizzle[i]) << i;
        }
        EXPECT_EQ(typeless, c.typeless);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(Formats::FromDisplayFormat(c.code).format, c.want.format) << "the flags are optional";
    }
}

// The swizzle and both flags take part in the choice, not just the format. Format 32 gives 21 as Z
// Y X W, 419 when typeless and 33 as X Y Z O, while a swizzle or flag no code stands for gives 0.
TEST(DisplayFormats, FormatsGiveTheirCodeOnlyForTheWholeSwizzle) {
    struct Case {
        SwizzledFormat format;
        // The flags stand in the parameter order of ToDisplayFormat, depth before typeless, which
        // is the reverse of the table in the test above.
        bool depth, typeless;
        uint32_t want;
    } cases[] = {
        {{32, {Z, Y, X, W}}, false, false, 21},
        {{32, {Z, Y, X, W}}, false, true, 419},
        {{32, {X, Y, Z, O}}, false, false, 33},
        {{32, {X, Y, Z, N}}, false, false, 0},
        {{50, {X, N, N, O}}, true, false, 80},
        {{50, {X, N, N, O}}, true, true, 392},
        {{74, {X, N, N, O}}, true, false, 381},
        {{84, {X, Y, N, O}}, true, true, 80},
        {{32, {Z, Y, X, W}}, true, false, 0},
        {{14, {X, O, O, O}}, false, false, 398},
        {{20, {X, N, N, O}}, false, true, 397},
        {{21, {N, N, N, X}}, false, false, 28},
        {{43, {Z, Y, X, W}}, false, true, 35},
        {{44, {Z, Y, X, W}}, false, true, 0},
        {{159, {X, Y, Z, O}}, false, false, FourCc("UYVY")},
        {{167, {X, Y, Z, O}}, false, true, FourCc("P010")},
        {{101, {X, Y, Z, W}}, false, false, 0},
        {{152, {X, Y, Z, W}}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.format);
        EXPECT_EQ(Formats::ToDisplayFormat(c.format, c.depth, c.typeless), c.want);
    }
}

// Every classic and second-block code comes back from its format, except
// A8, which reads its one channel as alpha but is written from its first.
TEST(DisplayFormats, NumberedCodesComeBackFromTheirFormats) {
    uint32_t known = 0;
    // Numbers below 1000 leave out the four-character codes, whose last character alone puts them
    // above 16 million.
    for (uint32_t code = 1; code < 1000; ++code) {
        bool typeless = false, depth = false;
        const SwizzledFormat format = Formats::FromDisplayFormat(code, &typeless, &depth);
        // Format 0 marks a code that is not known, so there is nothing to convert back.
        if (format.format == 0 || code == 28) {
            continue;
        }
        ++known;
        EXPECT_EQ(Formats::ToDisplayFormat(format, depth, typeless), code) << code;
    }
    // Without this the test would also pass if every code were unknown and the loop checked
    // nothing.
    EXPECT_GT(known, 0u);
}

TEST(DisplayFormats, DisplaysScanOutTheUnormTwinOfAnSrgbFormat) {
    const uint32_t srgb = Formats::ToSrgb(32);
    // A zero here would mean format 32 has no sRGB twin, and the next check would then test the
    // wrong thing.
    ASSERT_NE(srgb, 0u);
    EXPECT_EQ(Formats::LinearDisplayFormat(srgb), 32u);
    EXPECT_EQ(Formats::LinearDisplayFormat(32), 32u);
    // A format that is not sRGB, and even a number far outside the table, passes through
    // unchanged.
    EXPECT_EQ(Formats::LinearDisplayFormat(42), 42u);
    EXPECT_EQ(Formats::LinearDisplayFormat(9999), 9999u);
}

} // namespace
