#include "DriverFixture.h"
#include "api/Formats.h"
#include "api/Messages.h"

#include <array>
#include <cstring>

namespace {

using namespace apitest;
using Gr::MakeFormat;

// Channel and numeric format numbers the cases name.
enum : uint32_t { R8 = 6, B8G8R8A8 = 9, R10G10B10A2 = 12, R16 = 13, R32 = 16, R32G8 = 21, BC7 = 30, P016 = 35 };
enum : uint32_t { Unorm = 1, Snorm = 2, Uint = 3, Float = 5, Srgb = 6, Ds = 7, Yuv = 8 };

std::string Swizzle(const Platform::SwizzledFormat& f) {
    std::string s;
    for (uint8_t c : f.swizzle) {
        s += "01XYZW"[c < 6 ? c : 0];
    }
    return s;
}

TEST(Formats, TheTranslationTableAtItsEdges) {
    struct Case {
        uint32_t channel;
        uint32_t numeric;
        uint32_t platform;
        const char* swizzle;
    };
    const Case cases[] = {
        {R8, Unorm, 14, "X001"},      {R8, Ds, 18, "X001"},
        {B8G8R8A8, Srgb, 38, "ZYXW"}, {R10G10B10A2, Float, 41, "XYZW"}, // the packed float shares 41
        {R32, Float, 74, "X001"},     {BC7, Srgb, 100, "XYZW"},
        {P016, Yuv, 166, "XYZ1"},     {P016, Unorm, 0, "XYZ1"},
        {R8, 0, 0, "X001"}, // the undefined column
        {R8, Yuv, 0, "0000"}, // YUV cells of other rows are wholly zero
        {36, Unorm, 0, "0000"}, // past the channel list
        {R8, 9, 0, "0000"}, // past the numeric list
    };
    for (const Case& c : cases) {
        const Platform::SwizzledFormat f = Gr::ConvertFormat(MakeFormat(c.channel, c.numeric));
        EXPECT_EQ(f.format, c.platform) << c.channel << "/" << c.numeric;
        EXPECT_EQ(Swizzle(f), c.swizzle) << c.channel << "/" << c.numeric;
    }
    // The last of each list is still a format; one past it is none.
    EXPECT_TRUE(Gr::NamesRealFormat(MakeFormat(35, 8)));
    EXPECT_FALSE(Gr::IsWellFormedFormat(MakeFormat(36, 8)));
    EXPECT_FALSE(Gr::IsWellFormedFormat(MakeFormat(35, 9)));
    EXPECT_TRUE(Gr::IsWellFormedFormat(MakeFormat(0, 1)));
    EXPECT_FALSE(Gr::NamesRealFormat(MakeFormat(0, 1)));
    EXPECT_FALSE(Gr::NamesRealFormat(MakeFormat(R8, 0)));
}

// Displays report their formats as API words: the swizzle tells rows of
// one platform format apart, the first row and column that translate win,
// and what no word translates into is undefined.
TEST(Formats, APlatformFormatGoesBackToTheFirstWordThatMakesIt) {
    const auto back = [](uint32_t platform, std::array<uint8_t, 4> swizzle) {
        Platform::SwizzledFormat f{platform, {swizzle[0], swizzle[1], swizzle[2], swizzle[3]}};
        return Gr::ApiFormatOf(f);
    };
    const Platform::SwizzledFormat bgra = Gr::ConvertFormat(MakeFormat(B8G8R8A8, Unorm));
    EXPECT_EQ(Gr::ApiFormatOf(bgra), MakeFormat(B8G8R8A8, Unorm));
    const Platform::SwizzledFormat rgba = Gr::ConvertFormat(MakeFormat(8, Unorm));
    EXPECT_EQ(Gr::ApiFormatOf(rgba), MakeFormat(8, Unorm)) << "same platform format, other swizzle";
    // R8 UINT and R8 DS both make 18: the earlier column answers.
    EXPECT_EQ(Gr::ApiFormatOf(Gr::ConvertFormat(MakeFormat(R8, Ds))), MakeFormat(R8, Uint));
    EXPECT_EQ(Gr::ApiFormatOf(Gr::ConvertFormat(MakeFormat(P016, Yuv))), MakeFormat(P016, Yuv)) << "the last column";
    EXPECT_EQ(back(0, {0, 0, 0, 0}), 0u);
    EXPECT_EQ(back(32, {2, 3, 5, 4}), 0u) << "a swizzle no row has";
    EXPECT_EQ(back(999, {2, 3, 4, 5}), 0u);
}

// What the validation layer and the views name a platform format: the row
// with the whole swizzle, else the row that reads blue-first or not as the
// swizzle does; outside the table channel 0, or the blue-first 10-bit
// channel for Z Y X W, and numeric format 0 either way. Every API format
// that makes a platform format goes back to one that makes the same.
TEST(Formats, APlatformFormatIsNamedByItsRowAndColumn) {
    struct Case {
        uint32_t platform;
        std::array<uint8_t, 4> swizzle;
        uint32_t channel;
        uint32_t numeric;
    };
    constexpr uint8_t X = 2, Y = 3, Z = 4, W = 5;
    const Case cases[] = {
        {0x20, {Z, Y, X, W}, B8G8R8A8, Unorm},
        {0x20, {X, Y, Z, W}, 8, Unorm},
        {0x20, {Z, Y, X, 1}, B8G8R8A8, Unorm}, // no row has it: blue-first
        {0x20, {X, Y, Z, 1}, 8, Unorm}, // no row has it: red-first
        {0x26, {Z, Y, X, W}, B8G8R8A8, Srgb},
        {0x08, {Z, Y, X, 1}, 4, Unorm}, // B5G6R5
        {0x08, {X, Y, Z, 1}, 3, Unorm}, // R5G6B5
        {0x29, {X, Y, Z, W}, 12, Float}, // R10G10B10A2, not R11G11B10
        {0x29, {X, Y, Z, 1}, 11, Float}, // R11G11B10
        {0x29, {Z, Y, X, W}, 31, Float}, // B10G10R10A2
        {0x2E, {Z, Y, X, W}, 31, Uint},
        {18, {X, 0, 0, 1}, R8, Uint}, // before R8 DS
        {14, {Z, Y, X, W}, R8, Unorm}, // one row only: the swizzle does not matter
        {166, {X, Y, Z, 1}, P016, Yuv},
        {999, {X, Y, Z, W}, 0, 0},
        {999, {Z, Y, X, W}, 31, 0},
        {999, {Z, Y, X, 1}, 0, 0},
        {0, {Z, Y, X, W}, 31, 0},
    };
    for (const Case& c : cases) {
        const Platform::SwizzledFormat f{c.platform, {c.swizzle[0], c.swizzle[1], c.swizzle[2], c.swizzle[3]}};
        EXPECT_EQ(Gr::ChannelFormatOf(f), c.channel) << c.platform << " " << int{c.swizzle[0]};
        EXPECT_EQ(Gr::NumericFormatOf(f), c.numeric) << c.platform << " " << int{c.swizzle[0]};
    }
    for (uint32_t channel = 1; channel < Gr::ChannelFormatCount; ++channel) {
        for (uint32_t numeric = 1; numeric < Gr::NumericFormatCount; ++numeric) {
            const Platform::SwizzledFormat f = Gr::ConvertFormat(MakeFormat(channel, numeric));
            if (f.format == 0) {
                continue;
            }
            const Platform::SwizzledFormat back =
                Gr::ConvertFormat(MakeFormat(Gr::ChannelFormatOf(f), Gr::NumericFormatOf(f)));
            EXPECT_EQ(back.format, f.format) << channel << "/" << numeric;
            EXPECT_EQ(Swizzle(back), Swizzle(f)) << channel << "/" << numeric;
        }
    }
}

TEST(Formats, ImagesTakeDepthStencilFormatsAsPlainOnesWithOptimalTilingOnly) {
    constexpr GR_ENUM optimal = 0x1501;
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R8, Ds), optimal).format, 18u) << "R8 as UINT";
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R16, Ds), optimal).format, 50u) << "R16 as UNORM";
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R32, Ds), optimal).format, 74u) << "R32 as FLOAT";
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R32G8, Ds), optimal).format, 85u) << "keeps DS";
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R32G8, Ds), Gr::LinearTiling).format, 0u);
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R16, Ds), Gr::LinearTiling).format, 0u);
    EXPECT_EQ(Gr::ConvertImageFormat(MakeFormat(R16, Snorm), Gr::LinearTiling).format, 51u) << "others unchanged";
}

