// Monitors as machine.json describes them, the screen device context, and
// what a window asks of the desktop composition.
#include <gtest/gtest.h>

#include <vector>

#include "MachineJsonFixture.h"
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/process.h"
#include "win32/window.h"

namespace {

using systemtest::MachineJsonTest;

// Two side by side, the right one at 144 dpi and primary; a third entry
// without a current mode is no monitor.
const char kTwoMonitors[] = R"({"gpus": [{}], "displays": [
  {"position": {"x": 0, "y": 0}, "current": {"width": 1920, "height": 1080}},
  {"position": {"x": 1920, "y": 0}, "current": {"width": 2560, "height": 1440}, "dpi": 144, "primary": true},
  {"position": {"x": 0, "y": 2000}}
]})";

RECT MonitorRectAt(POINT pt, DWORD flags) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR m = MonitorFromPoint(pt, flags);
    if (!m || !GetMonitorInfoW(m, &info)) return RECT{-1, -1, -1, -1};
    return info.rcMonitor;
}

UINT DpiAt(POINT pt) {
    UINT x = 0, y = 0;
    if (GetDpiForMonitor(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y) != S_OK) return 0;
    EXPECT_EQ(x, y);
    return x;
}

TEST_F(MachineJsonTest, MonitorsComeFromTheDisplaysOfTheMachine) {
    Write(kTwoMonitors);
    struct Case {
        POINT pt;
        DWORD flags;
        RECT expected; // {-1...}: no monitor
    };
    const RECT left{0, 0, 1920, 1080}, right{1920, 0, 4480, 1440}, none{-1, -1, -1, -1};
    const Case cases[] = {
        {{10, 10}, MONITOR_DEFAULTTONULL, left},         {{1919, 1079}, MONITOR_DEFAULTTONULL, left},
        {{1920, 0}, MONITOR_DEFAULTTONULL, right},       {{100, 1200}, MONITOR_DEFAULTTONULL, none},
        {{100, 1200}, MONITOR_DEFAULTTONEAREST, left},   {{4000, 1500}, MONITOR_DEFAULTTONULL, none},
        {{4000, 1500}, MONITOR_DEFAULTTONEAREST, right}, {{-50, -50}, MONITOR_DEFAULTTOPRIMARY, right},
    };
    for (const Case& c : cases) {
        RECT r = MonitorRectAt(c.pt, c.flags);
        EXPECT_EQ(r.left, c.expected.left) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(r.right, c.expected.right) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.pt.x << "," << c.pt.y;
    }
    EXPECT_EQ(DpiAt({10, 10}), 96u);
    EXPECT_EQ(DpiAt({2000, 10}), 144u);

    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({2000, 10}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(info.rcWork.right, info.rcMonitor.right);
    RECT span{1800, 100, 2400, 300}; // mostly on the right monitor
    EXPECT_EQ(MonitorFromRect(&span, MONITOR_DEFAULTTONULL), MonitorFromPoint({2000, 10}, MONITOR_DEFAULTTONULL));

    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144) << "the screen is the primary monitor";
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2560);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

TEST_F(MachineJsonTest, BadMonitorArgumentsAreRefused) {
    Write(kTwoMonitors);
    UINT x = 0, y = 0;
    HMONITOR bogus = reinterpret_cast<HMONITOR>(uintptr_t(0x4D000009));
    EXPECT_EQ(GetDpiForMonitor(bogus, MDT_EFFECTIVE_DPI, &x, &y), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, nullptr, &y),
              E_INVALIDARG);
    MONITORINFO info{};
    info.cbSize = 4;
    EXPECT_FALSE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(uintptr_t(0x1234)), LOGPIXELSX), 0);
    Write(R"({"gpus": [{}], "displays": []})");
    EXPECT_EQ(MonitorRectAt({5, 5}, MONITOR_DEFAULTTONULL).right, 1920) << "a desktop always has a screen";
}

