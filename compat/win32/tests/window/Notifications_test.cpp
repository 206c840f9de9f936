/*
 * Registers one window for power setting changes and counts the broadcasts its procedure receives,
 * then walks through registrations and removals that must fail with a particular error. The power
 * registration made first stays live through the table of failures, because one row passes its
 * handle to the wrong unregister call. After that the handle is released, and a second
 * registration is left to end with the window.
 */
#include <gtest/gtest.h>

#include <functional>

#include "win32/errors.h"
#include "win32/inject.h"

namespace {

// Not reset within the test, so the last check for 1 shows that neither later injection reached
// the window.
int g_powerSettings = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) ++g_powerSettings;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND Window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"NotifyCounter";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"NotifyCounter", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST(NotificationRegistrations, HandlesAreCheckedAndEndWithTheirWindow) {
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    HPOWERNOTIFY ac = RegisterPowerSettingNotification(h, &GUID_ACDC_POWER_SOURCE, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(ac, nullptr);
    const DWORD value = 0;
    // The result is the number of registrations reached: 1 while ac is live, 0 once it is gone.
    // The count is checked with no message loop in between, so delivery has to finish inside this
    // call.
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &value, 4), 1u);
    EXPECT_EQ(g_powerSettings, 1);

    struct Refused {
        const char* what;
        std::function<bool()> refused;
        DWORD error;
    };
    DEV_BROADCAST_DEVICEINTERFACE_W badType{sizeof badType, 2, 0, KSCATEGORY_CAPTURE, {0}};
    const Refused cases[] = {
        {"unknown window",
         [&] { return RegisterSuspendResumeNotification(reinterpret_cast<HANDLE>(0x7FFF0), 0) == nullptr; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"callback recipient", [&] { return RegisterSuspendResumeNotification(h, DEVICE_NOTIFY_CALLBACK) == nullptr; },
         ERROR_NOT_SUPPORTED},
        {"no setting", [&] { return RegisterPowerSettingNotification(h, nullptr, 0) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"filter of another type", [&] { return RegisterDeviceNotificationW(h, &badType, 0) == nullptr; },
         ERROR_INVALID_DATA},
        {"no filter", [&] { return RegisterDeviceNotificationW(h, nullptr, 0) == nullptr; }, ERROR_INVALID_DATA},
        {"bad session flag", [&] { return !WTSRegisterSessionNotification(h, 7); }, ERROR_INVALID_PARAMETER},
        {"never registered", [&] { return !WTSUnRegisterSessionNotification(h); }, ERROR_INVALID_PARAMETER},
        {"handle of another kind", [&] { return !UnregisterSuspendResumeNotification(ac); }, ERROR_INVALID_HANDLE},
    };

    for (const auto& c : cases) {
        // Cleared so that the code checked below comes from this row's call and is not left over
        // from the row before.
        SetLastError(0);
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    ASSERT_TRUE(UnregisterPowerSettingNotification(ac));
    // A handle is good for one removal; the second attempt must fail.
    EXPECT_FALSE(UnregisterPowerSettingNotification(ac));
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &value, 4), 0u);

    // A destroyed window's registrations go with it.
    ASSERT_NE(RegisterPowerSettingNotification(h, &GUID_ACDC_POWER_SOURCE, 0), nullptr);
    DestroyWindow(h);
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &value, 4), 0u);
    EXPECT_EQ(g_powerSettings, 1);
}

} // namespace
