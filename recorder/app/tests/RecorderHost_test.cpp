// The core services' event loop in a process of its own, driven from this
// process as the settings application and a user would.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "HostProcess.h"
#include "core/DVRSharedMemory.h"
#include "core/base/EventIds.h"
#include "core/base/tests/TestRegistry.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"
#include "win32/inject.h"

namespace {

// The settings application's event window, counting the host's notices.
std::atomic<int> g_stateNotices{0};

LRESULT CALLBACK SettingsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == Core::DVR_MSG_STATE_CHANGED) {
        ++g_stateNotices;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(RecorderHostEndToEnd, ConfigurationBlockAndHotkeyReachTheHost) {
    recordertest::ClearRecorderKeys();
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", 1);
    recordertest::SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"ToggleDvrRecordingHotkey", u"CTRL+SHIFT,R");
    // A block left behind by an earlier host, full of stale state.
    HANDLE stale = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Core::kSharedMemorySize,
                                      Core::kSharedMemoryName);
    ASSERT_NE(stale, nullptr);
    auto* staleView = static_cast<uint8_t*>(MapViewOfFile(stale, FILE_MAP_ALL_ACCESS, 0, 0, 64));
    std::memset(staleView, 0x5A, 64);
    UnmapViewOfFile(staleView);

    std::atomic<HWND> settingsWindow{nullptr};
    std::thread settings([&] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &SettingsProc;
        wc.lpszClassName = u"QkEventWindowClass";
        RegisterClassExW(&wc);
        settingsWindow =
            CreateWindowExW(0, u"QkEventWindowClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        // A later test registers the class with a procedure of its own.
        DestroyWindow(settingsWindow.load());
        UnregisterClassW(u"QkEventWindowClass", nullptr);
    });
    while (!settingsWindow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    recordertest::HostProcess host;
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.WaitLine("ready"), "ready");
    HWND hostWindow = host.EventWindow();
    ASSERT_NE(hostWindow, nullptr);

    // The host zeroed the block it found and said so.
    HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, Core::kSharedMemoryName);
    ASSERT_NE(opened, nullptr);
    auto* block = static_cast<Core::SharedBlockLayout*>(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->recordingActive, 0);
    EXPECT_EQ(block->regionCaptureRequest, 0);
    for (int i = 0; i < 2500 && g_stateNotices.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int before = g_stateNotices.load();
    EXPECT_GE(before, 1);

    // A header write is announced with 0x8011.
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_REC_START, 0, 0));
    for (int i = 0; i < 2500 && g_stateNotices.load() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(g_stateNotices.load(), before);
    EXPECT_EQ(block->recordingActive, 1);

    // Another process changes a setting; the host announces it and sees the value.
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"InstantReplayDuration", 45);
    EXPECT_EQ(host.WaitLine("config"), "config InstantReplayDuration=45");

    // The user presses the recording hotkey: a system hotkey of the host.
    EXPECT_EQ(host.WaitLine("mode"), "mode 0");
    ASSERT_TRUE(ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R'));
    EXPECT_EQ(host.WaitLine("hotkey"), "hotkey 0x80ca");

    // A mouse-button hotkey turns the host to raw input: the system hotkey is
    // gone and the keys themselves are matched.
    recordertest::SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"ToggleDvrToolbarHotkey", u"MOUSE_MIDDLE");
    EXPECT_EQ(host.WaitLine("mode"), "mode 1");
    EXPECT_FALSE(ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R'));
    ASSERT_TRUE(ValtorInjectMouse(0, 0, VALTOR_MOUSE_MIDDLE_DOWN, 0, 0));
    EXPECT_EQ(host.WaitLine("hotkey"), "hotkey 0x80d0");
    for (WORD vk : {WORD{0x11}, WORD{0x10}, WORD{'R'}}) ASSERT_TRUE(ValtorInjectKey(vk, 0, 0));
    EXPECT_EQ(host.WaitLine("hotkey"), "hotkey 0x80ca");

    // Session, power and device notices of the system reach the host.
    EXPECT_GE(ValtorInjectSessionChange(WTS_SESSION_LOCK, 1), 1u);
    EXPECT_EQ(host.WaitLine("notice"), "notice 0x2b1 0x7");
    DWORD onBattery = 1;
    EXPECT_GE(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &onBattery, sizeof(onBattery)), 1u);
    EXPECT_EQ(host.WaitLine("notice"), "notice 0x218 0x8013");
    EXPECT_GE(ValtorInjectDeviceChange(DBT_DEVICEARRIVAL, &KSCATEGORY_CAPTURE, u"usb#cam"), 1u);
    EXPECT_EQ(host.WaitLine("notice"), "notice 0x219 0x8000");

    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_EXIT, 0, 0));
    EXPECT_EQ(host.WaitLine("exit"), "exit");
    EXPECT_EQ(host.Wait(), 0);

    UnmapViewOfFile(block);
    CloseHandle(opened);
    CloseHandle(stale);
    PostThreadMessageW(GetWindowThreadProcessId(settingsWindow.load(), nullptr), WM_QUIT, 0, 0);
    settings.join();
}

// Shared state of the layer left damaged: made anew while nobody holds it;
// while a live process does, the host ends with the reason instead of
// running on without its event window. The hosts run in a machine root of
// their own that this process never enters: this process holds its own
// root's directory from the tests before, and damaging a directory it has
// mapped would bring it down.
TEST(RecorderHostEndToEnd, DamagedWindowDirectoryIsMadeAnewOrEndsTheHostWithItsReason) {
    const std::filesystem::path root = valtor::test::EmptyFolderInRoot("damaged-window-directory");
    const std::vector<std::string> inRoot = {"VALTOR_ROOT=" + root.string()};
    std::filesystem::create_directories(root / "kobj");
    const std::string directory = (root / "kobj" / "windows.v2").string();
    {
        std::ofstream planted(directory, std::ios::binary | std::ios::trunc);
        planted << std::string(4096, 'x');
    }
    // The first host makes the directory anew and holds it while it runs:
    // the command tool of its root finds its event window there.
    recordertest::HostProcess holder;
    ASSERT_TRUE(holder.Start(inRoot, true));
    ASSERT_EQ(holder.WaitLine("ready"), "ready");
    EXPECT_EQ(recordertest::HostProcess::RunCommandTool({"hide_toolbar"}, {}, inRoot), 0)
        << "no event window in the directory made anew";

    // Its header goes bad under the live holder.
    const int fd = open(directory.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const uint32_t wrongMagic = 0xDEADBEEF;
    ASSERT_EQ(pwrite(fd, &wrongMagic, sizeof wrongMagic, 0), static_cast<ssize_t>(sizeof wrongMagic));
    close(fd);
    recordertest::HostProcess host;
    ASSERT_TRUE(host.Start(inRoot, true));
    EXPECT_NE(host.WaitLine(directory + ": shared state does not match this build"), "");
    EXPECT_EQ(host.Wait(), 1);
    holder.Kill();
}

} // namespace