// The longer monitor records name each desktop by the GDI name a display
// context is made for, and the context describes that desktop.
TEST_F(MachineJsonTest, DesktopsAreNamedAndGiveDisplayContexts) {
    Write(kTwoMonitors);
    HMONITOR left = MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONULL);
    HMONITOR right = MonitorFromPoint({2000, 10}, MONITOR_DEFAULTTONULL);
    MONITORINFOEXA a{};
    a.cbSize = sizeof a;
    ASSERT_TRUE(GetMonitorInfoA(right, &a));
    EXPECT_STREQ(a.szDevice, "\\\\.\\DISPLAY2");
    EXPECT_EQ(a.rcMonitor.left, 1920);
    MONITORINFOEXW w{};
    w.cbSize = sizeof w;
    ASSERT_TRUE(GetMonitorInfoW(left, &w));
    EXPECT_EQ(std::u16string(w.szDevice), u"\\\\.\\DISPLAY1");
    MONITORINFO plain{};
    plain.cbSize = sizeof plain;
    EXPECT_TRUE(GetMonitorInfoA(left, &plain)) << "the short record has no name to fill";
    plain.cbSize = sizeof(MONITORINFO) - 1;
    EXPECT_FALSE(GetMonitorInfoA(left, &plain));

    struct Case {
        const char* driver;
        const char* device;
        int width; // 0: no context
    };
    const Case cases[] = {
        {"DISPLAY", nullptr, 2560},
        {"display", "", 2560},
        {"\\\\.\\DISPLAY1", nullptr, 1920},
        {nullptr, "\\\\.\\display2", 2560},
        {"DISPLAY", "\\\\.\\DISPLAY1", 1920},
        {"\\\\.\\DISPLAY3", nullptr, 0},
        {"WINSPOOL", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver ? c.driver : "null") + " / " + (c.device ? c.device : "null"));
        HDC dc = CreateDCA(c.driver, c.device, nullptr, nullptr);
        if (c.width == 0) {
            EXPECT_EQ(dc, nullptr);
            continue;
        }
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
        char name[CCHDEVICENAME] = {};
        ASSERT_TRUE(ValtorGetDisplayDcName(dc, name, sizeof name));
        EXPECT_STREQ(name, c.width == 1920 ? "\\\\.\\DISPLAY1" : "\\\\.\\DISPLAY2");
        EXPECT_FALSE(ValtorGetDisplayDcName(dc, name, 12)) << "one short of the terminator";
        EXPECT_TRUE(ValtorGetDisplayDcName(dc, name, 13)) << "room for the terminator";
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_FALSE(DeleteDC(dc)) << "deleted once";
        EXPECT_FALSE(ValtorGetDisplayDcName(dc, name, sizeof name));
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);
    }
    char name[CCHDEVICENAME] = {};
    EXPECT_FALSE(ValtorGetDisplayDcName(GetDC(nullptr), name, sizeof name)) << "the screen context names no desktop";
}

struct Walk {
    std::vector<RECT> rects;
    size_t stopAfter = 100;
};

BOOL CALLBACK Visit(HMONITOR monitor, HDC, LPRECT rect, LPARAM data) {
    auto* walk = reinterpret_cast<Walk*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetMonitorInfoW(monitor, &info));
    walk->rects.push_back(*rect);
    return walk->rects.size() < walk->stopAfter;
}

