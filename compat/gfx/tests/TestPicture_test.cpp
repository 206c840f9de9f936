/*
 * Draws numbered pictures into BGRA buffers, reduces each to one byte per pixel and checks that
 * the reader finds the same number again. The cases go from a picture that fills its plane,
 * through one placed inside a larger plane, to rectangles on either side of the limits the reader
 * accepts. The reader takes plane, stride, plane size and rectangle, and answers with the number,
 * or -1 for a null plane.
 */
#include "gfx/TestPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The picture is grey, so the blue byte of each pixel stands in for luma.
std::vector<uint8_t> FirstChannel(const std::vector<uint8_t>& bgra) {
    std::vector<uint8_t> plane(bgra.size() / 4);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = bgra[i * 4];
    return plane;
}

TEST(TestPicture, NumbersReadBackAtEveryBit) {
    std::vector<uint8_t> bgra;
    // The values cover both ends of the 24-bit range, the top bit alone and a mixed pattern.
    for (uint32_t number : {0u, 1u, 0x800000u, 0xABCDEFu, 0xFFFFFFu}) {
        gfx::DrawTestPicture(number, 320, 180, bgra);
        const auto luma = FirstChannel(bgra);
        EXPECT_EQ(gfx::ReadTestPictureNumber(luma.data(), 320, 320, 180, {0, 0, 320, 180}), int64_t(number)) << number;
    }
}

TEST(TestPicture, NumbersAboveTheBandWrap) {
    std::vector<uint8_t> bgra;
    // 0x1000002 is 2^24 + 2, so the low 24 bits that fit leave 2.
    gfx::DrawTestPicture(0x1000002u, 96, 54, bgra);
    const auto luma = FirstChannel(bgra);
    EXPECT_EQ(gfx::ReadTestPictureNumber(luma.data(), 96, 96, 54, {0, 0, 96, 54}), 2);
}

TEST(TestPicture, ReadsInsideALetterboxedPlane) {
    std::vector<uint8_t> bgra;
    gfx::DrawTestPicture(0x5A5A5Au, 96, 54, bgra);
    const auto picture = FirstChannel(bgra);
    std::vector<uint8_t> plane(200 * 100, 16);
    // The picture's rows are 96 bytes apart and the plane's 200. The copy ends at column 146 and
    // row 77, inside the 200 x 100 plane.
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 96; ++x) plane[size_t(y + 23) * 200 + size_t(x + 50)] = picture[size_t(y) * 96 + size_t(x)];
    EXPECT_EQ(gfx::ReadTestPictureNumber(plane.data(), 200, 200, 100, {50, 23, 96, 54}), 0x5A5A5A);
}

TEST(TestPicture, RectanglesOutsideThePlaneOrNarrowerThanTheBandAreRefused) {
    const std::vector<uint8_t> plane(64 * 32, 0);
    struct Case {
        gfx::PictureRect where;
        bool read;
    };
    // Edges are exclusive: 40 + 24 = 64 and 24 + 8 = 32 just fit the 64 x 32 plane, while starting
    // at 41 would end at 65.
    const Case cases[] = {
        {{0, 0, 24, 8}, true}, // one pixel per cell, the narrowest readable
        {{0, 0, 23, 8}, false}, // narrower than the cells
        {{0, 0, 24, 7}, false}, // lower than the band can be found in
        {{40, 24, 24, 8}, true}, // touching the right and bottom edges
        {{41, 24, 24, 8}, false}, {{40, 25, 24, 8}, false}, {{-1, 0, 24, 8}, false},
    };
    for (const Case& c : cases) {
        const int64_t number = gfx::ReadTestPictureNumber(plane.data(), 64, 64, 32, c.where);
        EXPECT_EQ(number >= 0, c.read) << c.where.left << "," << c.where.top << " " << c.where.width << "x"
                                       << c.where.height;
    }
    EXPECT_EQ(gfx::ReadTestPictureNumber(nullptr, 64, 64, 32, {0, 0, 24, 8}), -1);
}

} // namespace
