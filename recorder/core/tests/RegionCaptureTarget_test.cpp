#include "core/RegionCaptureTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <windows.h>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/tests/TestRegistry.h"

using namespace Core;

namespace {

const char16_t* const kKey = u"SOFTWARE\\Qvx\\DVR";

HWND MakeWindow(DWORD style, int x, int y, int w, int h) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RegionGame";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, u"RegionGame", u"", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

DWORD HandleValue(HWND hwnd) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd)); }

DesktopInfo Desktop(int x, int y, int w, int h) {
    DesktopInfo d;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    return d;
}

class RegionCaptureTargetTest : public ::testing::Test {
protected:
    void SetUp() override { recordertest::ClearRecorderKeys(); }
    void TearDown() override { ServiceLocator::Teardown(); }
    // The settings a region capture starts from; the store is made afresh.
    void Target(HWND hwnd, DWORD frameMode, DWORD resume = 1) {
        ServiceLocator::Teardown();
        recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"RegionCaptureHandle", HandleValue(hwnd));
        recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"BorderlessEnabled", frameMode);
        recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"RegionCaptureResumeSupport", resume);
    }
};

TEST_F(RegionCaptureTargetTest, CaptureRectangleWithinTheDesktop) {
    struct Case {
        const char* name;
        DWORD style;
        int x, y, w, h;
        DWORD frameMode;
        DesktopInfo desktop;
        int show;
        RegionRect expected;
    } cases[] = {
        {"frame bounds, hanging over the left edge",
         WS_POPUP,
         -30,
         100,
         800,
         600,
         0,
         Desktop(0, 0, 1920, 1080),
         SW_SHOW,
         {0, 100, 770, 700}},
        {"frame bounds, past the right and bottom edges",
         WS_POPUP,
         1500,
         900,
         800,
         600,
         0,
         Desktop(0, 0, 1920, 1080),
         SW_SHOW,
         {1500, 900, 1920, 1080}},
        {"second desktop",
         WS_POPUP,
         2000,
         100,
         640,
         480,
         0,
         Desktop(1920, 0, 1920, 1080),
         SW_SHOW,
         {80, 100, 720, 580}},
        // Border (800 - 784) / 2 = 8; top = 650 - 561 - 8.
        {"estimated client area",
         WS_OVERLAPPEDWINDOW,
         100,
         50,
         800,
         600,
         1,
         Desktop(0, 0, 1920, 1080),
         SW_SHOW,
         {108, 81, 892, 642}},
        {"unknown frame mode captures nothing",
         WS_POPUP,
         100,
         50,
         800,
         600,
         2,
         Desktop(0, 0, 1920, 1080),
         SW_SHOW,
         {0, 0, 0, 0}},
        {"minimised", WS_POPUP, 100, 50, 800, 600, 0, Desktop(0, 0, 1920, 1080), SW_MINIMIZE, {0, 0, 0, 0}},
        {"hidden", WS_POPUP, 100, 50, 800, 600, 0, Desktop(0, 0, 1920, 1080), SW_HIDE, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = MakeWindow(c.style, c.x, c.y, c.w, c.h);
        ShowWindow(hwnd, c.show);
        Target(hwnd, c.frameMode);
        RegionCaptureTarget target;
        target.Reset();
        RegionRect r = target.GetCaptureRect(c.desktop);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        if (c.expected.right != 0) {
            EXPECT_EQ(ServiceLocator::GetConfigurations()->GetRegionCaptureRect().right, c.expected.right);
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(RegionCaptureTargetTest, TrackSaysWhenAFrameCannotUseTheWindow) {
    DesktopInfo desktop = Desktop(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        int x;
        int show;
        bool skip;
        bool expected;
    } cases[] = {
        {"normal window", 100, SW_SHOW, false, false},
        {"skipped frame", 100, SW_SHOW, true, true},
        {"minimised", 100, SW_MINIMIZE, false, true},
        {"maximised on the desktop", 100, SW_SHOWMAXIMIZED, false, false},
        {"maximised on another desktop", 2500, SW_SHOWMAXIMIZED, false, true},
        {"hidden", 100, SW_HIDE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = MakeWindow(WS_POPUP, c.x, 100, 800, 600);
        ShowWindow(hwnd, c.show);
        Target(hwnd, 0, 0);
        RegionCaptureTarget target;
        target.Reset();
        EXPECT_EQ(target.Track(c.skip, desktop), c.expected);
        DestroyWindow(hwnd);
    }
}

TEST_F(RegionCaptureTargetTest, ClosedWindowIsReplacedByANewOneOfItsClass) {
    DesktopInfo desktop = Desktop(0, 0, 1920, 1080);
    HWND first = MakeWindow(WS_POPUP, 100, 100, 800, 600);
    Target(first, 0);
    RegionCaptureTarget target;
    target.Reset();
    ASSERT_FALSE(target.Track(false, desktop));
    DestroyWindow(first);
    EXPECT_TRUE(target.Track(false, desktop));
    HWND second = MakeWindow(WS_POPUP, 200, 100, 800, 600);
    bool resumed = false;
    for (int i = 0; i < 400 && !resumed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        resumed = !target.Track(false, desktop);
    }
    EXPECT_TRUE(resumed);
    EXPECT_EQ(static_cast<DWORD>(ServiceLocator::GetConfigurations()->GetRegionCaptureHandle()), HandleValue(second));
    EXPECT_EQ(target.GetCaptureRect(desktop).left, 200);
    DestroyWindow(second);
}

TEST_F(RegionCaptureTargetTest, MaximisedWindowsOnWindows7LoseTheirScaledBottomLine) {
    EXPECT_EQ(RegionCaptureTarget::TrimMaximisedBottom(600, 1.5), 589);
    EXPECT_EQ(RegionCaptureTarget::TrimMaximisedBottom(600, 1.0), 593);
    EXPECT_EQ(RegionCaptureTarget::TrimMaximisedBottom(1080, 1.25), 1071);
}

} // namespace
