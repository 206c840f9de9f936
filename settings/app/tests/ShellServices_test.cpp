// The resident instance's notifications and tray as another program and a
// user meet them: a copy-data record 0x404 becomes a recorded toast and a
// stored value (malformed records change nothing, an oversize text is cut),
// activating a toast opens the launcher, the tray's menu hides the icon and
// event 0x8079 brings it back, and WMQK_EXIT still ends the process cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"
#include "win32/inject.h"

namespace fs = std::filesystem;

namespace {

using valtor::test::ChildProgram;
using valtor::test::WaitFor;
// The children's words go to the test's own output: nobody reads them here.
constexpr ChildProgram::Output kInherited = ChildProgram::Output::Inherited;

constexpr uint32_t kExit = 0x8004;
constexpr uint32_t kTrayChanged = 0x8079;
constexpr UINT kTrayIcon = 34783;
constexpr UINT kHideTray = 34782;
constexpr INT_PTR kLauncher = 12;

std::vector<nlohmann::json> Lines(const char* file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "shell" / file);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

bool Stored(const char16_t* name, std::u16string* data = nullptr) {
    WCHAR buffer[260] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Notification", name, RRF_RT_REG_SZ, nullptr, buffer,
                     &size) != ERROR_SUCCESS)
        return false;
    if (data) *data = buffer;
    return true;
}

void SendOlm(HWND window, int32_t id, const std::string& bytes, DWORD size = 0) {
    std::vector<char> data(sizeof id + bytes.size());
    std::memcpy(data.data(), &id, sizeof id);
    std::memcpy(data.data() + sizeof id, bytes.data(), bytes.size());
    COPYDATASTRUCT record{0x404, size ? size : static_cast<DWORD>(data.size()), data.data()};
    SendMessageW(window, WM_COPYDATA, 0x404, reinterpret_cast<LPARAM>(&record));
}

BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == kLauncher) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

bool LauncherVisible() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    return launcher && IsWindowVisible(launcher);
}

