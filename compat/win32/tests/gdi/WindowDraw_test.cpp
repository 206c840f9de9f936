// Bitmaps drawn with SetDIBitsToDevice into a window's own device context
// (through the painter of the layer that composes windows) and into memory
// bitmaps: every case against a per-pixel model of where GDI puts a
// bitmap's pixels (scan lines, bottom-up source rows, clipping), and the
// refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include "BitmapHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win32/gdi.h"
#include "win32/monitor.h"

namespace {

using gditest::Header;

constexpr uint32_t kUntouched = 0xDEADBEEF;

// What the painter was handed, laid over a canvas of the client area.
struct Canvas {
    HWND window = nullptr;
    LONG width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int calls = 0;
    bool refuse = false;
};
Canvas g_canvas;

BOOL WINAPI RecordingPainter(HWND window, LONG x, LONG y, LONG width, LONG height, const BYTE* bgra, LONG pitch) {
    ++g_canvas.calls;
    if (g_canvas.refuse || window != g_canvas.window || x < 0 || y < 0 || x + width > g_canvas.width ||
        y + height > g_canvas.height) {
        ADD_FAILURE() << "painted outside the client area or refused: " << x << "," << y << " " << width << "x"
                      << height;
        return FALSE;
    }
    for (LONG r = 0; r < height; ++r)
        for (LONG c = 0; c < width; ++c)
            std::memcpy(&g_canvas.pixels[size_t(y + r) * g_canvas.width + size_t(x + c)],
                        bgra + size_t(r) * pitch + size_t(c) * 4, 4);
    return TRUE;
}

BOOL WINAPI RefusingPainter(HWND, LONG, LONG, LONG, LONG, const BYTE*, LONG) { return FALSE; }

// One draw: a bitmap of bitmapWidth x |bitmapHeight| whose scan lines
// [startScan, startScan + lines) are given.
struct Draw {
    const char* name;
    LONG bitmapWidth, bitmapHeight;
    int x, y;
    DWORD width, height;
    int sourceX, sourceY;
    UINT startScan, lines;
};

// Scan s, column c of the bitmap.
uint32_t Pixel(UINT scan, LONG column) { return 0xFF000000u | (scan << 12) | uint32_t(column); }

std::vector<uint32_t> ScanLines(const Draw& d) {
    std::vector<uint32_t> bits(size_t(d.lines) * d.bitmapWidth);
    for (UINT s = 0; s < d.lines; ++s)
        for (LONG c = 0; c < d.bitmapWidth; ++c) bits[size_t(s) * d.bitmapWidth + c] = Pixel(d.startScan + s, c);
    return bits;
}

// Where GDI puts the bitmap: destination (x + j, y + i) shows column
// sourceX + j of the source row i of the rectangle, which is scan
// sourceY + i of a top-down bitmap and scan sourceY + height - 1 - i of a
// bottom-up one; nothing where that pixel is not given.
std::vector<uint32_t> Expected(const Draw& d, LONG targetWidth, LONG targetHeight) {
    std::vector<uint32_t> out(size_t(targetWidth) * targetHeight, kUntouched);
    const int64_t rows = d.bitmapHeight < 0 ? -d.bitmapHeight : d.bitmapHeight;
    for (int64_t i = 0; i < int64_t(d.height); ++i)
        for (int64_t j = 0; j < int64_t(d.width); ++j) {
            const int64_t tx = d.x + j, ty = d.y + i;
            const int64_t column = d.sourceX + j;
            const int64_t scan = d.bitmapHeight < 0 ? d.sourceY + i : d.sourceY + int64_t(d.height) - 1 - i;
            if (tx < 0 || ty < 0 || tx >= targetWidth || ty >= targetHeight) continue;
            if (column < 0 || column >= d.bitmapWidth || scan < 0 || scan >= rows) continue;
            if (scan < int64_t(d.startScan) || scan >= int64_t(d.startScan) + d.lines) continue;
            out[size_t(ty) * targetWidth + size_t(tx)] = Pixel(UINT(scan), LONG(column));
        }
    return out;
}

const Draw kDraws[] = {
    {"top-down, whole", 6, -4, 0, 0, 6, 4, 0, 0, 0, 4},
    {"bottom-up, whole", 6, 4, 0, 0, 6, 4, 0, 0, 0, 4},
    {"top-down, source rectangle at an offset", 8, -6, 2, 1, 3, 2, 4, 3, 0, 6},
    {"bottom-up, source rectangle counted from the bottom", 8, 6, 2, 1, 3, 2, 4, 3, 0, 6},
    {"clipped on the right and the bottom", 10, -10, 7, 5, 10, 10, 0, 0, 0, 10},
    {"clipped on the left and the top", 10, 10, -3, -2, 10, 10, 0, 0, 0, 10},
    {"top-down, only some scan lines given", 5, -8, 1, 0, 5, 8, 0, 0, 2, 3},
    {"bottom-up, only some scan lines given", 5, 8, 1, 0, 5, 8, 0, 0, 2, 3},
    {"more scan lines than the bitmap holds", 4, -3, 0, 0, 4, 3, 0, 0, 0, 3},
    {"rectangle past the bitmap's edge", 4, -3, 0, 0, 9, 9, 2, 1, 0, 3},
    {"entirely outside the target", 4, -3, 40, 40, 4, 3, 0, 0, 0, 3},
};

class WindowDraw : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"DrawTarget";
        RegisterClassExW(&wc);
        // A caption and border: the client area is 12 x 9 of the frame.
        window = CreateWindowExW(0, u"DrawTarget", u"", WS_CAPTION | WS_VISIBLE, 10, 10, 14, 9 + 25, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        RECT client{};
        ASSERT_TRUE(GetClientRect(window, &client));
        ASSERT_EQ(client.right, 12);
        ASSERT_EQ(client.bottom, 9);
        g_canvas = Canvas{window, client.right, client.bottom, {}, 0, false};
        ValtorSetWindowPainter(RecordingPainter);
    }
    void TearDown() override {
        ValtorSetWindowPainter(nullptr);
        if (window) DestroyWindow(window);
    }
    HWND window = nullptr;
};

