// The resident instance with its UI thread: started at once by a preload
// delay of 0, it builds its shell windows, shows the launcher on request,
// and still ends cleanly on WMQK_EXIT. Runs on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;

namespace {

using valtor::test::ChildProgram;
using valtor::test::WaitFor;
// The children's words go to the test's own output: nobody reads them here.
constexpr ChildProgram::Output kInherited = ChildProgram::Output::Inherited;

constexpr uint32_t kShow = 0x8001;
constexpr uint32_t kExit = 0x8004;
constexpr int kLauncher = 12;

BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == kLauncher) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

// The layer's shared directories exist before the child races for them.
void PrepareMachineRoot() {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
}

HWND FindLauncherWindow() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    return launcher;
}

void SetDelay(const char16_t* name, int32_t seconds) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    DWORD value = static_cast<DWORD>(seconds);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Seconds after start; 0 at once, negative never by a timer.
void SetPreloadDelay(int32_t seconds) { SetDelay(u"PreloadDelay", seconds); }

// Waits for the event window, asks for the launcher and waits until it shows.
bool ShowLauncher(HWND* events, HWND* launcher) {
    if (!WaitFor(10000, [&] { return (*events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }))
        return false;
    if (!PostMessageW(*events, kShow, kLauncher, 0)) return false;
    return WaitFor(15000, [&] { return (*launcher = FindLauncherWindow()) != nullptr && IsWindowVisible(*launcher); });
}

// How many times the instance's newest log holds the line.
size_t LoggedTimes(const std::string& line) {
    return settingstest::CountOf(settingstest::ReadFile(settingstest::NewestLog()), line);
}

// Shows that found the shell already shown as asked.
size_t RepeatedShows() { return LoggedTimes("Request recieved to show already shown shell"); }

// Starts a logged instance with the preload delay given on a prepared machine
// root; other settings are written before.
std::unique_ptr<ChildProgram> StartLoggedInstance(int32_t preloadDelay) {
    PrepareMachineRoot();
    SetPreloadDelay(preloadDelay);
    return std::make_unique<ChildProgram>(
        "ValtorSettings", std::vector<std::string>{"atlogon"},
        std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software", "log_enabled=1"}, 077,
        kInherited);
}

TEST(UIThread, PreloadBuildsTheLauncherWhichShowsOnRequestAndExitIsClean) {
    PrepareMachineRoot();
    SetPreloadDelay(0);

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR);
    fs::create_directories(artefacts);
    fs::remove(artefacts / "window-12.png");
    // Logged, so that a launcher which does not come says why.
    ChildProgram app("ValtorSettings", {"atlogon"},
                     {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software", "log_enabled=1",
                      "VALTOR_SNAPSHOT_DIR=" + artefacts.string()},
                     077, kInherited);

    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    HANDLE safeExit = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    ASSERT_NE(safeExit, nullptr);

    // Preloaded, so built but not shown.
    HWND launcher = nullptr;
    ASSERT_TRUE(WaitFor(15000, [&] { return (launcher = FindLauncherWindow()) != nullptr; }))
        << "the UI thread built no launcher window; log's tail:\n"
        << settingstest::NewestLogTail();
    EXPECT_FALSE(IsWindowVisible(launcher));

    // With its UI thread running the instance asks to be restarted as the
    // resident one after a crash.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(app.Pid()));
    ASSERT_NE(process, nullptr);
    WCHAR restartLine[RESTART_MAX_CMD_LINE] = {};
    DWORD restartFlags = 99;
    DWORD size = RESTART_MAX_CMD_LINE;
    // The registration follows the preload of every shell: under load that
    // takes seconds after the launcher window exists.
    EXPECT_TRUE(WaitFor(15000, [&] {
        size = RESTART_MAX_CMD_LINE;
        return GetApplicationRestartSettings(process, restartLine, &size, &restartFlags) == S_OK;
    }));
    EXPECT_EQ(std::u16string(restartLine), u"atlogon");
    EXPECT_EQ(restartFlags, 0u);
    CloseHandle(process);

    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return IsWindowVisible(launcher) != FALSE; }));
    EXPECT_TRUE(WaitFor(10000, [&] { return SendMessageW(launcher, WM_GETICON, ICON_SMALL, 0) != 0; }))
        << "the shown launcher has no small icon";
    EXPECT_TRUE(WaitFor(10000, [&] { return fs::exists(artefacts / "window-12.png"); }))
        << "no picture of the shown launcher";

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
    EXPECT_EQ(WaitForSingleObject(safeExit, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(launcher));
    EXPECT_FALSE(fs::exists(valtor::machine::Root() / "restart" / std::to_string(app.Pid())))
        << "a clean exit withdraws the restart registration";
    CloseHandle(safeExit);
}

