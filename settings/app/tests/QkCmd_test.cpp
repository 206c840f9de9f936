// The settings command tool as users and the application reach it: a plain
// second start brings the resident instance's launcher forward through it,
// it starts the resident instance when none runs, and "restartandshow"
// replaces the running instance by a new one that shows its launcher, also
// after a factory restore that stopped the UI.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;

namespace {

using valtor::test::ChildProgram;
using valtor::test::WaitFor;
// The children's words go to the test's own output: nobody reads them here.
constexpr ChildProgram::Output kInherited = ChildProgram::Output::Inherited;

constexpr uint32_t kExit = 0x8004;
constexpr INT_PTR kLauncher = 12;

const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"};

HWND EventWindow() { return FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow"); }

bool ResidentAlive() {
    HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    if (!running) return false;
    CloseHandle(running);
    return true;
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

// The layer's shared directories exist before a child races for them.
void PrepareMachineRoot() {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
}

// Prepares the machine root, and ends whatever resident instance runs when
// the test leaves, also one that the tool started and that is therefore no
// child of the test.
struct ResidentGuard {
    ResidentGuard() { PrepareMachineRoot(); }
    ~ResidentGuard() {
        HWND window = EventWindow();
        if (!window) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        PostMessageW(window, kExit, 0, 0);
        if (!WaitFor(20000, [] { return !ResidentAlive(); }) && pid) kill(static_cast<pid_t>(pid), SIGKILL);
    }
};

std::string SettingsProgram() { return (valtor::test::BinDir() / "ValtorSettings").string(); }

// A resident instance the test starts, guarded as above; `events` is its
// event window once `Started` says it runs.
struct StartedResident {
    ResidentGuard cleanup;
    ChildProgram program{SettingsProgram(), {"atlogon"}, kOffscreen, 077, kInherited};
    HWND events = nullptr;

    bool Started() {
        return WaitFor(10000, [&] { return (events = EventWindow()) != nullptr; });
    }
};

TEST(QkCmd, SecondStartShowsTheLauncherAndRestartReplacesTheInstance) {
    StartedResident resident;
    ASSERT_TRUE(resident.Started());
    const HWND first = resident.events;

    // A plain start leaves at once; the tool it asks shows the launcher.
    ChildProgram second(SettingsProgram(), {}, {}, 077, kInherited);
    EXPECT_EQ(second.WaitExit(10000), 0);
    EXPECT_TRUE(WaitFor(20000, LauncherVisible)) << "the launcher was not brought forward";

    // The running instance ends before a new one starts, and the new one
    // shows its launcher.
    ChildProgram tool("qkcmd", {"restartandshow"}, kOffscreen, 077, kInherited);
    EXPECT_EQ(tool.WaitExit(60000), 0);
    EXPECT_EQ(resident.program.WaitExit(20000), 0);
    HWND replaced = EventWindow();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, first);
    EXPECT_TRUE(WaitFor(20000, LauncherVisible)) << "the new instance did not show its launcher";
}

// Restoring the factory settings with the UI stopped (the preferences'
// restore with a restart) ends the UI thread, restores, and then has the
// tool replace the instance by one that shows its launcher again.
TEST(QkCmd, AFactoryRestoreThatStopsTheUIRestartsWithTheLauncher) {
    StartedResident resident;
    ASSERT_TRUE(resident.Started());
    const HWND first = resident.events;
    ASSERT_TRUE(PostMessageW(first, 0x8001, kLauncher, 0));
    ASSERT_TRUE(WaitFor(20000, LauncherVisible));

    constexpr uint32_t kRestoreToFactory = 0x8009;
    ASSERT_TRUE(PostMessageW(first, kRestoreToFactory, 2, 0));
    EXPECT_EQ(resident.program.WaitExit(60000), 0);
    HWND replaced = nullptr;
    ASSERT_TRUE(WaitFor(30000, [&] { return (replaced = EventWindow()) != nullptr && replaced != first; }))
        << "no new instance after the restore";
    EXPECT_TRUE(WaitFor(20000, LauncherVisible)) << "the new instance did not show its launcher";
}

TEST(QkCmd, ShowStartsTheResidentInstanceWhenNoneRuns) {
    ResidentGuard cleanup;
    ASSERT_FALSE(ResidentAlive());
    ChildProgram tool("qkcmd", {"show", "launcher"}, kOffscreen, 077, kInherited);
    EXPECT_EQ(tool.WaitExit(60000), 0);
    EXPECT_NE(EventWindow(), nullptr);
    EXPECT_TRUE(WaitFor(20000, LauncherVisible));
}

TEST(QkCmd, OtherWordsAreRefused) {
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{}, {"show"}, {"show", "popup"}, {"restart", "now"}, {"exit"}}) {
        ChildProgram tool("qkcmd", words, {}, 077, kInherited);
        EXPECT_EQ(tool.WaitExit(10000), 2) << (words.empty() ? "(none)" : words[0]);
    }
    EXPECT_FALSE(ResidentAlive());
}

} // namespace