TEST_F(WithDevice, GetFormatInfoAnswersTheFeatureWordsOfRealFormats) {
    auto info = [&](uint32_t format, GR_ENUM type, GR_SIZE* size, void* data) {
        return Core(device, 34, format, type, size, data);
    };
    uint32_t words[2] = {};
    GR_SIZE size = sizeof words;
    ASSERT_EQ(info(MakeFormat(R8, Ds), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, words), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(words[0], 0x0u);
    EXPECT_EQ(words[1], 0x185u);
    ASSERT_EQ(info(MakeFormat(B8G8R8A8, Srgb), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, words), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[0], 0x35u);
    EXPECT_EQ(words[1], 0x135u);
    ASSERT_EQ(info(MakeFormat(P016, Unorm), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, words), GR_RESULT_SUCCESS);
    EXPECT_EQ(words[0] | words[1], 0u) << "a cell not listed";

    // A size query, and a buffer one byte short.
    size = 0;
    EXPECT_EQ(info(MakeFormat(R8, Unorm), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 8u);
    size = 7;
    EXPECT_EQ(info(MakeFormat(R8, Unorm), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, words),
              GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(Messages().back().text, "Insufficient amount of memory was provided to retrieve data in grGetFormatInfo. "
                                      "Need 8 bytes, but only 7 bytes were provided.");

    // Formats outside the lists or undefined, other info types, no size.
    size = sizeof words;
    EXPECT_EQ(info(MakeFormat(36, Unorm), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, words),
              GR_RESULT_ERROR_INVALID_FORMAT);
    EXPECT_EQ(Messages().back().text, "Invalid format (36, 1) is " GR_TEXT_GIVEN " in grGetFormatInfo.");
    EXPECT_EQ(info(MakeFormat(R8, 0), GR_INFO_TYPE_FORMAT_PROPERTIES, &size, words), GR_RESULT_ERROR_INVALID_FORMAT);
    EXPECT_EQ(info(MakeFormat(R8, Unorm), GR_INFO_TYPE_SUBRESOURCE_LAYOUT, &size, words),
              GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Messages().back().text,
              "Info type GR_INFO_TYPE_SUBRESOURCE_LAYOUT is unavailable for the given GR_DEVICE object.");
    EXPECT_EQ(info(MakeFormat(R8, Unorm), 0x12345, &size, words), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(info(MakeFormat(R8, Unorm), GR_INFO_TYPE_FORMAT_PROPERTIES, nullptr, words),
              GR_RESULT_ERROR_INVALID_POINTER);
}

} // namespace
