// The desktop the user looks at, the game on it, its full-screen and
// protected states and its identity, against the simulated driver and
// windows of this process placed on the default machine's two desktops
// (2560 x 1440 at 0, 0 and 1920 x 1080 at 2560, 0, one adapter).
#include "control/GameWindowServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "control/ForegroundDesktop.h"
#include "control/GameList.h"
#include "control/KeyForward.h"
#include "control/ProcessIdentity.h"
#include "core/Configurations.h"
#include "core/MousePosManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/tests/TestRegistry.h"
#include "win32/inject.h"

namespace {

using Core::DesktopInfo;
using Core::GameInfo;
using Core::GameWindowServices;

template <typename Fn> Fn Simulator(const char* name) {
    HMODULE library = LoadLibraryW(u"vkqoxlxx.dll");
    return library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

class GameWindows : public ::testing::Test {
protected:
    void SetUp() override {
        recordertest::ClearRecorderKeys();
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        desktops = Core::ServiceLocator::GetSystemServices()->GetDVRCapableDesktops();
        ASSERT_EQ(desktops.size(), 2u);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"GameWindowTest";
        RegisterClassW(&wc);
        SetExclusive(false, false);
        SetState(1);
    }
    void TearDown() override {
        for (HWND w : windows) DestroyWindow(w);
        SetExclusive(false, false);
        SetState(1);
        Core::ServiceLocator::Teardown();
        recordertest::ClearRecorderKeys();
    }
    HWND Window(int left, int top, int width, int height, const char16_t* cls = u"GameWindowTest",
                const char16_t* title = u"Game") {
        HWND w =
            CreateWindowExW(0, cls, title, WS_VISIBLE, left, top, width, height, nullptr, nullptr, nullptr, nullptr);
        windows.push_back(w);
        return w;
    }
    static void SetExclusive(bool fullScreen, bool borderless) {
        if (auto set = Simulator<void (*)(int, int, int)>("OXLSim_SetExclusiveMode")) {
            set(0, fullScreen, borderless);
        }
    }
    // Recorder settings written behind the store's back, read again.
    static void SetSetting(const char16_t* name, DWORD value) {
        recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", name, value);
        Core::EventArgs changed{Core::DVR_CONFIGCHANGED, 0, 0};
        Core::ServiceLocator::GetConfigurations()->OnEvent(&changed);
    }
    static void SetState(int state) {
        if (auto set = Simulator<void (*)(int)>("OXLSim_SetWtvmState")) {
            set(state);
        }
    }
    // This test program as the game list knows it, or not at all.
    static std::unique_ptr<Core::GameList> Games(bool listed) {
        auto games = std::make_unique<Core::GameList>();
        games->Add(listed ? Core::GetFileNameFromPath(Core::GetProcessImagePath(GetCurrentProcessId()))
                          : std::u16string(u"other.exe"),
                   u"  Test Game\t");
        return games;
    }
    std::vector<DesktopInfo> desktops;
    std::vector<HWND> windows;
};

TEST_F(GameWindows, TheForegroundWindowPicksTheDesktop) {
    std::unique_ptr<DesktopInfo> slot;
    struct Case {
        const char* name;
        RECT rect; // of the foreground window
        int expected; // desktop index
    } cases[] = {
        {"on the first", {100, 100, 900, 700}, 0},
        {"on the second", {3000, 100, 3400, 500}, 1},
        // Centred on the shared edge: both hold it, the first in order wins.
        {"on the shared edge", {2460, 100, 2660, 300}, 0},
        // Below both: the last desktop on the primary adapter.
        {"on none", {100, 5000, 300, 5200}, -1},
    };
    int lastPrimary = 0;
    for (size_t i = 0; i < desktops.size(); ++i) {
        if (desktops[i].primary) lastPrimary = static_cast<int>(i);
    }
    for (const Case& c : cases) {
        HWND w = Window(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
        ASSERT_TRUE(SetForegroundWindow(w));
        Core::SelectActiveDesktop(&slot);
        ASSERT_NE(slot, nullptr) << c.name;
        EXPECT_EQ(slot->name, desktops[c.expected < 0 ? lastPrimary : c.expected].name) << c.name;
        // A window off every desktop is no desktop's game.
        EXPECT_EQ(Core::GetDesktopGameWindow(slot.get()), c.expected < 0 ? nullptr : w) << c.name;
    }

    // On the bare desktop (the shell in front) the cursor decides.
    WNDCLASSW shellClass{};
    shellClass.lpfnWndProc = DefWindowProcW;
    shellClass.lpszClassName = u"Progman";
    RegisterClassW(&shellClass);
    HWND shell = Window(0, 0, 4480, 1440, u"Progman", u"Program Manager");
    ASSERT_TRUE(SetForegroundWindow(shell));
    ASSERT_TRUE(ValtorInjectMouse(3000, 500, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    Core::SelectActiveDesktop(&slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->name, desktops[1].name);
    ASSERT_TRUE(ValtorInjectMouse(10, 10, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    Core::SelectActiveDesktop(&slot);
    EXPECT_EQ(slot->name, desktops[0].name);
    // Nothing but the shell at the centre: no game.
    EXPECT_EQ(Core::GetDesktopGameWindow(slot.get()), nullptr);

    // A region capture follows its own window, whatever is in front.
    HWND region = Window(3100, 200, 200, 200);
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    ASSERT_TRUE(settings->SetRegionCaptureHandle(static_cast<int32_t>(reinterpret_cast<uintptr_t>(region))));
    settings->SetRegionCaptureMode(true);
    Core::SelectActiveDesktop(&slot);
    EXPECT_EQ(slot->name, desktops[1].name);
    settings->SetRegionCaptureMode(false);
}

TEST_F(GameWindows, FullScreenFollowsTheDriverUnlessTheWindowIsAnUnlistedBorderlessOne) {
    HWND game = Window(0, 0, 2560, 1440);
    ASSERT_TRUE(SetForegroundWindow(game));
    struct Case {
        bool exclusive, borderless, listed;
        bool fullScreen;
    } cases[] = {
        {false, false, true, false}, {true, false, false, true}, {true, false, true, true},
        {true, true, true, true},    {true, true, false, false}, {false, true, false, false},
    };
    for (const Case& c : cases) {
        SetExclusive(c.exclusive, c.borderless);
        GameWindowServices services(Games(c.listed));
        bool borderless = !c.borderless;
        EXPECT_EQ(services.IsFullscreen(&desktops[0], &borderless), c.fullScreen)
            << c.exclusive << c.borderless << c.listed;
        EXPECT_EQ(borderless, c.borderless);
    }
    GameWindowServices services(Games(true));
    EXPECT_FALSE(services.IsFullscreen(nullptr));
}

TEST_F(GameWindows, OnlyProtectingStatesRefuseACapture) {
    GameWindowServices services(Games(true));
    SetSetting(u"DesktopRecordingEnabled", 1);
    const std::pair<int, int32_t> cases[] = {{1, 0}, {2, 0}, {3, 3}, {4, 4}, {5, 0}, {7, 7}, {8, 0}, {14, 0}};
    for (const auto& [state, expected] : cases) {
        SetState(state);
        EXPECT_EQ(services.IsProtectedDesktop(&desktops[0]), expected) << state;
        EXPECT_EQ(desktops[0].IsCapturable(), expected == 0) << state;
    }
    EXPECT_EQ(services.IsProtectedDesktop(nullptr), 0);
    // A desktop the driver cannot answer for is not captured.
    DesktopInfo unknown = desktops[0];
    unknown.adapterIndex = 99;
    EXPECT_EQ(services.IsProtectedDesktop(&unknown), -1);
    EXPECT_FALSE(unknown.IsCapturable());
    // Desktop recording off: only a full-screen game is asked about.
    SetSetting(u"DesktopRecordingEnabled", 0);
    SetState(3);
    EXPECT_EQ(services.IsProtectedDesktop(&desktops[0]), -1);
    HWND game = Window(0, 0, 2560, 1440);
    ASSERT_TRUE(SetForegroundWindow(game));
    SetExclusive(true, false);
    EXPECT_EQ(services.IsProtectedDesktop(&desktops[0]), 3);
}

TEST_F(GameWindows, TheOpenModeSaysWhereTheInGameInterfaceMayGo) {
    HWND game = Window(0, 0, 2560, 1440);
    ASSERT_TRUE(SetForegroundWindow(game));
    GameWindowServices services(Games(true));
    struct Case {
        bool exclusive;
        int state;
        bool wantPip;
        bool result;
        int32_t mode;
    } cases[] = {
        {false, 3, true, true, 1},
        {true, 1, false, true, 4},
        {true, 3, true, false, 99},
        {true, 1, true, true, 2},
    };
    for (const Case& c : cases) {
        SetExclusive(c.exclusive, false);
        SetState(c.state);
        int32_t mode = 99;
        GameInfo info{};
        info.inGame = 1;
        EXPECT_EQ(services.GetValtorSettingsOpenMode(&desktops[0], c.wantPip, &info, &mode), c.result) << c.state;
        EXPECT_EQ(mode, c.mode) << c.exclusive << c.state << c.wantPip;
        EXPECT_EQ(info.desktopRect[0], 2560);
        EXPECT_EQ(info.desktopRect[1], 1440);
        EXPECT_EQ(info.inGame, 1);
    }
    int32_t mode = 99;
    EXPECT_FALSE(services.GetValtorSettingsOpenMode(nullptr, true, nullptr, &mode));
    EXPECT_EQ(mode, 99);
}

TEST_F(GameWindows, TheIdentityCarriesTheStoreIdsTheHookLeft) {
    HWND game = Window(0, 0, 2560, 1440);
    ASSERT_TRUE(SetForegroundWindow(game));
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(GetCurrentProcessId()));
    const std::u16string pid(hex, hex + std::strlen(hex));
    const std::u16string steam = u"steamappid_" + pid, uplay = u"upc_product_id_" + pid;
    struct Case {
        const char16_t* steamText; // null: no value
        const char16_t* uplayText;
        int32_t steamId, uplayId;
    } cases[] = {
        {u"480", u"77", 480, -1},
        // A Steam value that names no game still keeps the Ubisoft one unread.
        {u"0", u"77", -1, -1},
        {u"99999999999", nullptr, -1, -1},
        {nullptr, u"77", -1, 77},
        {nullptr, nullptr, -1, -1},
    };
    GameWindowServices services(Games(true));
    for (const Case& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR\\IDs");
        const char16_t* ids = u"SOFTWARE\\Qvx\\DVR\\IDs";
        if (c.steamText) recordertest::SetText(HKEY_CURRENT_USER, ids, steam.c_str(), c.steamText);
        if (c.uplayText) recordertest::SetText(HKEY_CURRENT_USER, ids, uplay.c_str(), c.uplayText);
        GameInfo info{};
        ASSERT_TRUE(services.GetGameIdentity(&desktops[0], &info));
        EXPECT_EQ(info.steamId, c.steamId);
        EXPECT_EQ(info.uPlayId, c.uplayId);
        EXPECT_EQ(info.appId, GetCurrentProcessId());
        EXPECT_EQ(std::u16string(info.fullPath), Core::GetProcessImagePath(GetCurrentProcessId()));
        // The list's title, trimmed.
        EXPECT_EQ(std::u16string(info.appName), u"Test Game");
    }
    // Not in the list: the product name of an executable without a version
    // resource, empty.
    GameWindowServices unlisted(Games(false));
    EXPECT_EQ(unlisted.GetAppName(&desktops[0]), u"");

    // No game window: only the ids, all unknown; the rest as the caller left it.
    DestroyWindow(game);
    windows.clear();
    GameInfo info{};
    info.fullPath[0] = u'x';
    info.steamId = 5;
    ASSERT_TRUE(services.GetGameIdentity(&desktops[1], &info));
    EXPECT_EQ(info.appId, 0xFFFFFFFFu);
    EXPECT_EQ(info.steamId, -1);
    EXPECT_EQ(info.fullPath[0], u'x');
    EXPECT_EQ(services.GetAppName(&desktops[1]), desktops[1].name);
    EXPECT_FALSE(services.GetGameIdentity(nullptr, &info));
}

// The toolbar holds the input: the game's hook library (here the test
// program plays the game and makes its event) is asked through its event
// while the host owns the handshake's mutex, and keys reach the settings
// application's in-game window; without the hook library the keys are
// forwarded all the same. Unblocking gives the mutex back.
TEST_F(GameWindows, BlockingTheGameInputAsksTheHookLibraryAndForwardsKeys) {
    HWND game = Window(0, 0, 2560, 1440);
    ASSERT_TRUE(SetForegroundWindow(game));
    HWND settingsUi = Window(100, 100, 300, 200, u"GameWindowTest", u"In-game settings");
    SetPropW(settingsUi, Core::kKeyForwardProperty, reinterpret_cast<HANDLE>(1));
    ASSERT_TRUE(ValtorInjectMouse(700, 500, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    auto mutexIsFree = [] {
        bool free = false;
        std::thread other([&] {
            HANDLE mutex = CreateMutexW(nullptr, FALSE, u"QvxRemoveHookM");
            free = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
            if (free) ReleaseMutex(mutex);
            CloseHandle(mutex);
        });
        other.join();
        return free;
    };
    auto forwarded = [&](WORD vk, LPARAM lParam) {
        MSG msg;
        for (int i = 0; i < 2000; ++i) {
            if (PeekMessageW(&msg, settingsUi, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
                return msg.wParam == vk && msg.lParam == lParam;
            Sleep(5);
        }
        return false;
    };

    GameWindowServices services(Games(true));
    services.UnblockGameInput(); // nothing to undo
    char name[32];
    std::snprintf(name, sizeof name, "QvxSetHookE_%X", static_cast<unsigned>(GetCurrentProcessId()));
    for (const bool hookLibrary : {true, false}) {
        SCOPED_TRACE(hookLibrary ? "with the hook library" : "without");
        HANDLE hookEvent =
            hookLibrary ? CreateEventW(nullptr, TRUE, FALSE, std::u16string(name, name + std::strlen(name)).c_str())
                        : nullptr;
        services.BlockGameInput(&desktops[0]);
        if (hookLibrary) {
            EXPECT_EQ(WaitForSingleObject(hookEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
            EXPECT_FALSE(mutexIsFree()) << "owned while blocked";
        }
        const CursorPosition position = Core::ServiceLocator::GetMousePosManager()->GetPosition();
        EXPECT_EQ(position.x, 700);
        EXPECT_EQ(position.y, 500);
        ASSERT_TRUE(ValtorInjectKey(VK_F4, 0x3E, VALTOR_KEY_EXTENDED));
        EXPECT_TRUE(forwarded(VK_F4, 0x013E0001));
        services.UnblockGameInput();
        EXPECT_TRUE(mutexIsFree());
        if (hookEvent) CloseHandle(hookEvent);
    }
    services.BlockGameInput(nullptr); // no desktop: nothing
    EXPECT_TRUE(mutexIsFree());
}

} // namespace
