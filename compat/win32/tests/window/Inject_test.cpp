#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testsupport/ForkedChild.h"
#include "win32/errors.h"
#include "win32/inject.h"
#include "win32/thread.h"

using ChildProcess = valtor::test::ForkedChild;

namespace {

ChildProcess* g_pipe = nullptr;

// Reports every notification it gets as (message << 32 | wParam), then lParam.
LRESULT CALLBACK ReportingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DEVICECHANGE:
    case WM_HOTKEY:
    case WM_WTSSESSION_CHANGE:
    case WM_POWERBROADCAST:
    case WM_DISPLAYCHANGE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        if (g_pipe) {
            g_pipe->Send((static_cast<uint64_t>(msg) << 32) | static_cast<uint32_t>(wParam));
            // Records behind lParam report a field of theirs: the setting's value,
            // the interface class and the path's first letter.
            if (msg == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
                auto* pbs = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
                g_pipe->Send(pbs->DataLength == 4 ? *reinterpret_cast<const uint32_t*>(pbs->Data) : 0xBAD);
            } else if (msg == WM_DEVICECHANGE) {
                auto* di = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
                g_pipe->Send(di->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE
                                 ? di->dbcc_classguid.Data1 ^ di->dbcc_name[0]
                                 : 0xBAD);
            } else {
                g_pipe->Send(static_cast<uint64_t>(static_cast<uint32_t>(lParam)));
            }
        }
        if (msg == WM_QUERYENDSESSION) return FALSE; // refuses to end the session
        if (msg == WM_ENDSESSION) PostQuitMessage(0);
        return msg == WM_POWERBROADCAST ? TRUE : 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

HWND MakeWindow(HWND parent = nullptr, WNDPROC proc = ReportingProc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = proc == ReportingProc ? u"Reporter" : u"Silent";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

TEST(InjectedInput, IsReadInOrderByAnyProcess) {
    ChildProcess child([](ChildProcess& self) {
        self.Await();
        ValtorInjectKey(0x78, 0x43, 0);
        ValtorInjectKey(0x78, 0x43, VALTOR_KEY_UP);
        ValtorInjectMouse(5, -3, VALTOR_MOUSE_LEFT_DOWN, 0, 0);
        return 0;
    });
    ULONGLONG cursor = 0;
    ValtorInputEvent e;
    EXPECT_FALSE(ValtorReadInjectedInput(&cursor, &e, 0));
    child.Go();
    ASSERT_TRUE(ValtorReadInjectedInput(&cursor, &e, 5000));
    EXPECT_EQ(e.kind, static_cast<uint32_t>(VALTOR_INPUT_KEY));
    EXPECT_EQ(e.vk, 0x78);
    EXPECT_EQ(e.scanCode, 0x43);
    EXPECT_EQ(e.flags, 0u);
    ASSERT_TRUE(ValtorReadInjectedInput(&cursor, &e, 5000));
    EXPECT_EQ(e.flags, static_cast<uint32_t>(VALTOR_KEY_UP));
    ASSERT_TRUE(ValtorReadInjectedInput(&cursor, &e, 5000));
    EXPECT_EQ(e.kind, static_cast<uint32_t>(VALTOR_INPUT_MOUSE));
    EXPECT_EQ(e.x, 5);
    EXPECT_EQ(e.y, -3);
    EXPECT_EQ(e.buttons, static_cast<uint32_t>(VALTOR_MOUSE_LEFT_DOWN));
    EXPECT_EQ(cursor, e.sequence);
    EXPECT_FALSE(ValtorReadInjectedInput(&cursor, &e, 20));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(ValtorInjectKey(0, 0, 0));
}

TEST(InjectedInput, ReadersBehindByMoreThanTheRingSkipToTheOldestKept) {
    for (int i = 0; i < 1100; ++i) ASSERT_TRUE(ValtorInjectMouse(i, 0, 0, 0, 0));
    ULONGLONG cursor = 0;
    ValtorInputEvent e;
    ASSERT_TRUE(ValtorReadInjectedInput(&cursor, &e, 0));
    EXPECT_EQ(e.x, 1100 - 1024);
}

TEST(HotKeys, RegisteredCombinationsPostWmHotKeyToTheirOwner) {
    HWND h = MakeWindow();
    ASSERT_TRUE(RegisterHotKey(h, 0x80C9, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'R'));
    EXPECT_FALSE(RegisterHotKey(h, 0x80CA, MOD_CONTROL | MOD_SHIFT, 'R'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_FALSE(RegisterHotKey(h, 1, 0x100, 'Q'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(RegisterHotKey(h, 2, MOD_ALT, 0x100));
    // Key code 0 holds the bare modifier combination, once.
    ASSERT_TRUE(RegisterHotKey(h, 4, MOD_NOREPEAT, 0));
    EXPECT_FALSE(RegisterHotKey(h, 5, 0, 0));
    ASSERT_TRUE(UnregisterHotKey(h, 4));
    // A thread's own hot key (no window) goes to its queue.
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_ALT, 'T'));

    ASSERT_TRUE(ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R'));
    ASSERT_TRUE(ValtorInjectHotKey(MOD_ALT, 'T'));
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.wParam, 0x80C9u);
    EXPECT_EQ(LOWORD(m.lParam), MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(HIWORD(m.lParam), 'R');
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, 7u);

    ASSERT_TRUE(UnregisterHotKey(h, 0x80C9));
    EXPECT_FALSE(UnregisterHotKey(h, 0x80C9));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
    EXPECT_FALSE(ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
    // Destroying the window frees its combinations.
    ASSERT_TRUE(RegisterHotKey(h, 3, MOD_WIN, 'G'));
    DestroyWindow(h);
    EXPECT_FALSE(ValtorInjectHotKey(MOD_WIN, 'G'));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 7));
}

TEST(SystemNotifications, ReachTheWindowsThatWouldGetThemInOtherProcesses) {
    ChildProcess child([](ChildProcess& self) {
        g_pipe = &self;
        HWND h = MakeWindow();
        HWND other = MakeWindow(nullptr, DefWindowProcW); // counted, never reports
        HWND hidden = MakeWindow(HWND_MESSAGE);
        if (!h || !other || !hidden || !RegisterHotKey(h, 0x80D0, MOD_CONTROL | MOD_ALT, 'S')) return 2;
        DEV_BROADCAST_DEVICEINTERFACE_W filter{
            sizeof filter, DBT_DEVTYP_DEVICEINTERFACE, 0, GUID_DEVINTERFACE_DISPLAY_ADAPTER, {0}};
        if (!WTSRegisterSessionNotification(h, NOTIFY_FOR_THIS_SESSION) ||
            !RegisterSuspendResumeNotification(hidden, DEVICE_NOTIFY_WINDOW_HANDLE) ||
            !RegisterPowerSettingNotification(hidden, &GUID_ACDC_POWER_SOURCE, DEVICE_NOTIFY_WINDOW_HANDLE) ||
            !RegisterDeviceNotificationW(hidden, &filter,
                                         DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES))
            return 3;
        // Closed again: the window gets nothing more of the kind.
        if (!WTSRegisterSessionNotification(other, NOTIFY_FOR_THIS_SESSION) || !WTSUnRegisterSessionNotification(other))
            return 4;
        self.Send(1);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        return 0;
    });
    ASSERT_EQ(child.Receive(), 1u);
    auto expect = [&](UINT msg, uint32_t wParam, uint32_t lParam) {
        EXPECT_EQ(child.Receive(), (static_cast<uint64_t>(msg) << 32) | wParam) << std::hex << msg;
        EXPECT_EQ(child.Receive(), lParam) << std::hex << msg;
    };
    ASSERT_TRUE(ValtorInjectHotKey(MOD_CONTROL | MOD_ALT, 'S'));
    expect(WM_HOTKEY, 0x80D0, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'S'));
    // Session changes reach the registered window only.
    EXPECT_EQ(ValtorInjectSessionChange(WTS_SESSION_LOCK, 1), 1u);
    expect(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    // Suspend reaches both top-level windows and the registered message-only one.
    EXPECT_EQ(ValtorInjectPowerBroadcast(PBT_APMSUSPEND, 0), 3u);
    for (int i = 0; i < 2; ++i) expect(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_EQ(ValtorInjectDisplayChange(32, 2560, 1440), 2u);
    expect(WM_DISPLAYCHANGE, 32, MAKELPARAM(2560, 1440));
    // Records behind lParam cross into the other process.
    const DWORD onBattery = 1;
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &onBattery, 4), 1u);
    expect(WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 1);
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_POWERSCHEME_PERSONALITY, &onBattery, 4), 0u);
    EXPECT_EQ(ValtorInjectDeviceChange(DBT_DEVICEARRIVAL, &KSCATEGORY_CAPTURE, u"\\\\?\\cam0"), 1u);
    expect(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, KSCATEGORY_CAPTURE.Data1 ^ u'\\');
    // The child refuses to end the session, is told so, and quits.
    EXPECT_FALSE(ValtorInjectEndSession(ENDSESSION_LOGOFF, 2000));
    expect(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    expect(WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace

TEST(Stall, HangsTheWindowsThreadForTheTimeAsked) {
    std::atomic<HWND> window{nullptr};
    std::thread pump([&] {
        HWND h = MakeWindow(nullptr, DefWindowProcW);
        window = h;
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        DestroyWindow(h);
    });
    while (!window.load()) Sleep(1);
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer), 0);

    ASSERT_TRUE(ValtorInjectStall(window, 600));
    Sleep(50); // the stall is being dispatched
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &answer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // The thread answers again once the stall is over.
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer), 0);

    PostMessageW(window, WM_QUIT, 0, 0);
    pump.join();
    EXPECT_FALSE(ValtorInjectStall(window, 10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}
