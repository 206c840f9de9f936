// The driver update check in the running application: asked for through its
// event, the resident instance downloads the manifest from the local server
// named by the administrator's override, raises the new-software toast, has
// the LED cube on the machine's serial port play its update clip, and lists
// the offered builds on the update page.
#include <gtest/gtest.h>
#include <windows.h>
#include <win32/comm.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppLogs.h"
#include "RunningWindow.h"
#include "WindowPictures.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::HttpTestServer;
using valtor::test::WaitFor;

namespace {

// Application messages posted to its event window; kOpenPage carries the page to open in wParam,
// here kUpdatePage.
constexpr uint32_t kCheckDriverUpdate = 0x807E;
constexpr uint32_t kOpenPage = 0x8082;
constexpr int kUpdatePage = 1;
// One pixel in 200 of a 1000 x 480 picture may differ: 480000 / 200 = 2400.
constexpr int kPictureSlack = 1000 * 480 / 200;

// The device and revision in pnpId (DEV_7550, REV_C0) pair with ids="7550 7551" and rid="C0" in
// kManifest, so change them together. The cube sits on COM5, the port CubeTranscript reads, and
// its clip list holds the clip the test expects to be played.
constexpr char kMachine[] = R"({"driver": {"version": "26.12.1"},
  "account": {"administrator": true},
  "gpus": [{"name": "Valtor 9070", "vendorId": 7861, "bus": 3,
            "pnpId": "PCI\\VEN_1002&DEV_7550&SUBSYS_0E3A1002&REV_C0\\6&1"}],
  "displays": [{"gpu": 0, "current": {"width": 1920, "height": 1080}}],
  "ports": [{"port": "COM5", "vendorId": 5824, "productId": 1155,
             "device": {"kind": "ledCube", "clips": ["driverAvailable.avi"]}}]})";

// One product with two builds, 27.1.1 and the beta 27.1.2.
constexpr char kManifest[] = R"(<?xml version="1.0"?>
<drivers>
  <product ids="7550 7551" rid="C0">
    <version internal="26.20.1-270115a-400001E" number="27.1.1" rnoteswin="https://www.qvx.com/notes/27.1.1"
             beta="26.20.2-270120a-400100E" betaname="27.1.2 Optional" cleanbetanotes="https://www.qvx.com/notes/27.1.2"/>
    <win10 name="Windows 10 - 64 Bit" minimalsetup="https://www.qvx.com/drivers/valtor-27.1.1.exe"
           betaminimalsetup="https://www.qvx.com/drivers/valtor-27.1.2.exe"/>
  </product>
</drivers>)";

void SetMachineText(const char16_t* path, const char16_t* name, const std::u16string& text) {
    // The byte count of a REG_SZ value includes the terminating null: "drivers/manifest.xml" has
    // 20 characters, so (20 + 1) * 2 = 42 bytes.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, path, name, REG_SZ, text.c_str(), bytes), ERROR_SUCCESS);
}

// Reads one JSON object per line. While the file does not exist the first getline fails and the
// list is empty, so the test can poll this before any toast was raised.
std::vector<nlohmann::json> Toasts() {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "shell" / "toasts");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

// A failed read gives an empty string, which lets a polling caller simply try again.
std::string CubeTranscript() {
    char text[4096] = {};
    return ValtorSerialTranscript(u"COM5", text, sizeof text) ? text : "";
}

} // namespace

TEST(DriverUpdateCheck, AskedForCheckOffersTheServedBuildsWithAToast) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/drivers/manifest.xml", {200, {}, kManifest});
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
    // The port is known only once the server runs, so the override is built here, before the
    // application starts. The url value has no leading slash, while the path served and requested
    // has one.
    SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server.Port()).toStdU16String());
    SetMachineText(u"SOFTWARE\\Qvx", u"url", u"drivers/manifest.xml");
    // Lower than both builds in the manifest: 26.10.1 against 26.20.1 and 26.20.2.
    SetMachineText(u"SOFTWARE\\Qvx\\Qk", u"TestVersion", u"26.10.1-261020a-390000E");
    ASSERT_TRUE(apptest::WriteWindowTestValues());

    const fs::path artefacts = fs::path(VALTOR_UI_ARTEFACT_DIR) / "driver-update-check";
    fs::create_directories(artefacts);
    const fs::path picture = artefacts / "window-12.png";
    // A picture left by an earlier run would satisfy the fs::exists wait below before this run
    // drew anything.
    fs::remove(picture);
    ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OffscreenWithPictures(artefacts));
    ASSERT_TRUE(app.Started());
    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(30000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
    // The show request is posted again on each poll until a picture exists, because a successful
    // post only means the message was queued.
    ASSERT_TRUE(WaitFor(
        60000, [&] { return PostMessageW(events, apptest::kShow, apptest::kLauncher, 0) && fs::exists(picture); }))
        << "the main window drew no frame; log: " << settingstest::ReadFile(settingstest::NewestLog());
    // The file can exist before its content is written.
    ASSERT_TRUE(WaitFor(5000, [&] { return fs::file_size(picture) > 0; }));

    ASSERT_TRUE(PostMessageW(events, kCheckDriverUpdate, 1, 0));
    ASSERT_TRUE(WaitFor(10000,
                        [] {
                            // Dumping the whole "texts" value finds the sentence wherever it
                            // stands inside it.
                            for (const nlohmann::json& toast : Toasts())
                                if (toast["texts"].dump().find("New Valtor Software updates are available.") !=
                                    std::string::npos)
                                    return true;
                            return false;
                        }))
        << "no toast for the new software; log: " << settingstest::ReadFile(settingstest::NewestLog());
    // Exactly one download is expected; the assertion also guards the Requests()[0] read that
    // follows.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/drivers/manifest.xml");
    // The cube is found (identity, clip list) and plays the update clip in
    // place of any copy it ran before.
    EXPECT_TRUE(WaitFor(10000, [] { return CubeTranscript().find("a driverAvailable.avi 1\n") != std::string::npos; }));
    // The wait above only needs the last command to appear; this compares the whole exchange, so
    // an extra, missing or reordered command fails.
    EXPECT_EQ(CubeTranscript(), "i\nl\nr driverAvailable.avi\na driverAvailable.avi 1\n");

    // The launcher may still redraw after the toast (its update button), so
    // a changed picture alone does not show the page: wait for the page.
    ASSERT_TRUE(PostMessageW(events, kOpenPage, kUpdatePage, 0));
    const fs::path reference = fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / "DriverUpdateOffered.png";
    // The reference's own height sets how many rows are compared.
    const int rows = QImage(QString::fromStdString(reference.string())).height();
    int differing = -1;
    EXPECT_TRUE(
        apptest::WaitForRowsLike(picture, artefacts / "UpdateOffered.png", reference, rows, kPictureSlack, &differing))
        << "the update page did not open or does not look like its reference (" << differing
        << " pixels differ, -1: missing or of another size); see " << (artefacts / "UpdateOffered.png");

    // Asks the application to end by itself, so that its exit code can be checked.
    ASSERT_TRUE(PostMessageW(events, apptest::kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0);
}