// Without preloading, a show request starts the UI thread for its shell
// alone. A shell that cannot be built ends that thread at once and must not
// leave the main thread waiting: the next request is served.
TEST(UIThread, ShowRequestStartsTheUIThreadAndAnUnbuildableShellDoesNotBlock) {
    PrepareMachineRoot();
    SetPreloadDelay(-1);
    ChildProgram app("ValtorSettings", {"atlogon"}, {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}, 077,
                     kInherited);
    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    Sleep(500);
    EXPECT_EQ(FindLauncherWindow(), nullptr) << "nothing is built before it is asked for";

    constexpr int kPopup = 32;
    ASSERT_TRUE(PostMessageW(events, kShow, kPopup, 0));
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    HWND launcher = nullptr;
    ASSERT_TRUE(
        WaitFor(15000, [&] { return (launcher = FindLauncherWindow()) != nullptr && IsWindowVisible(launcher); }));

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}

// Loading on demand with an unload delay: once the last shown shell is
// hidden, the unload timer takes the scene down while the UI thread stays,
// and the next show builds the launcher again.
TEST(UIThread, UnloadTimerTakesTheHiddenSceneDownAndTheNextShowBuildsItAgain) {
    PrepareMachineRoot();
    SetPreloadDelay(-1);
    SetDelay(u"UnloadDelay", 1);
    ChildProgram app("ValtorSettings", {"atlogon"}, {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}, 077,
                     kInherited);
    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));

    constexpr uint32_t kHide = 0x8002;
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    HWND launcher = nullptr;
    ASSERT_TRUE(
        WaitFor(15000, [&] { return (launcher = FindLauncherWindow()) != nullptr && IsWindowVisible(launcher); }));
    ASSERT_TRUE(PostMessageW(events, kHide, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return !IsWindow(launcher); })) << "the unload timer left the launcher built";

    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    EXPECT_TRUE(WaitFor(15000, [&] {
        return (launcher = FindLauncherWindow()) != nullptr && IsWindowVisible(launcher);
    })) << "no launcher after the unload";
    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}

// Another process posts the shown launcher a DPI change with a number where
// the suggested rectangle would be: the DPI is taken, the number never read
// as a rectangle.
TEST(UIThread, APostedDpiChangeIsTakenWithoutItsRectangle) {
    PrepareMachineRoot();
    SetPreloadDelay(-1);
    ChildProgram app("ValtorSettings", {"atlogon"}, {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}, 077,
                     kInherited);
    HWND events = nullptr, launcher = nullptr;
    ASSERT_TRUE(ShowLauncher(&events, &launcher));

    ASSERT_TRUE(PostMessageW(launcher, WM_DPICHANGED, MAKEWPARAM(144, 144), 1));
    constexpr uint32_t kHide = 0x8002;
    ASSERT_TRUE(PostMessageW(events, kHide, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return app.WaitExit(0) != -1 || !IsWindowVisible(launcher); }));
    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}

// The recording host repeats its show request while its hotkey is held and
// asks by shell alone (0: the launcher). A request for the shell already shown
// as asked is noted and changes nothing: the same window stays shown.
TEST(UIThread, ARepeatedShowRequestForTheShownShellChangesNothing) {
    std::unique_ptr<ChildProgram> app = StartLoggedInstance(-1);
    HWND events = nullptr, launcher = nullptr;
    ASSERT_TRUE(ShowLauncher(&events, &launcher));

    EXPECT_EQ(RepeatedShows(), 0u);
    ASSERT_TRUE(PostMessageW(events, kShow, 0, 0));
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return RepeatedShows() == 2; }))
        << "log: " << settingstest::ReadFile(settingstest::NewestLog());
    EXPECT_EQ(FindLauncherWindow(), launcher);
    EXPECT_TRUE(IsWindowVisible(launcher));

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app->WaitExit(20000), 0);
}

// A locked session pauses the instance and keeps its windows for the user's
// return: after unlocking, the launcher is still the shown one. The console
// leaving the session takes the shown windows with it.
TEST(UIThread, ALockKeepsTheLauncherShownAndAConsoleDisconnectHidesIt) {
    std::unique_ptr<ChildProgram> app = StartLoggedInstance(-1);
    HWND events = nullptr, launcher = nullptr;
    ASSERT_TRUE(ShowLauncher(&events, &launcher));

    ASSERT_TRUE(PostMessageW(events, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0));
    ASSERT_TRUE(PostMessageW(events, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0));
    // Served after the unlock: it finds the launcher still shown.
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return RepeatedShows() == 1; }))
        << "log: " << settingstest::ReadFile(settingstest::NewestLog());
    EXPECT_TRUE(IsWindowVisible(launcher));

    ASSERT_TRUE(PostMessageW(events, WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return !IsWindowVisible(launcher); })) << "the disconnect left the launcher shown";
    // Paused until the console comes back; then a show is served again.
    ASSERT_TRUE(PostMessageW(events, WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 0));
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return IsWindowVisible(launcher) != FALSE; }));

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app->WaitExit(20000), 0);
}