TEST_F(MachineJsonTest, MonitorsAreWalkedWithinTheClip) {
    Write(kTwoMonitors);
    struct Case {
        const char* name;
        const RECT* clip;
        size_t stopAfter;
        std::vector<LONG> lefts, rights;
    };
    const RECT rightOnly{2000, 0, 3000, 500}, across{1000, 100, 2000, 200}, nowhere{0, 1500, 100, 1600};
    const Case cases[] = {
        {"all", nullptr, 100, {0, 1920}, {1920, 4480}},
        {"the right one", &rightOnly, 100, {2000}, {3000}},
        {"across both", &across, 100, {1000, 1920}, {1920, 2000}},
        {"no monitor there", &nowhere, 100, {}, {}},
        {"stopped after one", nullptr, 1, {0}, {1920}},
    };
    for (const Case& c : cases) {
        Walk walk;
        walk.stopAfter = c.stopAfter;
        ASSERT_TRUE(EnumDisplayMonitors(nullptr, c.clip, &Visit, reinterpret_cast<LPARAM>(&walk))) << c.name;
        ASSERT_EQ(walk.rects.size(), c.lefts.size()) << c.name;
        for (size_t i = 0; i < walk.rects.size(); ++i) {
            EXPECT_EQ(walk.rects[i].left, c.lefts[i]) << c.name;
            EXPECT_EQ(walk.rects[i].right, c.rights[i]) << c.name;
        }
    }
    EXPECT_FALSE(EnumDisplayMonitors(nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(EnumDisplayMonitors(GetDC(nullptr), nullptr, &Visit, 0)) << "contexts are not walked";
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class CompositionSwitch : public MachineJsonTest {};

// Only systems before 6.2 let the user turn composition off.
TEST_F(CompositionSwitch, OffOnlyWhereTheSystemLetsTheUserTurnItOff) {
    struct Case {
        const char* os;
        BOOL enabled;
    };
    const Case cases[] = {
        {R"({"type": 1, "composition": false})", FALSE},
        {R"({"type": 1, "composition": true})", TRUE},
        {R"({"type": 1})", TRUE},
        {R"({"type": 2, "composition": false})", TRUE},
        {R"({"type": 4, "composition": false})", TRUE},
        {R"({"type": 1, "composition": 0})", TRUE},
    };
    for (const Case& c : cases) {
        Write(std::string(R"({"gpus": [{}], "os": )") + c.os + "}");
        BOOL enabled = !c.enabled;
        EXPECT_EQ(DwmIsCompositionEnabled(&enabled), S_OK) << c.os;
        EXPECT_EQ(enabled, c.enabled) << c.os;
    }
}

TEST(DisplayComposition, WindowRequestsAreKeptPerWindow) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"CompositionTestClass";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, u"CompositionTestClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    BOOL enabled = FALSE;
    EXPECT_EQ(DwmIsCompositionEnabled(&enabled), S_OK);
    EXPECT_TRUE(enabled);

    int32_t policy = DWMNCRP_ENABLED;
    EXPECT_EQ(DwmSetWindowAttribute(window, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy), S_OK);
    MARGINS margins{0, 0, 0, 1};
    EXPECT_EQ(DwmExtendFrameIntoClientArea(window, &margins), S_OK);
    DWM_BLURBEHIND blur{DWM_BB_ENABLE | DWM_BB_BLURREGION, TRUE, nullptr, FALSE};
    EXPECT_EQ(DwmEnableBlurBehindWindow(window, &blur), S_OK);
    ACCENT_POLICY accent{ACCENT_ENABLE_BLURBEHIND, 0, 0, 0};
    WINDOWCOMPOSITIONATTRIBDATA data{WCA_ACCENT_POLICY, &accent, sizeof accent};
    EXPECT_TRUE(SetWindowCompositionAttribute(window, &data));

    ValtorWindowComposition c{};
    ASSERT_TRUE(ValtorGetWindowComposition(window, &c));
    EXPECT_EQ(c.ncRenderingPolicy, DWMNCRP_ENABLED);
    EXPECT_EQ(c.frameExtension.cyBottomHeight, 1);
    EXPECT_EQ(c.blurBehind, 1);
    EXPECT_EQ(c.accentState, ACCENT_ENABLE_BLURBEHIND);

    // Refused: unknown attribute, wrong size, out-of-range policy, no window.
    int32_t bad = 7;
    EXPECT_EQ(DwmSetWindowAttribute(window, 99, &policy, sizeof policy), E_INVALIDARG);
    EXPECT_EQ(DwmSetWindowAttribute(window, DWMWA_NCRENDERING_POLICY, &policy, 2), E_INVALIDARG);
    EXPECT_EQ(DwmSetWindowAttribute(window, DWMWA_NCRENDERING_POLICY, &bad, sizeof bad), E_INVALIDARG);
    DestroyWindow(window);
    EXPECT_EQ(DwmExtendFrameIntoClientArea(window, &margins), E_INVALIDARG);
    EXPECT_FALSE(SetWindowCompositionAttribute(window, &data));
    EXPECT_FALSE(ValtorGetWindowComposition(window, &c));
}

} // namespace

TEST(DisplayComposition, RedirectionSurfaceEntriesAnswerClearFailures) {
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    ASSERT_NE(dwm, nullptr);
    auto get = reinterpret_cast<DwmGetRedirectionSurfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_GET_REDIRECTION_SURFACE))));
    auto update = reinterpret_cast<DwmUpdateRedirectionSurfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_UPDATE_REDIRECTION_SURFACE))));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(update, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"RedirectionTestClass";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, u"RedirectionTestClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    DWORD word = 5;
    HANDLE share = reinterpret_cast<HANDLE>(1);
    ULONGLONG value = 9;
    const LUID luid{1, 0};
    // Never success, and never a stale output a caller could take for a surface.
    EXPECT_EQ(get(window, luid, nullptr, 17, &word, &share, &value), E_NOTIMPL);
    EXPECT_EQ(share, nullptr);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(get(reinterpret_cast<HWND>(0x7777), luid, nullptr, 0, &word, &share, &value), E_INVALIDARG);
    EXPECT_EQ(get(window, luid, nullptr, 0, &word, nullptr, &value), E_POINTER);
    const RECT rect{0, 0, 10, 10};
    EXPECT_EQ(update(window, 1, nullptr, nullptr, &rect), E_NOTIMPL);
    EXPECT_EQ(update(window, 1, nullptr, nullptr, nullptr), E_POINTER);
    DestroyWindow(window);
    EXPECT_EQ(update(window, 1, nullptr, nullptr, &rect), E_INVALIDARG);
}

