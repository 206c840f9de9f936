// The host's notices reach the settings application's event window: only a
// window whose class name is exactly "QkEventWindowClass", the first one the
// window list gives, and usage notices carry the game or the seconds.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "control/GameWindowServices.h"
#include "control/SettingsMessages.h"
#include "core/DVRSharedMemory.h"
#include "core/base/EventIds.h"

namespace {

using Core::SettingsMessages;
using Core::UsageKind;

HWND MakeWindow(const char16_t* className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

struct Posted {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// What was posted to `window` (and left in this thread's queue).
std::vector<Posted> Take(HWND window) {
    std::vector<Posted> posted;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) posted.push_back({msg.message, msg.wParam, msg.lParam});
    return posted;
}

BOOL CALLBACK CollectOrder(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

class SettingsMessagesTest : public testing::Test {
protected:
    void TearDown() override {
        for (HWND window : windows_) DestroyWindow(window);
    }
    HWND Window(const char16_t* className) {
        HWND window = MakeWindow(className);
        windows_.push_back(window);
        return window;
    }
    std::vector<HWND> windows_;
};

TEST_F(SettingsMessagesTest, OnlyTheFirstWindowOfTheExactClassIsTold) {
    // Class names are one per letter case in a process: the other case
    // goes before the real class is registered.
    HWND lower = MakeWindow(u"qkeventwindowclass");
    ASSERT_TRUE(lower);
    EXPECT_EQ(SettingsMessages::FirstSettingsWindow(), nullptr);
    DestroyWindow(lower);
    ASSERT_TRUE(UnregisterClassW(u"qkeventwindowclass", nullptr));
    HWND longer = Window(u"QkEventWindowClassX");
    EXPECT_EQ(SettingsMessages::FirstSettingsWindow(), nullptr);
    EXPECT_FALSE(SettingsMessages::Post(Core::DVR_MSG_STATE_CHANGED, 0, 0));
    HWND one = Window(u"QkEventWindowClass");
    HWND two = Window(u"QkEventWindowClass");
    ASSERT_TRUE(one && two && longer);
    std::vector<HWND> order;
    EnumWindows(&CollectOrder, reinterpret_cast<LPARAM>(&order));
    HWND first = nullptr;
    for (HWND window : order) {
        if (window == one || window == two) {
            first = window;
            break;
        }
    }
    ASSERT_TRUE(SettingsMessages::Post(Core::WMQK_DVR_GALLERY_SCAN, 0, 0));
    const std::vector<Posted> got = Take(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, Core::WMQK_DVR_GALLERY_SCAN);
    for (HWND other : {first == one ? two : one, longer}) EXPECT_TRUE(Take(other).empty());
}

TEST_F(SettingsMessagesTest, TheCachedWindowIsDroppedOnceItIsGone) {
    SettingsMessages messages;
    HWND one = Window(u"QkEventWindowClass");
    ASSERT_EQ(messages.FindSettingsWindow(), one);
    HWND two = Window(u"QkEventWindowClass");
    EXPECT_EQ(messages.FindSettingsWindow(), one) << "kept while it has the class";
    DestroyWindow(one);
    windows_.erase(windows_.begin());
    EXPECT_EQ(messages.FindSettingsWindow(), two);
}

// Kinds 0 to 3 store the game record first and carry 0; the ends of a
// recording and a stream carry their seconds and leave the record alone; with
// no block to write the record into, nothing is sent.
TEST_F(SettingsMessagesTest, UsageNoticesCarryTheGameOrTheSeconds) {
    HWND settings = Window(u"QkEventWindowClass");
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, Core::kSharedMemorySize, nullptr);
    ASSERT_TRUE(mapping);
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_TRUE(view);
    auto shared = std::make_unique<Core::DVRSharedMemory>(view);
    Core::GameInfo& record = shared->Block()->runningGame;
    std::memset(&record, 0x5A, sizeof record);
    Core::GameWindowServices games;
    Core::DesktopInfo desktop;
    desktop.name = u"\\\\.\\DISPLAY1";
    desktop.width = 1280;
    desktop.height = 720;
    SettingsMessages messages;

    messages.SendUsageEvent(UsageKind::RecordingStopped, 95, &desktop, &games, shared.get());
    std::vector<Posted> got = Take(settings);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, Core::WMQK_DVR_USAGE_EVENT);
    EXPECT_EQ(got[0].wParam, 4u);
    EXPECT_EQ(got[0].lParam, 95);
    EXPECT_EQ(record.steamId, 0x5A5A5A5A) << "the record is left alone";

    messages.SendUsageEvent(UsageKind::RecordingStarted, 7, &desktop, &games, shared.get());
    got = Take(settings);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 0u);
    EXPECT_EQ(got[0].lParam, 0);
    // No game in front: the ids are unknown, the rest of the record zero.
    EXPECT_EQ(record.steamId, -1);
    EXPECT_EQ(record.uPlayId, -1);
    EXPECT_EQ(record.fullPath[0], 0);
    EXPECT_EQ(record.desktopRect[0], 0);
    EXPECT_EQ(record.inGame, 0);

    Core::DVRSharedMemory noView(nullptr);
    messages.SendUsageEvent(UsageKind::ScreenshotSaved, 0, &desktop, &games, &noView);
    EXPECT_TRUE(Take(settings).empty());
    shared.reset();
    CloseHandle(mapping);
}

} // namespace
