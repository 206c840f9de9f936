// A driver installation started by a user in the running application: the
// update check offers a build, the user chooses "Express Upgrade" for it on
// the update page and proceeds; the application downloads the package from
// the administrator's server, checks it, unpacks it with its self-extractor,
// and starts the unpacked installer elevated. An untrusted package is
// deleted instead, nothing is started and the page says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCryptographicHash>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppLogs.h"
#include "RunningWindow.h"
#include "WindowPictures.h"
#include "XvfbServer.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::HttpTestServer;
using valtor::test::WaitFor;

namespace {

constexpr uint32_t kCheckDriverUpdate = 0x807E;
constexpr uint32_t kOpenPage = 0x8082;
constexpr int kUpdatePage = 1;

// In the 1000 x 480 window: the "New Recommended" button, the first entry of
// its menu ("Express Upgrade") and the confirmation's "Proceed".
constexpr int kRecommendedX = 300;
constexpr int kRecommendedY = 152;
constexpr int kExpressX = 330;
constexpr int kExpressY = 200;
constexpr int kProceedX = 640;
constexpr int kProceedY = 273;

// The rows above the menu bar, and the pixels a picture of them may differ
// by from its reference: well below the 1,200 or so by which the offer's
// header line differs from the error's.
constexpr int kPageRows = 440;
constexpr int kPictureSlack = 300;

// Unpacks an installer that records its command line in the machine root.
constexpr char kSelfExtractor[] = R"(#!/bin/sh
for a; do case "$a" in /D=*) d="${a#/D=}";; esac; done
for bin in Bin Bin64; do
  mkdir -p "$d/$bin"
  printf '#!/bin/sh\necho "$*" >> "$VALTOR_ROOT/installer.log"\n' > "$d/$bin/ValtorInstaller.exe"
  chmod +x "$d/$bin/ValtorInstaller.exe"
done
)";

// The installer it unpacks, byte for byte: the machine trusts it too, as the
// application checks it again before starting it elevated.
constexpr char kInstaller[] = "#!/bin/sh\necho \"$*\" >> \"$VALTOR_ROOT/installer.log\"\n";

std::string Sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

void SetMachineText(const char16_t* path, const char16_t* name, const std::u16string& text) {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, path, name, REG_SZ, text.c_str(), bytes), ERROR_SUCCESS);
}

std::string Manifest(const HttpTestServer& server) {
    return R"(<?xml version="1.0"?>
<drivers>
  <product ids="7550" rid="C0">
    <version internal="26.20.1-270115a-400001E" number="27.1.1"/>
    <win10 name="Windows 10 - 64 Bit" minimalsetup=")" +
           server.Url("/drivers/valtor-27.1.1.exe") + R"("/>
  </product>
</drivers>)";
}

std::string MachineJson(bool trusted) {
    return std::string(R"({"driver": {"version": "26.12.1"},
  "account": {"administrator": true},
  "gpus": [{"name": "Valtor 9070", "vendorId": 7861, "bus": 3,
            "pnpId": "PCI\\VEN_1002&DEV_7550&SUBSYS_0E3A1002&REV_C0\\6&1"}],
  "displays": [{"gpu": 0, "current": {"width": 1920, "height": 1080}}])") +
           (trusted ? R"(, "trustedPackages": [")" + Sha256(kSelfExtractor) + R"(", ")" + Sha256(kInstaller) + R"("])"
                    : "") +
           "}";
}

fs::path DownloadsFolder() {
    PWSTR folder = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)));
    const fs::path path = QString::fromUtf16(reinterpret_cast<const char16_t*>(folder)).toStdString();
    CoTaskMemFree(folder);
    return path;
}

// The whole X screen as a picture: the menu and the confirmation are windows
// of their own, which the launcher's picture does not hold.
bool GrabScreen(const std::string& display, const fs::path& path) {
    ChildProgram grab("/usr/bin/import", {"-window", "root", path.string()}, {"DISPLAY=" + display}, 077,
                      ChildProgram::Output::Merged);
    return grab.Started() && grab.WaitExit(20000) == 0 && !QImage(QString::fromStdString(path.string())).isNull();
}

// Where the launcher's window lies on the X screen; false when xdotool
// cannot tell.
bool LauncherOrigin(const std::string& display, int* x, int* y) {
    ChildProgram geometry(
        "/usr/bin/xdotool",
        {"search", "--sync", "--onlyvisible", "--name", "^VALTOR SETTINGS$", "getwindowgeometry", "--shell"},
        {"DISPLAY=" + display});
    const std::string xLine = geometry.NextLine("X=", 10000);
    const std::string yLine = geometry.NextLine("Y=", 10000);
    if (xLine.size() < 3 || yLine.size() < 3) return false;
    *x = std::atoi(xLine.c_str() + 2);
    *y = std::atoi(yLine.c_str() + 2);
    return true;
}

