// Screen copies through the Windows layer read the X display's root window:
// the copied rectangle holds what the display shows there, and what lies
// left of or above the desktop comes out black.
#include "gfx/ScreenReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "XvfbServer.h"
#include "win32/monitor.h"

namespace {

TEST(ScreenReader, ScreenCopiesReadTheXDisplay) {
    gfx::test::XvfbServer server(320, 200);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(server.Fill(0, 0, 320, 200, 0x000000));
    ASSERT_TRUE(server.Fill(0, 0, 30, 40, 0x3366CC));
    setenv("DISPLAY", server.Name().c_str(), 1);
    gfx::InstallScreenReader();

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 40;
    info.bmiHeader.biHeight = -50;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    HGDIOBJ old = SelectObject(memory, dib);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 40, 50, screen, -5, -5, SRCCOPY));
    const auto* p = static_cast<const uint8_t*>(bits);
    auto pixel = [&](int x, int y) {
        const uint8_t* q = p + (size_t(y) * 40 + size_t(x)) * 4;
        return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    };
    EXPECT_EQ(pixel(4, 4), 0u) << "left of and above the desktop";
    EXPECT_EQ(pixel(5, 5), 0x3366CCu);
    EXPECT_EQ(pixel(34, 44), 0x3366CCu);
    EXPECT_EQ(pixel(35, 44), 0u);
    EXPECT_EQ(pixel(34, 45), 0u);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    gfx::RemoveScreenReader();
}

} // namespace
