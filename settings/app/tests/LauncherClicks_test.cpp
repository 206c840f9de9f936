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

constexpr uint32_t kShow = 0x8001;
constexpr uint32_t kExit = 0x8004;
constexpr int kLauncher = 12;
constexpr char16_t kAppKey[] = u"SOFTWARE\\Qvx\\Qk";
// The menu bar's preferences button, in the 1000 x 480 window.
constexpr int kPreferencesX = 85;
constexpr int kPreferencesY = 464;
// The rows above the menu bar: the button that was clicked keeps its
// pressed look there, which a page opened by message does not have.
constexpr int kPageRows = 440;
constexpr int kPictureSlack = 1000 * kPageRows / 200;

void SetText(const char16_t* name, const char16_t* text) {
    const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kAppKey, name, REG_SZ, text, bytes), ERROR_SUCCESS);
}

void SetNumber(const char16_t* name, DWORD value, const char16_t* path = kAppKey) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

int PageDiffering(const fs::path& actual, const char* reference) {
    return apptest::RowsDiffering(actual, fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / reference, kPageRows);
}

} // namespace

TEST(LauncherClicks, ThePreferencesButtonOpensThePreferencesPage) {
    gfx::test::XvfbServer server(1280, 1024);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(apptest::WriteWindowTestValues());
    SetText(u"SystemTray", u"false");
    SetText(u"LauncherAlwaysOnTop", u"true");

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "launcher-clicks";
    fs::create_directories(artefacts);
    const fs::path picture = artefacts / "window-12.png";
    fs::remove(picture);
    ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OnXDisplayWithPictures(server.Name(), artefacts));
    ASSERT_TRUE(app.Started());

    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitFor(20000, [&] { return PostMessageW(events, kShow, kLauncher, 0) && fs::exists(picture); }))
        << "the main window drew no frame; log: " << settingstest::ReadFile(settingstest::NewestLog());
    ASSERT_TRUE(WaitFor(5000, [&] { return fs::file_size(picture) > 0; }));
    EXPECT_GT(PageDiffering(picture, "PreferencesPage.png"), kPictureSlack) << "the page was open before the click";

    // The launcher's own X window, found by its title once it is mapped.
    ChildProgram search("/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", "^VALTOR SETTINGS$"},
                        {"DISPLAY=" + server.Name()});
    const std::string window = search.NextLine("", 10000);
    ASSERT_FALSE(window.empty()) << "no mapped launcher window on the X server";
    ASSERT_EQ(apptest::XDoTool(server.Name(), {"mousemove", "--sync", "--window", window, std::to_string(kPreferencesX),
                                               std::to_string(kPreferencesY)}),
              0);
    ASSERT_EQ(apptest::XDoTool(server.Name(), {"click", "1"}), 0);
    // The pointer leaves, so no hover look stays on the page.
    ASSERT_EQ(apptest::XDoTool(server.Name(), {"mousemove", "0", "0"}), 0);

    const fs::path copy = artefacts / "PreferencesPage.png";
    int differing = -1;
    EXPECT_TRUE(WaitFor(10000,
                        [&] {
                            std::error_code ignored;
                            if (!fs::copy_file(picture, copy, fs::copy_options::overwrite_existing, ignored))
                                return false;
                            differing = PageDiffering(copy, "PreferencesPage.png");
                            return differing >= 0 && differing <= kPictureSlack;
                        }))
        << "the click did not open the preferences page: " << differing << " pixels differ, see " << copy;

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}