// Whether most of the 9 x 9 pixels around (x, y) of the picture are light:
// a menu entry's background there, never the dark page.
bool LightAround(const fs::path& path, int x, int y) {
    const QImage picture = QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) return false;
    int light = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            if (!picture.valid(x + dx, y + dy)) return false;
            light += qGray(picture.pixel(x + dx, y + dy)) > 192;
        }
    return light > 40;
}

// Clicks at (x, y) of the launcher to open a menu and waits until the screen
// shows it under (entryX, entryY), the next point to click; the screen is
// kept as `name` among the artefacts. A changed screen alone is no proof:
// the pressed button's look changes it before the menu shows.
testing::AssertionResult OpenMenuAndKeep(const std::string& display, const fs::path& artefacts, int x, int y,
                                         int entryX, int entryY, const char* name) {
    int originX = 0, originY = 0;
    if (!LauncherOrigin(display, &originX, &originY))
        return testing::AssertionFailure() << "the launcher's place on the screen is unknown";
    testing::AssertionResult clicked = apptest::ClickLauncherAt(display, x, y);
    if (!clicked) return clicked;
    const fs::path after = artefacts / (std::string(name) + ".png");
    if (!WaitFor(30000,
                 [&] { return GrabScreen(display, after) && LightAround(after, originX + entryX, originY + entryY); }))
        return testing::AssertionFailure()
               << "no menu entry under the pointer after the click for " << name << ", see " << after;
    return testing::AssertionSuccess();
}

// The share of `busy`'s pixels that are `page`'s pixels under the busy
// overlay's veil (gray, 128, at 0.7), each channel within 8; -1 when a
// picture cannot be read or the sizes differ.
double VeiledShare(const fs::path& busy, const fs::path& page) {
    const QImage a = QImage(QString::fromStdString(busy.string())).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(QString::fromStdString(page.string())).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) return -1;
    const auto near = [](int veiled, int under) { return std::abs(veiled - (0.7 * 128 + 0.3 * under)) <= 8; };
    long veiled = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            veiled += near(qRed(p), qRed(q)) && near(qGreen(p), qGreen(q)) && near(qBlue(p), qBlue(q));
        }
    }
    return static_cast<double>(veiled) / (static_cast<double>(a.width()) * a.height());
}

class DriverInstall : public ::testing::Test {
protected:
    // Starts the application on its own X display with the update page open
    // and the served build offered on it.
    void StartWithOfferedBuild(bool trusted, const char* artefactName) {
        // Nothing downloaded or unpacked by an earlier run in this machine root.
        fs::remove_all(valtor::machine::Root() / "Qvx");
        fs::remove(valtor::machine::Root() / "installer.log");
        fs::remove(DownloadsFolder() / "valtor-27.1.1.exe");
        ASSERT_TRUE(server_.Started());
        server_.Serve("/drivers/manifest.xml", {200, {}, Manifest(server_)});
        server_.Serve("/drivers/valtor-27.1.1.exe", {200, {}, kSelfExtractor});
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), MachineJson(trusted)));
        SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server_.Port()).toStdU16String());
        SetMachineText(u"SOFTWARE\\Qvx", u"url", u"drivers/manifest.xml");
        SetMachineText(u"SOFTWARE\\Qvx\\Qk", u"TestVersion", u"26.10.1-261020a-390000E");
        ASSERT_TRUE(apptest::WriteWindowTestValues());
        ASSERT_TRUE(apptest::SetUserText(u"SystemTray", u"false"));
        ASSERT_FALSE(x_.Name().empty()) << "Xvfb did not start";

        artefacts_ = fs::path(VALTOR_UI_ARTEFACT_DIR) / artefactName;
        fs::create_directories(artefacts_);
        picture_ = artefacts_ / "window-12.png";
        fs::remove(picture_);
        app_ = std::make_unique<ChildProgram>("ValtorSettings", std::vector<std::string>{"atlogon"},
                                              apptest::OnXDisplayWithPictures(x_.Name(), artefacts_));
        ASSERT_TRUE(app_->Started());
        ASSERT_TRUE(WaitFor(30000, [&] { return (events_ = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }));
        ASSERT_TRUE(WaitFor(
            60000,
            [&] { return PostMessageW(events_, apptest::kShow, apptest::kLauncher, 0) && fs::exists(picture_); }))
            << "the main window drew no frame; log: " << settingstest::ReadFile(settingstest::NewestLog());
        ASSERT_TRUE(WaitFor(5000, [&] { return fs::file_size(picture_) > 0; }));

        ASSERT_TRUE(PostMessageW(events_, kCheckDriverUpdate, 1, 0));
        ASSERT_TRUE(WaitFor(30000, [&] { return server_.Requests().size() == 1; }));
        // The answer may still be on its way when the page opens, and the
        // launcher redraws for it (its update button) before or after the
        // page: a changed picture alone does not show the offer, so wait for
        // the page that offers the build.
        ASSERT_TRUE(PostMessageW(events_, kOpenPage, kUpdatePage, 0));
        int differing = -1;
        ASSERT_TRUE(apptest::WaitForRowsLike(picture_, artefacts_ / "UpdatePage.png",
                                             Reference("DriverInstallOffered.png"), kPageRows, kPictureSlack,
                                             &differing))
            << "the update page did not open with the offer: " << differing << " pixels differ, see "
            << (artefacts_ / "UpdatePage.png");
    }

    // Chooses "Express Upgrade" for the recommended build and proceeds, each
    // click once what it clicks has been drawn.
    void ChooseExpressUpgrade() {
        ASSERT_TRUE(OpenMenuAndKeep(x_.Name(), artefacts_, kRecommendedX, kRecommendedY, kExpressX, kExpressY, "Menu"));
        ASSERT_TRUE(apptest::ClickLauncherAt(x_.Name(), kExpressX, kExpressY));
        int differing = -1;
        ASSERT_TRUE(apptest::WaitForRowsLike(picture_, artefacts_ / "Confirmation.png",
                                             Reference("DriverInstallConfirmation.png"), kPageRows, kPictureSlack,
                                             &differing))
            << "the confirmation did not show: " << differing << " pixels differ, see "
            << (artefacts_ / "Confirmation.png");
        ASSERT_TRUE(apptest::ClickLauncherAt(x_.Name(), kProceedX, kProceedY));
    }

    static fs::path Reference(const char* name) { return fs::path(VALTOR_MAIN_WINDOW_REFERENCE_DIR) / name; }

    HttpTestServer server_;
    gfx::test::XvfbServer x_{1280, 1024};
    fs::path artefacts_;
    fs::path picture_;
    std::unique_ptr<ChildProgram> app_;
    HWND events_ = nullptr;
};

