// A toast end to end: the host records the desktop of a 1280 x 720 display
// that no full-screen game covers, so desktop-texture rendering is off and
// the controller's "recording started" card goes to the overlay program's
// toast window, which writes the picture it shows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include <windows.h>

#include "GlDisplaySuite.h"
#include "HostProcess.h"
#include "PeerPng.h"
#include "core/base/RegistryAccess.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"
#include "win32/stringresources.h"

namespace fs = std::filesystem;

namespace {

using recordertest::HostProcess;

class QvxdvrToast : public gfx::test::GlDisplaySuite<1280, 720> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        ASSERT_TRUE(recordertest::UseA720pDesktop());
        const std::u16string folder = valtor::test::EmptyFolderInRoot("recordings").u16string();
        for (const auto& [name, value] : {std::pair<const char16_t*, std::u16string>{u"CaptureFileOutput", folder},
                                          {u"UserProfileFile", u"Custom"},
                                          {u"FileCustomResolution", u"720"}}) {
            ASSERT_TRUE(Utilities::WriteRegistryStringRecorder(name, value.c_str(),
                                                               static_cast<DWORD>((value.size() + 1) * 2)));
        }
        // The card's title from the installed English strings.
        const fs::path install = valtor::test::EmptyFolderInRoot("install");
        fs::create_directories(install / "DvrLocalisation");
        const std::u16string strings = (install / "DvrLocalisation" / "kinrecres_en_US.dll").u16string();
        const UINT ids[] = {150};
        const LPCWSTR texts[] = {u"Recording started"};
        ASSERT_TRUE(ValtorWriteStringTable(strings.c_str(), ids, texts, 1));
        const std::u16string branding = install.u16string() + u"/";
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk", u"QkBrandingInstallDir", REG_SZ,
                                  branding.c_str(), DWORD((branding.size() + 1) * 2)),
                  ERROR_SUCCESS);
        for (const auto& [name, value] : {std::pair<const char16_t*, DWORD>{u"DvrEnabled", 1},
                                          {u"DesktopRecordingEnabled", 1},
                                          {u"FileCustomFrameRate", 30},
                                          {u"FileCustomBitrate", 4000},
                                          {u"ToastDuration", 30}}) {
            DWORD v = value;
            ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(name, &v));
        }
    }
};

TEST_F(QvxdvrToast, ARecordingStartsToastReachesTheOverlayProgramsWindow) {
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    const fs::path picture = valtor::machine::Folder("qvxow") / "ae766ea3-4e08-4dab-aa27-b177fe2f96c9.png";
    std::error_code ec;
    fs::remove(picture, ec);
    // Asked again until the preload is done and the recording starts.
    bool started = false;
    for (int waited = 0; waited < 30000 && !started; waited += 1000) {
        HostProcess::RunCommandTool("capture_to_file_start");
        for (int i = 0; i < 20 && !fs::exists(picture); ++i) Sleep(50);
        started = fs::exists(picture);
    }
    ASSERT_TRUE(started) << "no toast picture at " << picture;
    // Written whole before it is renamed into place.
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = recordertest::ReadPeerPng(picture, &width, &height);
    // On 1280 x 720 the card is drawn at the least scale, 0.8: 51 + 200 + 20
    // pixels wide, 51 high (more when the text takes more lines).
    EXPECT_EQ(width, 271u);
    EXPECT_GE(height, 51u);
    ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
    size_t opaque = 0, white = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        opaque += rgba[i + 3] > 0;
        white += rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200 && rgba[i + 3] > 200;
    }
    EXPECT_EQ(opaque, size_t(width) * height) << "the card covers its whole picture";
    EXPECT_GT(white, 30u) << "its text";
    EXPECT_EQ(HostProcess::RunCommandTool("capture_to_file_stop"), 0);
    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

} // namespace
