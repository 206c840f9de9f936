// The launcher under a real X server, clicked as a user clicks: the
// resident instance on Qt's X11 platform shows its window on a virtual
// screen, xdotool presses the menu bar's preferences button, and the
// preferences page opens with the stored preferences. Qt takes the
// process's first thread for its main one, so input that only woke that
// thread would sit unread while the window looked alive.
#include <gtest/gtest.h>
#include <windows.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "RunningWindow.h"
#include "WindowPictures.h"
#include "XvfbServer.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

namespace {

// The menu bar's preferences button, in the 1000 x 480 window.
constexpr int kPreferencesX = 85;
constexpr int kPreferencesY = 464;
// The rows above the menu bar: the button that was clicked keeps its
// pressed look there, which a page opened by message does not have.
constexpr int kPageRows = 440;
constexpr int kPictureSlack = 1000 * kPageRows / 200;

int PageDiffering(const fs::path& actual, const char* reference) {
    return apptest::RowsDiffering(actual, fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / reference, kPageRows);
}

} // namespace

TEST(LauncherClicks, ThePreferencesButtonOpensThePreferencesPage) {
    gfx::test::XvfbServer server(1280, 1024);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(apptest::WriteWindowTestValues());
    ASSERT_TRUE(apptest::SetUserText(u"SystemTray", u"false"));
    ASSERT_TRUE(apptest::SetUserText(u"LauncherAlwaysOnTop", u"true"));

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "launcher-clicks";
    fs::create_directories(artefacts);
    const fs::path picture = artefacts / "window-12.png";
    fs::remove(picture);
    ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OnXDisplayWithPictures(server.Name(), artefacts));
    ASSERT_TRUE(app.Started());

    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitFor(
        20000, [&] { return PostMessageW(events, apptest::kShow, apptest::kLauncher, 0) && fs::exists(picture); }))
        << "the main window drew no frame; log: " << settingstest::ReadFile(settingstest::NewestLog());
    ASSERT_TRUE(WaitFor(5000, [&] { return fs::file_size(picture) > 0; }));
    EXPECT_GT(PageDiffering(picture, "PreferencesPage.png"), kPictureSlack) << "the page was open before the click";

    ASSERT_TRUE(apptest::ClickLauncherAt(server.Name(), kPreferencesX, kPreferencesY));

    const fs::path copy = artefacts / "PreferencesPage.png";
    int differing = -1;
    EXPECT_TRUE(apptest::WaitForRowsLike(picture, copy,
                                         fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / "PreferencesPage.png", kPageRows,
                                         kPictureSlack, &differing))
        << "the click did not open the preferences page: " << differing << " pixels differ, see " << copy;

    ASSERT_TRUE(PostMessageW(events, apptest::kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}
