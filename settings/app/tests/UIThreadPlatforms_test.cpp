// The resident instance where Qt has less than it would like: no OpenGL (it
// draws with Qt Quick's software renderer) or no display at all (it says so
// and runs on). Either way a show request never ends the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/WaitFor.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

namespace {

constexpr uint32_t kShow = 0x8001;
constexpr uint32_t kExit = 0x8004;
constexpr int kLauncher = 12;
constexpr int kPopup = 32;

// What would choose a renderer or a display for Qt behind the test's back.
const std::vector<std::string> kQtChoices = {"DISPLAY",         "WAYLAND_DISPLAY",  "XDG_SESSION_TYPE",
                                             "QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QMLSCENE_DEVICE"};

void SetPreloadDelay(int32_t seconds) {
    DWORD value = static_cast<DWORD>(seconds);
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", u"PreloadDelay", REG_DWORD, &value, sizeof value),
        ERROR_SUCCESS);
}

// The layer's shared directories exist before the child races for them.
void PrepareMachineRoot() {
    FindWindowW(u"QkEventWindowClass", nullptr);
    SetPreloadDelay(-1);
}

// The child's event window; null when it ended or took too long.
HWND StartedEventWindow(ChildProgram& app) {
    HWND events = nullptr;
    WaitFor(10000, [&] { return !app.Running() || (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; });
    return events;
}

BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) != kLauncher) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

HWND FindLauncherWindow() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    return launcher;
}

// Offscreen without an X display: Qt offers the platform but no OpenGL
// context, where its OpenGL scene graph would abort the process.
TEST(UIThreadPlatforms, WithoutOpenGLTheSoftwareRendererDrawsAndTheLogSaysSoOnce) {
    PrepareMachineRoot();
    const fs::path pictures = valtor::test::EmptyFolderInRoot("pictures");
    ChildProgram app("ValtorSettings", {"atlogon"},
                     {{"QT_QPA_PLATFORM=offscreen", "log_enabled=1", "VALTOR_SNAPSHOT_DIR=" + pictures.string()},
                      kQtChoices,
                      077,
                      ChildProgram::Output::Inherited,
                      {}});
    HWND events = StartedEventWindow(app);
    ASSERT_NE(events, nullptr);

    // The popup shell cannot be built, so its UI thread ends at once and the
    // launcher's request starts a second one in the same process.
    ASSERT_TRUE(PostMessageW(events, kShow, kPopup, 0));
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    HWND launcher = nullptr;
    EXPECT_TRUE(WaitFor(15000, [&] {
        return !app.Running() || ((launcher = FindLauncherWindow()) != nullptr && IsWindowVisible(launcher));
    }));
    ASSERT_TRUE(app.Running()) << "exit " << app.WaitExit(0);
    EXPECT_TRUE(WaitFor(10000, [&] { return fs::exists(pictures / "window-12.png"); })) << "the launcher drew no frame";
    EXPECT_EQ(settingstest::CountOf(settingstest::ReadFile(settingstest::NewestLog()), "software renderer"), 1u);

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}

// Started by hand where there is no display: every show request says so, and
// the resident part goes on serving requests until it is asked to end.
TEST(UIThreadPlatforms, WithoutDisplayShowRequestsAreAnsweredWithAMessageAndTheInstanceRunsOn) {
    PrepareMachineRoot();
    const fs::path errors = valtor::machine::Root() / "stderr.txt";
    ChildProgram app("ValtorSettings", {"atlogon"}, {{}, kQtChoices, 077, ChildProgram::Output::Inherited, errors});
    HWND events = StartedEventWindow(app);
    ASSERT_NE(events, nullptr);
    const std::string said = "No display is available";
    for (size_t request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
        EXPECT_TRUE(WaitFor(15000, [&] {
            return !app.Running() || settingstest::CountOf(settingstest::ReadFile(errors), said) >= request;
        }));
        ASSERT_TRUE(app.Running()) << "exit " << app.WaitExit(0) << "\n" << settingstest::ReadFile(errors);
    }
    EXPECT_EQ(FindLauncherWindow(), nullptr);
    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
    EXPECT_EQ(settingstest::CountOf(settingstest::ReadFile(errors), "Reinstalling"), 0u);
}

} // namespace