void SetPreloadDelay(DWORD seconds) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, u"PreloadDelay", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), sizeof seconds),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(ShellServices, NotificationsToastsAndTrayOfTheResidentInstance) {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
    SetPreloadDelay(0); // the stored notifications are loaded at once
    // The recording page's one-time invitation to switch recording on was
    // already shown: the toasts are only this test's.
    const DWORD invited = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", u"NotifyToEnableDVRDone", REG_DWORD, &invited,
                              sizeof invited),
              ERROR_SUCCESS);
    ChildProgram app("ValtorSettings", {"atlogon"}, {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}, 077,
                     kInherited);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (window = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitFor(10000, [&] { return ValtorFindNotifyIcon(window, kTrayIcon, nullptr) != FALSE; }))
        << "no tray icon";
    ValtorNotifyIcon icon;
    ASSERT_TRUE(ValtorFindNotifyIcon(window, kTrayIcon, &icon));
    EXPECT_EQ(std::u16string(icon.tip), u"Valtor Settings");
    EXPECT_EQ(icon.callbackMessage, 0x4C8u);

    // Message 201 from another program: a toast and a stored value.
    SendOlm(window, 201, std::string("\0", 1));
    ASSERT_TRUE(WaitFor(5000, [] { return Stored(u"201"); }));
    std::vector<nlohmann::json> toasts = Lines("toasts");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["pid"], app.Pid());
    EXPECT_EQ(toasts[0]["texts"], nlohmann::json::array({"Error", "Low disk space detected "}));

    // Without terminator inside the record, or shorter than the id: nothing.
    SendOlm(window, 202, "abc");
    SendOlm(window, 203, std::string("abc\0", 4), 7);
    SendOlm(window, 204, std::string("\0", 1), 3);
    EXPECT_FALSE(Stored(u"202") || Stored(u"203") || Stored(u"204"));
    EXPECT_EQ(Lines("toasts").size(), 1u);

    // A parameter text past its 511 characters is cut.
    SendOlm(window, 101, std::string(700, 'g') + std::string("\0", 1));
    ASSERT_TRUE(WaitFor(5000, [] { return Lines("toasts").size() == 2; }));
    const std::string text = Lines("toasts")[1]["texts"][1];
    EXPECT_NE(text.find("The application " + std::string(511, 'g') + " uses"), std::string::npos);

    // Activating the toast of message 109 (new software) opens the launcher
    // on its preferences page; pages this application does not have yet
    // (those of 105, 106, 214 and 502) refuse to show.
    SendOlm(window, 109, std::string("\0", 1));
    ASSERT_TRUE(WaitFor(5000, [] { return Lines("toasts").size() == 3; }));
    const UINT sequence = Lines("toasts")[2]["sequence"];
    ASSERT_TRUE(ValtorInjectToastAction(static_cast<DWORD>(app.Pid()), sequence, VALTOR_TOAST_ACTIVATE));
    EXPECT_TRUE(WaitFor(20000, LauncherVisible)) << "the toast did not open the launcher";
    std::u16string read;
    EXPECT_TRUE(WaitFor(
        5000, [&] { return Stored(u"109", &read) && read.size() > 5 && read.substr(read.size() - 5) == u"_read"; }));

    // The tray menu's hide removes the icon; 0x8079 with 1 brings it back.
    ASSERT_TRUE(ValtorInjectNotifyIconInput(window, kTrayIcon, WM_RBUTTONDOWN, 10, 10));
    ASSERT_TRUE(WaitFor(5000, [] { return fs::exists(valtor::machine::Root() / "shell" / "open-menu.json"); }));
    ASSERT_TRUE(ValtorInjectMenuChoice(kHideTray));
    EXPECT_TRUE(WaitFor(5000, [&] { return !ValtorFindNotifyIcon(window, kTrayIcon, nullptr); }));
    ASSERT_TRUE(PostMessageW(window, kTrayChanged, 0, 1));
    EXPECT_TRUE(WaitFor(5000, [&] { return ValtorFindNotifyIcon(window, kTrayIcon, nullptr) != FALSE; }));

    ASSERT_TRUE(PostMessageW(window, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
    EXPECT_FALSE(ValtorFindNotifyIcon(window, kTrayIcon, nullptr));
    // The icon was taken out of the tray, not left behind with a dead window.
    size_t icons = 0;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(valtor::machine::Root() / "shell" / "notify-icons", ec))
        if (entry.path().extension() == ".json") ++icons;
    EXPECT_EQ(icons, 0u);
}

// A machine without the maker's GPU: a show request (the tray's double click,
// a second start) gets the driver error box instead of a window, and the
// resident instance keeps running and still ends cleanly.
TEST(ShellServices, WithoutAGpuAShowRequestGetsTheDriverErrorBox) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(), R"({"driver": {"version": "26.12.1"}, "gpus": [], "displays": []})"));
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
    ChildProgram app("ValtorSettings", {"atlogon"}, {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}, 077,
                     kInherited);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (window = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitFor(10000, [&] { return ValtorFindNotifyIcon(window, kTrayIcon, nullptr) != FALSE; }));
    ASSERT_TRUE(ValtorInjectNotifyIconInput(window, kTrayIcon, WM_LBUTTONDBLCLK, 10, 10));
    ASSERT_TRUE(WaitFor(10000, [] { return !Lines("message-boxes").empty(); })) << "no error box";
    const std::vector<nlohmann::json> boxes = Lines("message-boxes");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["caption"], "Graphics");
    EXPECT_EQ(boxes[0]["text"], "No Qvx graphics driver is installed, or the Qvx driver is not functioning properly. "
                                "Please install the Qvx driver appropriate for your Qvx hardware.");
    EXPECT_EQ(boxes[0]["type"], MB_ICONINFORMATION);
    EXPECT_EQ(boxes[0]["owner"], 0);
    EXPECT_FALSE(LauncherVisible());

    ASSERT_TRUE(PostMessageW(window, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}

} // namespace