TEST_F(DriverInstall, ExpressUpgradeRunsTheDownloadedInstallerAndLeaves) {
    ASSERT_NO_FATAL_FAILURE(StartWithOfferedBuild(true, "driver-install"));
    ASSERT_NO_FATAL_FAILURE(ChooseExpressUpgrade());

    const fs::path log = valtor::machine::Root() / "installer.log";
    ASSERT_TRUE(WaitFor(60000, [&] { return fs::exists(log) && fs::file_size(log) > 0; }))
        << "no installer started; log: " << settingstest::ReadFile(settingstest::NewestLog());
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "/WHQL0 /UPDATECHKFRMQK");
    // While the installer takes over, the main window's application area is
    // veiled by the busy overlay around its spinner; the picture is kept.
    const fs::path busy = artefacts_ / "BusyOverlay.png";
    double share = -1;
    EXPECT_TRUE(WaitFor(30000,
                        [&] {
                            std::error_code ignored;
                            fs::copy_file(picture_, busy, fs::copy_options::overwrite_existing, ignored);
                            share = VeiledShare(busy, artefacts_ / "UpdatePage.png");
                            return share > 0.8;
                        }))
        << "the busy overlay did not show: " << share << " of the window veiled, see " << busy;
    EXPECT_EQ(fs::file_size(DownloadsFolder() / "valtor-27.1.1.exe"), std::string(kSelfExtractor).size());
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/drivers/valtor-27.1.1.exe");

    // An update leaves closing the application to the installer.
    ASSERT_TRUE(PostMessageW(events_, apptest::kExit, 0, 0));
    EXPECT_EQ(app_->WaitExit(60000), 0);
}

TEST_F(DriverInstall, UntrustedPackageIsDeletedAndThePageSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartWithOfferedBuild(false, "driver-install-untrusted"));
    ASSERT_NO_FATAL_FAILURE(ChooseExpressUpgrade());

    ASSERT_TRUE(WaitFor(60000, [&] { return server_.Requests().size() == 2; }));
    ASSERT_TRUE(WaitFor(30000, [] {
        return settingstest::ReadFile(settingstest::NewestLog()).find("it is not trusted") != std::string::npos;
    }));
    EXPECT_FALSE(fs::exists(DownloadsFolder() / "valtor-27.1.1.exe"));
    EXPECT_FALSE(fs::exists(DownloadsFolder() / "valtor-27.1.1.exe.part"));
    EXPECT_FALSE(fs::exists(valtor::machine::Root() / "installer.log"));
    // The page's header gives the installer error in place of the offer.
    const fs::path copy = artefacts_ / "Refused.png";
    int differing = -1;
    EXPECT_TRUE(apptest::WaitForRowsLike(picture_, copy, Reference("DriverInstallRefused.png"), kPageRows,
                                         kPictureSlack, &differing))
        << differing << " pixels differ, see " << copy;

    ASSERT_TRUE(PostMessageW(events_, apptest::kExit, 0, 0));
    EXPECT_EQ(app_->WaitExit(60000), 0);
}

} // namespace