// What a hide that leaves no shell shown arms, by the two delays: the launcher
// is shown before any timer fires and then hidden, and the timer the preload
// mode asks for fires (or, where the mode allows none, none does while the
// launcher stays built).
struct HideCase {
    const char* name;
    int32_t preloadDelay;
    int32_t unloadDelay; // kUnset: no value
    uint32_t hide; // WMQK_HIDE or WMQK_HIDEALL
    const char* fires; // logged after the hide, or null
    const char* never; // never logged after the hide, the launcher kept built; or null
};

constexpr int32_t kUnset = INT32_MIN;
constexpr uint32_t kHideShell = 0x8002;
constexpr uint32_t kHideAll = 0x8003;
const char kPreloadFired[] = "Preload timer event is recieved";
const char kUnloadFired[] = "Unload timer event is recieved";

class HideTimers : public ::testing::TestWithParam<HideCase> {};

TEST_P(HideTimers, AHideLeavingNoShellShownArmsThePreloadModesTimer) {
    const HideCase& c = GetParam();
    if (c.unloadDelay != kUnset) SetDelay(u"UnloadDelay", c.unloadDelay);
    std::unique_ptr<ChildProgram> app = StartLoggedInstance(c.preloadDelay);
    HWND events = nullptr, launcher = nullptr;
    ASSERT_TRUE(ShowLauncher(&events, &launcher));
    // Counted from the hide on: only a timer the hide armed counts.
    const size_t firedBefore = c.fires ? LoggedTimes(c.fires) : 0;
    ASSERT_TRUE(PostMessageW(events, c.hide, c.hide == kHideAll ? 0 : kLauncher, 0));
    ASSERT_TRUE(WaitFor(10000, [&] { return !IsWindowVisible(launcher); })) << "the hide left the launcher shown";

    if (c.fires) {
        // The delay runs on the clock; only the slack beyond it stretches.
        const int delayMs =
            (c.preloadDelay > 0 ? c.preloadDelay * 1000 : 0) + (c.unloadDelay > 0 ? c.unloadDelay * 1000 : 0);
        EXPECT_TRUE(
            WaitFor(delayMs / valtor::test::WaitScale() + 5000, [&] { return LoggedTimes(c.fires) > firedBefore; }))
            << "no \"" << c.fires << "\" after the hide; log: " << settingstest::ReadFile(settingstest::NewestLog());
    }
    if (c.never) {
        // The unload delay (1 s) and some stretched slack: a timer armed by
        // the hide has fired by then and taken the launcher down with it.
        EXPECT_FALSE(WaitFor(1000 / valtor::test::WaitScale() + 1000,
                             [&] { return LoggedTimes(c.never) > 0 || !IsWindow(launcher); }))
            << "\"" << c.never << "\" after the hide; log: " << settingstest::ReadFile(settingstest::NewestLog());
        EXPECT_TRUE(IsWindow(launcher));
    }
    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app->WaitExit(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    UIThread, HideTimers,
    ::testing::Values(
        // The default delays' mode: the show, posted as soon as the instance
        // runs, kills the preload timer long before its 10 s are up; the hide
        // waits the whole delay again.
        HideCase{"DelayedPreloadRearmedByHide", 10, kUnset, kHideShell, kPreloadFired, kUnloadFired},
        HideCase{"DelayedPreloadRearmedByHideAll", 10, kUnset, kHideAll, kPreloadFired, kUnloadFired},
        // Everything was built at start and is kept: no unload timer, whatever
        // the unload delay says.
        HideCase{"PreloadAtStartArmsNoUnloadTimer", 0, 1, kHideShell, nullptr, kUnloadFired},
        HideCase{"PreloadAtStartArmsNoUnloadTimerOnHideAll", 0, 1, kHideAll, nullptr, kUnloadFired},
        // The modes that unload: the hide arms the unload timer.
        HideCase{"OnDemandArmsTheUnloadTimer", -1, 1, kHideShell, kUnloadFired, nullptr},
        HideCase{"PreloadAndRefreshArmsTheUnloadTimer", 5, 1, kHideAll, kUnloadFired, nullptr}),
    [](const ::testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

} // namespace