namespace {

HWND gAskedFor = nullptr;
HRESULT FakeSurface(HWND window, DWORD flags, DWORD* word, ULONGLONG* value) {
    gAskedFor = window;
    *word = 0x40 | flags;
    *value = 77;
    return S_OK;
}
HRESULT FakeUpdate(HWND, ULONGLONG value, const RECT* rect) { return value == 77 && rect->right == 10 ? S_OK : E_FAIL; }

} // namespace

// The graphics layer that owns the surfaces takes both entries over once it
// is loaded; the window is still checked first.
TEST(DisplayComposition, RedirectionSurfaceEntriesReachTheProvider) {
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    ASSERT_NE(dwm, nullptr);
    auto get = reinterpret_cast<DwmGetRedirectionSurfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_GET_REDIRECTION_SURFACE))));
    auto update = reinterpret_cast<DwmUpdateRedirectionSurfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_UPDATE_REDIRECTION_SURFACE))));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(update, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"ProvidedRedirectionClass";
    RegisterClassExW(&wc);
    HWND window =
        CreateWindowExW(0, u"ProvidedRedirectionClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    ValtorSetRedirectionSurfaceProvider(&FakeSurface, &FakeUpdate);
    DWORD word = 0;
    HANDLE share = nullptr;
    ULONGLONG value = 0;
    const LUID luid{1, 0};
    EXPECT_EQ(get(window, luid, nullptr, 16, &word, &share, &value), S_OK);
    EXPECT_EQ(gAskedFor, window);
    EXPECT_EQ(word, 0x50u);
    EXPECT_EQ(value, 77u);
    const RECT rect{0, 0, 10, 10};
    EXPECT_EQ(update(window, 77, nullptr, nullptr, &rect), S_OK);
    gAskedFor = nullptr;
    EXPECT_EQ(get(reinterpret_cast<HWND>(0x7777), luid, nullptr, 0, &word, &share, &value), E_INVALIDARG);
    EXPECT_EQ(gAskedFor, nullptr) << "the provider never sees a handle that is no window";

    // Taken back, the entries answer as before any provider came.
    ValtorSetRedirectionSurfaceProvider(nullptr, nullptr);
    EXPECT_EQ(get(window, luid, nullptr, 16, &word, &share, &value), E_NOTIMPL);
    DestroyWindow(window);
}