TEST_F(WindowDraw, WindowsHaveTheirOwnContextUntilTheLastRelease) {
    HDC screen = GetDC(nullptr);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(dc, screen);
    EXPECT_EQ(GetDC(window), dc) << "a second GetDC of the window";
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(screen, HORZRES));
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), HALFTONE);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE + 1), 0);
    EXPECT_EQ(SetStretchBltMode(screen, HALFTONE), 0) << "not a window's context";

    EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "released for another window";
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), COLORONCOLOR) << "one use is left";
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0) << "released once too often";
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), 0) << "the context is gone";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);

    HDC again = GetDC(window);
    EXPECT_EQ(SetStretchBltMode(again, HALFTONE), BLACKONWHITE) << "a fresh context";
    ReleaseDC(window, again);

    SetLastError(0);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t(0x7777))), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowDraw, BitmapsLandInTheClientAreaWhereGdiPutsThem) {
    for (const Draw& d : kDraws) {
        SCOPED_TRACE(d.name);
        g_canvas.pixels.assign(size_t(g_canvas.width) * g_canvas.height, kUntouched);
        const std::vector<uint32_t> bits = ScanLines(d);
        const BITMAPINFO info = Header(d.bitmapWidth, d.bitmapHeight);
        HDC dc = GetDC(window);
        EXPECT_EQ(SetDIBitsToDevice(dc, d.x, d.y, d.width, d.height, d.sourceX, d.sourceY, d.startScan, d.lines,
                                    bits.data(), &info, DIB_RGB_COLORS),
                  int(d.lines));
        ReleaseDC(window, dc);
        const std::vector<uint32_t> expected = Expected(d, g_canvas.width, g_canvas.height);
        for (LONG y = 0; y < g_canvas.height; ++y)
            for (LONG x = 0; x < g_canvas.width; ++x)
                ASSERT_EQ(g_canvas.pixels[size_t(y) * g_canvas.width + x], expected[size_t(y) * g_canvas.width + x])
                    << std::hex << x << "," << y;
    }
}

