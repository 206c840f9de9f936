// Screen copies into DIB sections as a screen grabber takes them: the
// screen's pixels from the installed reader at the asked position (negative
// coordinates of a monitor left of the primary included), rows in the
// section's order, and the refusals of what is not built.
#include <gtest/gtest.h>

#include <windows.h>

#include "BitmapHeader.h"

#include <cstdint>
#include <vector>

#include "win32/monitor.h"

namespace {

using gditest::Header;

// A screen whose pixel at (x, y) is blue x & 0xFF, green y & 0xFF, red 7.
BOOL WINAPI PatternScreen(LONG left, LONG top, LONG width, LONG height, BYTE* bgra, LONG pitch) {
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = bgra + size_t(y) * pitch + size_t(x) * 4;
            p[0] = BYTE(left + x);
            p[1] = BYTE(top + y);
            p[2] = 7;
            p[3] = 0;
        }
    return TRUE;
}

BOOL WINAPI BrokenScreen(LONG, LONG, LONG, LONG, BYTE*, LONG) { return FALSE; }

class ScreenCopy : public testing::Test {
protected:
    void TearDown() override { ValtorSetScreenReader(nullptr); }
};

TEST_F(ScreenCopy, CopiesTheScreenRectangleIntoTheSectionInItsRowOrder) {
    ValtorSetScreenReader(PatternScreen);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_TRUE(memory);
    for (LONG height : {-3L, 3L}) {
        SCOPED_TRACE(height);
        const BITMAPINFO info = Header(4, height);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dib);
        ASSERT_TRUE(bits);
        HGDIOBJ old = SelectObject(memory, dib);
        ASSERT_TRUE(old);
        ASSERT_TRUE(BitBlt(memory, 0, 0, 4, 3, screen, -20, 10, SRCCOPY));
        BITMAP header{};
        ASSERT_EQ(GetObjectW(dib, sizeof header, &header), int(sizeof header));
        EXPECT_EQ(header.bmWidth, 4);
        EXPECT_EQ(header.bmHeight, 3);
        EXPECT_EQ(header.bmWidthBytes, 16);
        EXPECT_EQ(header.bmBitsPixel, 32);
        EXPECT_EQ(header.bmBits, bits);
        const auto* p = static_cast<const uint8_t*>(bits);
        for (int row = 0; row < 3; ++row) {
            // Top-down sections hold the top row first, bottom-up ones last.
            const int screenY = 10 + (height < 0 ? row : 2 - row);
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(p[row * 16 + x * 4], uint8_t(-20 + x));
                EXPECT_EQ(p[row * 16 + x * 4 + 1], uint8_t(screenY));
                EXPECT_EQ(p[row * 16 + x * 4 + 2], 7);
            }
        }
        EXPECT_FALSE(DeleteObject(dib)) << "still selected";
        EXPECT_EQ(SelectObject(memory, old), HGDIOBJ(dib));
        EXPECT_TRUE(DeleteObject(dib));
        EXPECT_EQ(GetObjectW(dib, sizeof header, &header), 0);
    }
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    ReleaseDC(nullptr, screen);
}

TEST_F(ScreenCopy, RefusesWhatIsNotBuiltAndFailsWithoutAScreen) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_TRUE(memory);
    void* bits = nullptr;
    for (const BITMAPINFO& bad : {Header(0, 3), Header(4, 0), Header(32768, 1)}) {
        EXPECT_FALSE(CreateDIBSection(screen, &bad, DIB_RGB_COLORS, &bits, nullptr, 0));
        EXPECT_EQ(bits, nullptr);
    }
    BITMAPINFO sixteen = Header(4, 4);
    sixteen.bmiHeader.biBitCount = 16;
    EXPECT_FALSE(CreateDIBSection(screen, &sixteen, DIB_RGB_COLORS, &bits, nullptr, 0));
    const BITMAPINFO edge = Header(32767, -1);
    HBITMAP wide = CreateDIBSection(screen, &edge, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_TRUE(wide);
    EXPECT_TRUE(DeleteObject(wide));

    const BITMAPINFO info = Header(2, -2);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    EXPECT_FALSE(BitBlt(memory, 0, 0, 2, 2, screen, 0, 0, SRCCOPY)) << "nothing selected";
    ASSERT_TRUE(SelectObject(memory, dib));
    EXPECT_FALSE(BitBlt(memory, 0, 0, 2, 2, screen, 0, 0, SRCCOPY));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED)) << "no screen reader";
    ValtorSetScreenReader(BrokenScreen);
    EXPECT_FALSE(BitBlt(memory, 0, 0, 2, 2, screen, 0, 0, SRCCOPY));
    ValtorSetScreenReader(PatternScreen);
    EXPECT_FALSE(BitBlt(memory, 0, 0, 2, 2, screen, 0, 0, 0x00EE0086u)) << "only SRCCOPY";
    EXPECT_FALSE(BitBlt(memory, 0, 0, 2, 2, memory, 0, 0, SRCCOPY)) << "only from the screen";
    EXPECT_TRUE(BitBlt(memory, 1, 1, 5, 5, screen, 0, 0, SRCCOPY)) << "clipped to the section";
    EXPECT_EQ(static_cast<const uint8_t*>(bits)[12 + 2], 7);
    EXPECT_EQ(static_cast<const uint8_t*>(bits)[2], 0) << "outside the copy stays as it was";
    EXPECT_FALSE(SelectObject(memory, reinterpret_cast<HGDIOBJ>(uintptr_t(0x1234))));
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(dib)) << "its context is gone";
    ReleaseDC(nullptr, screen);
}

} // namespace
