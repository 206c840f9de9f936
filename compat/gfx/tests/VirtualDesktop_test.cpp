/*
 * Checks the two sources a virtual desktop can capture from: a generated test picture and the root
 * window of an X display. Each capture fills a BGRA buffer and returns a frame number that starts
 * at 0 for a newly opened desktop; the generated picture also carries that number in its pixels.
 * The X case starts its own server and paints known rectangles before it captures.
 */
#include "gfx/VirtualDesktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "XvfbServer.h"
#include "gfx/TestPicture.h"

namespace {

TEST(VirtualDesktop, TestPictureCountsItsFrames) {
    auto desktop = gfx::VirtualDesktop::OpenTestPicture(128, 72);
    ASSERT_TRUE(desktop);
    EXPECT_FALSE(desktop->IsXDisplay());
    std::vector<uint8_t> bgra;
    std::vector<uint8_t> luma(128 * 72);
    for (uint32_t expected = 0; expected < 3; ++expected) {
        EXPECT_EQ(desktop->Capture(bgra), expected);
        ASSERT_EQ(bgra.size(), luma.size() * 4);
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = bgra[i * 4];
        EXPECT_EQ(gfx::ReadTestPictureNumber(luma.data(), 128, 128, 72, {0, 0, 128, 72}), expected);
    }
    EXPECT_FALSE(gfx::VirtualDesktop::OpenTestPicture(0, 72));
}

TEST(VirtualDesktop, WithoutAReachableDisplayTheTestPictureStandsIn) {
    EXPECT_FALSE(gfx::VirtualDesktop::OpenXDisplay(":65534"));
    const char* before = getenv("DISPLAY");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    setenv("DISPLAY", ":65534", 1);
    auto desktop = gfx::VirtualDesktop::Open(64, 48);
    // Restored before the first assertion, since a failed ASSERT leaves the test at once. A
    // variable that was unset is removed again, not set to empty.
    if (before)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    ASSERT_TRUE(desktop);
    EXPECT_FALSE(desktop->IsXDisplay());
    EXPECT_EQ(desktop->Width(), 64);
}

TEST(VirtualDesktop, XDisplayRootWindowIsTheDesktop) {
    // Declared before the desktop, so the server is still running when the desktop closes.
    gfx::test::XvfbServer server(320, 200);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    auto desktop = gfx::VirtualDesktop::OpenXDisplay(server.Name());
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(desktop->IsXDisplay());
    EXPECT_EQ(desktop->Width(), 320);
    EXPECT_EQ(desktop->Height(), 200);

    ASSERT_TRUE(server.Fill(0, 0, 320, 200, 0x000000));
    // Covers columns 10 to 39 and rows 20 to 59, so (39, 59) is the last pixel inside, and (40,
    // 59) and (39, 60) are the first outside.
    ASSERT_TRUE(server.Fill(10, 20, 30, 40, 0x3366CC));

    std::vector<uint8_t> bgra;
    EXPECT_EQ(desktop->Capture(bgra), 0u);
    ASSERT_EQ(bgra.size(), size_t(320 * 200 * 4));
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &bgra[(size_t(y) * 320 + size_t(x)) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(pixel(10, 20), 0x3366CCu);
    EXPECT_EQ(pixel(39, 59), 0x3366CCu);
    EXPECT_EQ(pixel(40, 59), 0u);
    EXPECT_EQ(pixel(39, 60), 0u);
    EXPECT_EQ(bgra[3], 255);
    EXPECT_EQ(desktop->Capture(bgra), 1u);
}

} // namespace
