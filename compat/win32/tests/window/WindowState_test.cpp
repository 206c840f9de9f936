// Client areas, show states and the composition's view of windows.
#include <gtest/gtest.h>

#include "windows.h"

namespace {

HWND MakeWindow(DWORD style, int w, int h) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"StateTest";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"StateTest", u"", style, 100, 50, w, h, nullptr, nullptr, nullptr, nullptr);
}

TEST(WindowState, ClientAreaIsTheWindowLessItsFrame) {
    struct Case {
        DWORD style;
        LONG width, height;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, 800 - 16, 600 - 16 - 23},
        {WS_POPUP, 800, 600},
        {WS_POPUP | WS_BORDER, 798, 598},
        {WS_CAPTION, 798, 598 - 23}, // a caption brings its thin border
    };
    for (const Case& c : cases) {
        HWND h = MakeWindow(c.style, 800, 600);
        ASSERT_NE(h, nullptr);
        RECT r{};
        ASSERT_TRUE(GetClientRect(h, &r));
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, c.width) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.height) << std::hex << c.style;
        DestroyWindow(h);
    }
    RECT r;
    EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(0x7777), &r));
}

TEST(WindowState, WindowInfoPlacesTheClientAreaWithinTheFrame) {
    struct Case {
        DWORD style;
        RECT client; // relative to the window's corner
        UINT border;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, {8, 31, 792, 592}, 8},
        {WS_POPUP, {0, 0, 800, 600}, 0},
        {WS_CAPTION, {1, 24, 799, 599}, 1},
    };
    for (const Case& c : cases) {
        HWND h = MakeWindow(c.style, 800, 600);
        ASSERT_NE(h, nullptr);
        WINDOWINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetWindowInfo(h, &info));
        const LONG x = info.rcWindow.left;
        const LONG y = info.rcWindow.top;
        EXPECT_EQ(info.rcWindow.right - x, 800);
        EXPECT_EQ(info.rcClient.left - x, c.client.left) << std::hex << c.style;
        EXPECT_EQ(info.rcClient.top - y, c.client.top) << std::hex << c.style;
        EXPECT_EQ(info.rcClient.right - x, c.client.right) << std::hex << c.style;
        EXPECT_EQ(info.rcClient.bottom - y, c.client.bottom) << std::hex << c.style;
        EXPECT_EQ(info.cxWindowBorders, c.border);
        DestroyWindow(h);
    }
    WINDOWINFO info{};
    EXPECT_FALSE(GetWindowInfo(reinterpret_cast<HWND>(0x7777), &info));
    EXPECT_FALSE(GetWindowInfo(nullptr, nullptr));
}

TEST(WindowState, PlacementFollowsShowWindow) {
    HWND h = MakeWindow(WS_OVERLAPPEDWINDOW, 400, 300);
    struct Step {
        int cmd;
        UINT showCmd;
        BOOL iconic, zoomed;
    } steps[] = {
        {SW_SHOW, SW_SHOWNORMAL, FALSE, FALSE},
        {SW_MINIMIZE, SW_SHOWMINIMIZED, TRUE, FALSE},
        {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED, FALSE, TRUE},
        {SW_RESTORE, SW_SHOWNORMAL, FALSE, FALSE},
    };
    for (const Step& s : steps) {
        ShowWindow(h, s.cmd);
        WINDOWPLACEMENT p{};
        p.length = sizeof p;
        ASSERT_TRUE(GetWindowPlacement(h, &p));
        EXPECT_EQ(p.showCmd, s.showCmd) << s.cmd;
        EXPECT_EQ(IsIconic(h), s.iconic) << s.cmd;
        EXPECT_EQ(IsZoomed(h), s.zoomed) << s.cmd;
        EXPECT_EQ(p.rcNormalPosition.left, 100);
    }
    WINDOWPLACEMENT bad{};
    EXPECT_FALSE(GetWindowPlacement(h, &bad)); // length not set
    DestroyWindow(h);
}

TEST(WindowState, CompositionReportsFrameBoundsAndNoCloaking) {
    HWND h = MakeWindow(WS_OVERLAPPEDWINDOW, 400, 300);
    RECT bounds{};
    ASSERT_EQ(DwmGetWindowAttribute(h, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof bounds), S_OK);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.bottom, 350);
    DWORD cloaked = 7;
    ASSERT_EQ(DwmGetWindowAttribute(h, DWMWA_CLOAKED, &cloaked, sizeof cloaked), S_OK);
    EXPECT_EQ(cloaked, 0u);
    EXPECT_EQ(DwmGetWindowAttribute(h, DWMWA_CLOAKED, &cloaked, 2), E_INVALIDARG);
    EXPECT_EQ(DwmGetWindowAttribute(h, 99, &cloaked, sizeof cloaked), E_INVALIDARG);
    DestroyWindow(h);
    EXPECT_EQ(DwmGetWindowAttribute(h, DWMWA_CLOAKED, &cloaked, sizeof cloaked), E_HANDLE);
}

} // namespace
