// The first milestone's main window as a user meets it: the resident
// instance on its own machine root shows its launcher on WMQK_SHOW, drawn as
// the reference picture of the main view; a notification that another
// program sends (copy-data 0x404) puts 1 on the footer's badge, and the
// notification page that the launcher then opens lists it; WMQK_HIDE and
// WMQK_EXIT hide the window and end the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/WaitFor.h"
#include "RunningWindow.h"
#include "WindowPictures.h"
#include "ReferenceImage.h"
#include "testsupport/TestSupport.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

namespace {

constexpr uint32_t kShow = 0x8001;
constexpr uint32_t kHide = 0x8002;
constexpr uint32_t kExit = 0x8004;
// Opens the launcher's preferences panel on the page in wParam (3: notifications).
constexpr uint32_t kOpenPreferencesPage = 0x8082;
constexpr int kLauncher = 12;
// Pixels allowed to differ from a reference picture of the 1000 x 480 window;
// the badge alone is about 130 pixels, so its picture is held tighter.
constexpr int kPictureSlack = 1000 * 480 / 200;
constexpr int kBadgeSlack = 40;

BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == kLauncher) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

HWND LauncherWindow() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    return launcher;
}

// Shows the launcher and waits for the picture of its first frame.
bool ShowAndSnapshot(HWND events, const fs::path& picture) {
    fs::remove(picture);
    if (!PostMessageW(events, kShow, kLauncher, 0)) return false;
    return WaitFor(20000, [&] { return fs::exists(picture) && fs::file_size(picture) > 0; });
}

int Differing(const fs::path& actual, const char* reference) {
    ReferenceImage compare(QString::fromStdString(actual.parent_path().string()),
                           QStringLiteral(VALTOR_MAIN_WINDOW_REFERENCE_DIR), nullptr);
    return compare.differingPixels(QString::fromStdString(actual.string()),
                                   QStringLiteral(VALTOR_MAIN_WINDOW_REFERENCE_DIR "/") + QLatin1String(reference), 24);
}

// A notification from another program: message id, then its parameter text
// with terminator, as copy-data 0x404.
void SendNotification(HWND events, int32_t messageId) {
    std::vector<char> data(sizeof messageId + 1, '\0');
    std::memcpy(data.data(), &messageId, sizeof messageId);
    COPYDATASTRUCT record{0x404, static_cast<DWORD>(data.size()), data.data()};
    SendMessageW(events, WM_COPYDATA, 0x404, reinterpret_cast<LPARAM>(&record));
}

} // namespace

using apptest::Changed;
using apptest::WaitForNewPicture;

TEST(MainWindow, ShowsTheMainViewHidesAndEnds) {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
    // Animations take no time and the recording page's one-time invitation
    // was already shown: the badge counts only this test's notification.
    ASSERT_TRUE(apptest::WriteWindowTestValues());

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "main-window";
    fs::create_directories(artefacts);
    const fs::path picture = artefacts / "window-12.png";
    ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OffscreenWithPictures(artefacts));
    ASSERT_TRUE(app.Started());

    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(10000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    HWND launcher = nullptr;
    ASSERT_TRUE(WaitFor(20000, [&] { return (launcher = LauncherWindow()) != nullptr; }))
        << "the UI thread built no launcher window";

    ASSERT_TRUE(ShowAndSnapshot(events, picture))
        << "the main window drew no frame; log: " << settingstest::ReadFile(settingstest::NewestLog());
    EXPECT_TRUE(IsWindowVisible(launcher));
    fs::copy_file(picture, artefacts / "MainView.png", fs::copy_options::overwrite_existing);
    const int differing = Differing(artefacts / "MainView.png", "MainView.png");
    EXPECT_GE(differing, 0) << "the reference picture is missing or of another size";
    EXPECT_LE(differing, kPictureSlack) << "see " << (artefacts / "MainView.png");

    // Message 201 (low disk space) from another program: the badge shows 1.
    SendNotification(events, 201);
    ASSERT_TRUE(WaitForNewPicture(picture, artefacts / "MainView.png", artefacts / "OneUnread.png"))
        << "the window did not redraw after the notification";
    const int badge = Differing(artefacts / "OneUnread.png", "OneUnread.png");
    EXPECT_GE(badge, 0);
    EXPECT_LE(badge, kBadgeSlack) << "see " << (artefacts / "OneUnread.png");

    // The launcher opens its notification page, which lists the notification.
    ASSERT_TRUE(PostMessageW(events, kOpenPreferencesPage, 3, 0));
    ASSERT_TRUE(WaitForNewPicture(picture, artefacts / "OneUnread.png", artefacts / "NotificationPage.png"))
        << "the notification page did not open";
    const int page = Differing(artefacts / "NotificationPage.png", "NotificationPage.png");
    EXPECT_GE(page, 0);
    EXPECT_LE(page, kPictureSlack) << "see " << (artefacts / "NotificationPage.png");

    ASSERT_TRUE(PostMessageW(events, kHide, kLauncher, 0));
    EXPECT_TRUE(WaitFor(10000, [&] { return !IsWindowVisible(launcher); }));

    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}
