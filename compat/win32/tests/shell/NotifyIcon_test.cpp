// Notification-area icons: added, changed and removed by window and id,
// balloons recorded, user actions posted in the icon's version's form.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

constexpr UINT kCallback = 0x4C8;

HWND Window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TrayOwner";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"TrayOwner", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

NOTIFYICONDATAW Data(HWND hwnd, UINT id) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = hwnd;
    d.uID = id;
    return d;
}

std::vector<nlohmann::json> Balloons() {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "shell" / "balloons");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

MSG NextMessage(HWND hwnd) {
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
    return msg;
}

TEST(NotifyIcon, AddModifyDeleteFollowTheShellsRules) {
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    NOTIFYICONDATAW d = Data(h, 34783);
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = kCallback;
    d.hIcon = reinterpret_cast<HICON>(0x1234);
    std::u16string tip(127, u'x');
    tip.copy(d.szTip, 127);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    ValtorNotifyIcon icon;
    ASSERT_TRUE(ValtorFindNotifyIcon(h, 34783, &icon));
    EXPECT_EQ(icon.pid, GetCurrentProcessId());
    EXPECT_EQ(icon.callbackMessage, kCallback);
    EXPECT_EQ(std::u16string(icon.tip), tip); // the last character the field holds
    EXPECT_FALSE(ValtorFindNotifyIcon(h, 1, nullptr));

    d.uFlags = NIF_INFO | NIF_ICON;
    std::u16string(u"Titel").copy(d.szInfoTitle, 5);
    std::u16string(u"Text").copy(d.szInfo, 4);
    d.dwInfoFlags = NIIF_USER;
    d.uTimeout = 3000;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
    const std::vector<nlohmann::json> balloons = Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0]["title"], "Titel");
    EXPECT_EQ(balloons[0]["text"], "Text");
    EXPECT_EQ(balloons[0]["infoFlags"], NIIF_USER);
    EXPECT_EQ(balloons[0]["id"], 34783);

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
    EXPECT_FALSE(ValtorFindNotifyIcon(h, 34783, nullptr));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
    // No balloon without an icon.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));
    EXPECT_EQ(Balloons().size(), 1u);

    NOTIFYICONDATAW orphan = Data(reinterpret_cast<HWND>(0x7FFF0), 1);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &orphan));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(h);
}

TEST(NotifyIcon, UserActionsArriveInTheFormOfTheIconsVersion) {
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    NOTIFYICONDATAW d = Data(h, 7);
    d.uFlags = NIF_MESSAGE;
    d.uCallbackMessage = kCallback;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));

    ASSERT_TRUE(ValtorInjectNotifyIconInput(h, 7, WM_LBUTTONDBLCLK, 10, 20));
    MSG m = NextMessage(h);
    EXPECT_EQ(m.message, kCallback);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, WM_LBUTTONDBLCLK);

    d.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &d));
    ASSERT_TRUE(ValtorInjectNotifyIconInput(h, 7, NIN_BALLOONUSERCLICK, 10, 20));
    m = NextMessage(h);
    EXPECT_EQ(m.message, kCallback);
    EXPECT_EQ(m.lParam & 0xFFFF, NIN_BALLOONUSERCLICK);
    EXPECT_EQ((m.lParam >> 16) & 0xFFFF, 7);
    EXPECT_EQ(m.wParam, (20u << 16) | 10u);

    EXPECT_FALSE(ValtorInjectNotifyIconInput(h, 8, WM_RBUTTONDOWN, 0, 0));
    // The icon of a window that is gone is gone too.
    DestroyWindow(h);
    EXPECT_FALSE(ValtorFindNotifyIcon(h, 7, nullptr));
    EXPECT_FALSE(ValtorInjectNotifyIconInput(h, 7, WM_RBUTTONDOWN, 0, 0));
}

} // namespace
