// The preferences page in the running application: the resident instance on
// its own machine root opens the page of its preferences panel when asked
// (as the menu bar's button does), showing the stored preferences; a restore
// of factory defaults (what the restore dialog's Yes posts) deletes them and
// the rows show the factory state without a restart.
#include <gtest/gtest.h>
#include <windows.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "AppLogs.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"
#include "RunningWindow.h"
#include "WindowPictures.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

namespace {

constexpr uint32_t kRestoreToFactory = 0x8009;
constexpr uint32_t kOpenPreferencesPage = 0x8082;
constexpr int kPreferencesPage = 2;
constexpr int kPictureSlack = 1000 * 480 / 200;

bool ValueExists(const char16_t* name) {
    DWORD type = 0;
    return RegGetValueW(HKEY_CURRENT_USER, apptest::kAppKey, name, RRF_RT_ANY, &type, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

int Differing(const fs::path& actual, const char* reference) {
    return apptest::Differing(actual, fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / reference);
}

} // namespace

using apptest::Changed;
using apptest::WaitForNewPicture;

TEST(PreferencesPage, ShowsStoredPreferencesAndTheFactoryStateAfterARestore) {
    ASSERT_TRUE(apptest::WriteWindowTestValues());
    // Stored choices the factory state differs from.
    ASSERT_TRUE(apptest::SetUserText(u"SystemTray", u"false"));
    ASSERT_TRUE(apptest::SetUserText(u"LauncherAlwaysOnTop", u"true"));

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "preferences-page";
    fs::create_directories(artefacts);
    const fs::path picture = artefacts / "window-12.png";
    fs::remove(picture);
    ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OffscreenWithPictures(artefacts));
    ASSERT_TRUE(app.Started());

    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    ASSERT_TRUE(WaitFor(
        20000, [&] { return PostMessageW(events, apptest::kShow, apptest::kLauncher, 0) && fs::exists(picture); }))
        << "the main window drew no frame; log: " << settingstest::ReadFile(settingstest::NewestLog());
    ASSERT_TRUE(WaitFor(5000, [&] { return fs::file_size(picture) > 0; }));
    fs::copy_file(picture, artefacts / "MainView.png", fs::copy_options::overwrite_existing);

    ASSERT_TRUE(PostMessageW(events, kOpenPreferencesPage, kPreferencesPage, 0));
    ASSERT_TRUE(WaitForNewPicture(picture, artefacts / "MainView.png", artefacts / "PreferencesPage.png"))
        << "the preferences page did not open";
    const int stored = Differing(artefacts / "PreferencesPage.png", "PreferencesPage.png");
    EXPECT_GE(stored, 0) << "the reference picture is missing or of another size";
    EXPECT_LE(stored, kPictureSlack) << "see " << (artefacts / "PreferencesPage.png");

    // What the restore dialog's Yes posts when no language override is stored.
    ASSERT_TRUE(PostMessageW(events, kRestoreToFactory, 0, 0));
    EXPECT_TRUE(WaitFor(10000, [] { return !ValueExists(u"SystemTray") && !ValueExists(u"LauncherAlwaysOnTop"); }))
        << "the stored preferences were not deleted";
    ASSERT_TRUE(WaitForNewPicture(picture, artefacts / "PreferencesPage.png", artefacts / "PreferencesFactory.png"))
        << "the rows did not change to the factory state";
    const int factory = Differing(artefacts / "PreferencesFactory.png", "PreferencesFactory.png");
    EXPECT_GE(factory, 0);
    EXPECT_LE(factory, kPictureSlack) << "see " << (artefacts / "PreferencesFactory.png");

    ASSERT_TRUE(PostMessageW(events, apptest::kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}