TEST_F(WindowDraw, BitmapsLandInAMemoryBitmapInItsRowOrder) {
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    for (LONG sectionHeight : {-9L, 9L}) {
        const BITMAPINFO sectionInfo = Header(12, sectionHeight);
        void* sectionBits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, &sectionInfo, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        HGDIOBJ old = SelectObject(memory, section);
        auto* stored = static_cast<uint32_t*>(sectionBits);
        for (const Draw& d : kDraws) {
            SCOPED_TRACE(testing::Message() << d.name << ", section height " << sectionHeight);
            std::fill(stored, stored + 12 * 9, kUntouched);
            const std::vector<uint32_t> bits = ScanLines(d);
            const BITMAPINFO info = Header(d.bitmapWidth, d.bitmapHeight);
            EXPECT_EQ(SetDIBitsToDevice(memory, d.x, d.y, d.width, d.height, d.sourceX, d.sourceY, d.startScan, d.lines,
                                        bits.data(), &info, DIB_RGB_COLORS),
                      int(d.lines));
            const std::vector<uint32_t> expected = Expected(d, 12, 9);
            for (LONG y = 0; y < 9; ++y) {
                const LONG row = sectionHeight < 0 ? y : 8 - y;
                for (LONG x = 0; x < 12; ++x)
                    ASSERT_EQ(stored[row * 12 + x], expected[size_t(y) * 12 + x]) << std::hex << x << "," << y;
            }
        }
        SelectObject(memory, old);
        DeleteObject(section);
    }
    DeleteDC(memory);
    EXPECT_EQ(g_canvas.calls, 0) << "nothing reached the window";
}

TEST_F(WindowDraw, WhatCannotBeDrawnIsRefused) {
    const std::vector<uint32_t> bits(16, 0xFF112233);
    BITMAPINFO info = Header(4, -4);
    HDC dc = GetDC(window);
    struct Case {
        const char* name;
        BITMAPINFO info;
        const void* bits;
        UINT colorUse;
    };
    BITMAPINFO depth24 = info;
    depth24.bmiHeader.biBitCount = 24;
    BITMAPINFO compressed = info;
    compressed.bmiHeader.biCompression = 3;
    BITMAPINFO noRows = info;
    noRows.bmiHeader.biHeight = 0;
    BITMAPINFO shortHeader = info;
    shortHeader.bmiHeader.biSize = sizeof(BITMAPINFOHEADER) - 4;
    const Case cases[] = {
        {"24 bits a pixel", depth24, bits.data(), DIB_RGB_COLORS},
        {"bit-field compression", compressed, bits.data(), DIB_RGB_COLORS},
        {"no rows", noRows, bits.data(), DIB_RGB_COLORS},
        {"a short header", shortHeader, bits.data(), DIB_RGB_COLORS},
        {"no bits", info, nullptr, DIB_RGB_COLORS},
        {"palette indices", info, bits.data(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, c.bits, &c.info, c.colorUse), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(g_canvas.calls, 0);

    SetLastError(0);
    EXPECT_EQ(SetDIBitsToDevice(GetDC(nullptr), 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), &info, DIB_RGB_COLORS), 0)
        << "the screen's context";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    ValtorSetWindowPainter(RefusingPainter);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE)) << "a painter that could not show it";

    ValtorSetWindowPainter(nullptr);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED)) << "nothing composes the windows";

    ValtorSetWindowPainter(RecordingPainter);
    DestroyWindow(window);
    window = nullptr;
    SetLastError(0);
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE)) << "a window that is gone";
    EXPECT_EQ(g_canvas.calls, 0);
}

} // namespace
