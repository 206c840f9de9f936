// The driver switch page in the running application under a real X server:
// on a machine whose GPU package can switch between the gaming and the
// professional driver (and whose installer allows the switch), the menu bar
// offers "Driver Options", and clicking it opens the switch page with the
// installed driver's mode and version.
#include <gtest/gtest.h>
#include <windows.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "RunningWindow.h"
#include "WindowPictures.h"
#include "XvfbServer.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

namespace {

// The menu bar's first button, "Driver Options" on such a machine, in the
// 1000 x 480 window.
constexpr int kDriverOptionsX = 85;
constexpr int kDriverOptionsY = 464;
// The rows above the menu bar (the clicked button keeps its pressed look).
constexpr int kPageRows = 440;
constexpr int kPictureSlack = 1000 * kPageRows / 200;

constexpr char kMachine[] = R"({"driver": {"version": "26.12.1"},
  "account": {"administrator": true},
  "gpus": [{"name": "Valtor Pro W7800", "vendorId": 7861, "bus": 3,
            "pnpId": "PCI\\VEN_1002&DEV_7448&SUBSYS_0E0D1002&REV_00\\6&1",
            "driverSwitch": {"supported": 1, "gaming": 0}}],
  "displays": [{"gpu": 0, "current": {"width": 1920, "height": 1080}}]})";

// The switch component's list of packages on the machine.
void WriteSwitchableDrivers() {
    WCHAR folder[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder)));
    const fs::path hrq = fs::path(std::u16string(folder)) / "HRQ";
    fs::create_directories(hrq);
    std::ofstream(hrq / "SwitchDrvVersion.json") << R"({"SwitchDrivers": [
        {"Type": "Valtor", "ExternalVersion": "26.11.1", "Internalversion": "26.11.1-261101a", "Driverversion": "32.0.1"}]})";
}

int PageDiffering(const fs::path& actual, const char* reference) {
    return apptest::RowsDiffering(actual, fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / reference, kPageRows);
}

} // namespace

TEST(DriverSwitchPage, DriverOptionsOpenTheSwitchPageOnASwitchCapableMachine) {
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
    gfx::test::XvfbServer server(1280, 1024);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(apptest::WriteWindowTestValues());
    ASSERT_TRUE(apptest::SetUserText(u"SystemTray", u"false"));
    ASSERT_TRUE(apptest::SetUserNumber(u"QvxHRQ_Enabled", 1, u"SOFTWARE\\Qvx\\Install"));
    WriteSwitchableDrivers();

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "driver-switch-page";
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
    fs::copy_file(picture, artefacts / "MainView.png", fs::copy_options::overwrite_existing);
    EXPECT_GT(PageDiffering(artefacts / "MainView.png", "DriverSwitchPage.png"), kPictureSlack)
        << "the page was open before the click";

    ASSERT_TRUE(apptest::ClickLauncherAt(server.Name(), kDriverOptionsX, kDriverOptionsY));

    const fs::path copy = artefacts / "DriverSwitchPage.png";
    int differing = -1;
    EXPECT_TRUE(apptest::WaitForRowsLike(picture, copy,
                                         fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / "DriverSwitchPage.png", kPageRows,
                                         kPictureSlack, &differing))
        << "the click did not open the switch page: " << differing << " pixels differ, see " << copy;

    ASSERT_TRUE(PostMessageW(events, apptest::kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}
