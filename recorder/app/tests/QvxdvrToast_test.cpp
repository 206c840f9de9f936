// A toast end to end: the host records the desktop of a 1280 x 720 display
// that no full-screen game covers, so desktop-texture rendering is off and
// the controller's "recording started" card goes to the overlay program's
// toast window, which writes the picture it shows; the card is compared with
// a reference picture. The recording indicator goes to its own window the
// same way.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "GlDisplaySuite.h"
#include "HostProcess.h"
#include "PeerPng.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"
#include "win32/stringresources.h"

namespace fs = std::filesystem;

namespace {

using recordertest::HostProcess;

bool Bright(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200 && p[3] > 200; }

// The picture against the reference, with room for the font: away from the
// reference's text every channel within 2 of 255; within 4 pixels of its
// text the glyphs may differ, but the amount of text may not by more than a
// quarter. With VALTOR_UPDATE_REFERENCES set the picture becomes the
// reference.
void ExpectLikeReference(const fs::path& picture, const std::string& name) {
    const fs::path reference = fs::path(VALTOR_RECORDER_REFERENCE_DIR) / name;
    if (std::getenv("VALTOR_UPDATE_REFERENCES")) {
        fs::copy_file(picture, reference, fs::copy_options::overwrite_existing);
        return;
    }
    uint32_t w = 0, h = 0, rw = 0, rh = 0;
    const std::vector<uint8_t> got = recordertest::ReadPeerPng(picture, &w, &h);
    const std::vector<uint8_t> want = recordertest::ReadPeerPng(reference, &rw, &rh);
    ASSERT_FALSE(want.empty()) << "no reference " << reference;
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);
    ASSERT_EQ(got.size(), want.size());
    std::vector<bool> nearText(size_t(w) * h, false);
    size_t wantText = 0, gotText = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            gotText += Bright(&got[(size_t(y) * w + x) * 4]);
            if (!Bright(&want[(size_t(y) * w + x) * 4])) continue;
            ++wantText;
            for (uint32_t ny = y < 4 ? 0 : y - 4; ny <= std::min(h - 1, y + 4); ++ny)
                for (uint32_t nx = x < 4 ? 0 : x - 4; nx <= std::min(w - 1, x + 4); ++nx) nearText[ny * w + nx] = true;
        }
    size_t off = 0;
    for (size_t i = 0; i < nearText.size(); ++i) {
        if (nearText[i]) continue;
        for (int c = 0; c < 4; ++c) off += std::abs(int(got[i * 4 + c]) - int(want[i * 4 + c])) > 2;
    }
    EXPECT_EQ(off, 0u) << "channels away from the text that differ from " << reference;
    EXPECT_GT(wantText, 0u);
    EXPECT_NEAR(double(gotText), double(wantText), wantText / 4.0) << "the amount of text";
}

class QvxdvrToast : public gfx::test::GlDisplaySuite<1280, 720> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        ASSERT_TRUE(recordertest::UseA720pDesktop());
        recordings_ = valtor::test::EmptyFolderInRoot("recordings");
        const std::u16string folder = recordings_.u16string();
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
        const UINT ids[] = {103, 150, 154, 162};
        const LPCWSTR texts[] = {u"Recording", u"Recording started", u"Screenshot saved", u"Only games are recorded"};
        ASSERT_TRUE(ValtorWriteStringTable(strings.c_str(), ids, texts, 4));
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

    fs::path recordings_;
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
        for (int i = 0; i < 20 && !fs::exists(picture); ++i) host.Pump(50);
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
    ExpectLikeReference(picture, "toast-recording-started.png");

    // The indicator, in peer mode too: at the least scale 16-pixel icons
    // with 3 pixels around them, 22 high, holding the white record time.
    const fs::path badge = valtor::machine::Folder("qvxow") / "d3aac03d-d527-4b42-aaec-9466c04acc8f.png";
    for (int i = 0; i < 200 && !fs::exists(badge); ++i) host.Pump(50);
    ASSERT_TRUE(fs::exists(badge)) << "no indicator picture at " << badge;
    const std::vector<uint8_t> indicator = recordertest::ReadPeerPng(badge, &width, &height);
    EXPECT_EQ(height, 22u);
    EXPECT_GT(width, 30u);
    EXPECT_LT(width, 160u);
    size_t time = 0;
    for (size_t i = 0; i + 3 < indicator.size(); i += 4) time += Bright(&indicator[i]);
    EXPECT_GT(time, 10u) << "the record time";
    EXPECT_EQ(HostProcess::RunCommandTool("capture_to_file_stop"), 0);
    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

// With desktop recording off and no game, a recording is refused before any
// pipeline starts; the refusal's card still reaches the overlay program's
// toast window, with its reason on a second line, and nothing is recorded.
TEST_F(QvxdvrToast, ARefusedRecordingsToastShowsWithoutTheDesktopPipeline) {
    DWORD off = 0;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"DesktopRecordingEnabled", &off));
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    const fs::path picture = valtor::machine::Folder("qvxow") / "ae766ea3-4e08-4dab-aa27-b177fe2f96c9.png";
    std::error_code ec;
    fs::remove(picture, ec);
    bool shown = false;
    for (int waited = 0; waited < 30000 && !shown; waited += 1000) {
        HostProcess::RunCommandTool("capture_to_file_start");
        for (int i = 0; i < 20 && !fs::exists(picture); ++i) host.Pump(50);
        shown = fs::exists(picture);
    }
    ASSERT_TRUE(shown) << "no toast picture at " << picture;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = recordertest::ReadPeerPng(picture, &width, &height);
    EXPECT_EQ(width, 271u);
    EXPECT_GE(height, 51u);
    ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
    size_t white = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) white += Bright(&rgba[i]);
    EXPECT_GT(white, 30u) << "its text";
    ExpectLikeReference(picture, "toast-recording-refused.png");
    EXPECT_TRUE(fs::is_empty(recordings_)) << "a refused recording writes nothing";
    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

// The toolbar asked for over the desktop (no game in full screen) is shown
// by the overlay program's toolbar window, which writes the picture it
// shows: the main page's square cells (settings, record, stream, screenshot;
// labels show only under the pointer), the record button's red dot among
// them.
TEST_F(QvxdvrToast, TheToolbarOverTheDesktopReachesTheOverlayProgramsWindow) {
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    const fs::path picture = valtor::machine::Folder("qvxow") / "33dd0054-53c0-4b66-8088-6ba20b92514e.png";
    std::error_code ec;
    fs::remove(picture, ec);
    bool shown = false;
    for (int waited = 0; waited < 30000 && !shown; waited += 1000) {
        HostProcess::RunCommandTool("show_toolbar");
        for (int i = 0; i < 20 && !fs::exists(picture); ++i) host.Pump(50);
        shown = fs::exists(picture);
    }
    ASSERT_TRUE(shown) << "no toolbar picture at " << picture;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = recordertest::ReadPeerPng(picture, &width, &height);
    ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
    EXPECT_GT(height, 20u);
    EXPECT_EQ(width, 4 * height);
    size_t red = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) red += rgba[i] > 180 && rgba[i + 1] < 80 && rgba[i + 2] < 80;
    EXPECT_GT(red, 50u) << "the record button";
    EXPECT_EQ(HostProcess::RunCommandTool("hide_toolbar"), 0);
    EXPECT_TRUE(fs::is_empty(recordings_)) << "showing the toolbar records nothing";
    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

// A stand-in settings application's event window on a thread of its own,
// noting in order the records, show and hide requests it was told.
class TellingSettingsWindow {
public:
    TellingSettingsWindow() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            told_.clear();
        }
        thread_ = std::thread([this] {
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"QkEventWindowClass";
            RegisterClassExW(&wc);
            window_ = CreateWindowExW(0, u"QkEventWindowClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            // A class stays registered with the procedure it was registered
            // with: a later test's window of this class would call this one.
            DestroyWindow(window_.load());
            UnregisterClassW(u"QkEventWindowClass", nullptr);
        });
        valtor::test::WaitFor(10000, [this] { return window_.load() != nullptr; });
    }
    ~TellingSettingsWindow() {
        PostThreadMessageW(GetWindowThreadProcessId(window_.load(), nullptr), WM_QUIT, 0, 0);
        thread_.join();
    }
    static std::vector<std::string> Told() {
        std::lock_guard<std::mutex> guard(lock_);
        return told_;
    }
    // What was told once it holds at least `count` lines (bounded).
    static std::vector<std::string> WaitFor(size_t count) {
        valtor::test::WaitFor(30000, [count] { return Told().size() >= count; });
        return Told();
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        std::string line;
        if (message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            line = "record " + std::to_string(copy->dwData) + " " + std::to_string(copy->cbData);
        } else if (message == Core::WMQK_SHOW || message == Core::WMQK_HIDE) {
            line = std::string(message == Core::WMQK_SHOW ? "show " : "hide ") + std::to_string(wParam) + " " +
                   std::to_string(lParam);
        } else {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        std::lock_guard<std::mutex> guard(lock_);
        told_.push_back(line);
        return message == WM_COPYDATA ? 1 : 0;
    }

    static std::mutex lock_;
    static std::vector<std::string> told_;
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
};
std::mutex TellingSettingsWindow::lock_;
std::vector<std::string> TellingSettingsWindow::told_;

// On this package the toolbar command opens the settings application's
// in-game interface in the toolbar's place: over the desktop (no full-screen
// game) the settings application is told the game's record, then to hide
// and show its interface for region selection; the same command again hides
// it. No toolbar picture is drawn.
TEST_F(QvxdvrToast, TheToolbarCommandOpensTheSettingsInterfaceOverTheDesktop) {
    TellingSettingsWindow settings;
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND hostWindow = HostProcess::EventWindow(10000);
    ASSERT_NE(hostWindow, nullptr);
    const fs::path toolbar = valtor::machine::Folder("qvxow") / "33dd0054-53c0-4b66-8088-6ba20b92514e.png";
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_TOGGLE_TOOLBAR, 0, 0));
    const std::vector<std::string> shown = settings.WaitFor(3);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "record 1030 1072");
    EXPECT_EQ(shown[1], "hide 32 0");
    EXPECT_EQ(shown[2], "show 32 52");

    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_TOGGLE_TOOLBAR, 0, 0));
    const std::vector<std::string> hidden = settings.WaitFor(4);
    ASSERT_EQ(hidden.size(), 4u);
    EXPECT_EQ(hidden[3], "hide 32 0");
    EXPECT_FALSE(fs::exists(toolbar)) << "the toolbar was not drawn";

    // A recording's stop command closes an open interface too: the next
    // toolbar command opens it again.
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_TOGGLE_TOOLBAR, 0, 0));
    ASSERT_EQ(settings.WaitFor(7).size(), 7u);
    EXPECT_EQ(HostProcess::RunCommandTool("capture_to_file_stop"), 0);
    const std::vector<std::string> stopped = settings.WaitFor(8);
    ASSERT_GE(stopped.size(), 8u);
    for (size_t i = 7; i < stopped.size(); ++i) EXPECT_EQ(stopped[i], "hide 32 0") << i;
    // The stop may tell more than one hide, and the last of them may come
    // after the first was seen: the opening is found by its record line,
    // and whatever came before it since the stop must be hides.
    const size_t closed = stopped.size();
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_TOGGLE_TOOLBAR, 0, 0));
    std::vector<std::string> again;
    size_t opened = closed;
    valtor::test::WaitFor(30000, [&] {
        again = TellingSettingsWindow::Told();
        for (opened = closed; opened < again.size() && again[opened] != "record 1030 1072"; ++opened) {
        }
        return opened + 3 <= again.size();
    });
    ASSERT_LE(opened + 3, again.size()) << "the toolbar command did not open the interface again";
    for (size_t i = closed; i < opened; ++i) EXPECT_EQ(again[i], "hide 32 0") << i;
    EXPECT_EQ(again[opened + 1], "hide 32 0");
    EXPECT_EQ(again[opened + 2], "show 32 52");

    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

// The region picker as a user meets it: the region recording command opens
// the settings application's picker over the desktop (the block says a
// recording is offered), the picker answers with the chosen window's
// capture, the toggle ends that recording with a finished file, and the next
// toggle opens the picker again, not a whole-desktop recording.
TEST_F(QvxdvrToast, TheRegionPickerOpensRecordsTheChosenWindowAndTheToggleEndsIt) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RegionPickerTestWindow";
    RegisterClassW(&wc);
    HWND region = CreateWindowExW(0, u"RegionPickerTestWindow", u"region", WS_POPUP | WS_VISIBLE, 400, 200, 480, 360,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(region, nullptr);
    DWORD handle = static_cast<DWORD>(reinterpret_cast<uintptr_t>(region));
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"RegionCaptureHandle", &handle));
    TellingSettingsWindow settings;
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND hostWindow = HostProcess::EventWindow(10000);
    ASSERT_NE(hostWindow, nullptr);
    const auto recording = [] {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::recordingActive, uint8_t{0xFF});
    };

    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_REGION_CAPTURE_TO_FILE_START, 0, 0));
    std::vector<std::string> told = settings.WaitFor(3);
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told[0], "record 1030 1072");
    EXPECT_EQ(told[1], "hide 32 0");
    EXPECT_EQ(told[2], "show 32 52");
    EXPECT_EQ(recordertest::ReadSharedBlock(&Core::SharedBlockLayout::regionCaptureRequest, -1), 1);
    EXPECT_EQ(recording(), 0) << "the picker records nothing yet";

    // The user chose the window: the picker is hidden and the region
    // recording runs.
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_REGION_CAPTURE_TO_FILE, 0, 0));
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return recording() == 1; }));
    told = settings.Told();
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told.back(), "hide 32 0");
    const size_t whileRecording = told.size();
    // The start command again while it records: no picker.
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_REGION_CAPTURE_TO_FILE_START, 0, 0));
    Sleep(2000);

    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING, 0, 0));
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return recording() == 0; }));
    told = settings.Told();
    for (size_t i = whileRecording; i < told.size(); ++i) EXPECT_NE(told[i].rfind("show", 0), 0u) << told[i];
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(recordings_))
        if (entry.path().extension() == ".mp4") files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + files[0].string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;

    // Region mode ended with the recording: the toggle opens the picker anew.
    const size_t before = told.size();
    ASSERT_TRUE(PostMessageW(hostWindow, Core::DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING, 0, 0));
    told = settings.WaitFor(before + 3);
    ASSERT_GE(told.size(), before + 3);
    EXPECT_EQ(told[before + 2], "show 32 52");
    EXPECT_EQ(recording(), 0);

    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
    DestroyWindow(region);
    UnregisterClassW(wc.lpszClassName, nullptr);
}

// A screenshot of the desktop (no full-screen game: copied from the screen)
// asked for by the command tool: ffprobe reads a PNG of the desktop's size
// in the capture folder, and its "saved" card reaches the overlay program's
// toast window.
TEST_F(QvxdvrToast, AScreenshotIsSavedAndItsToastShows) {
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    const fs::path picture = valtor::machine::Folder("qvxow") / "ae766ea3-4e08-4dab-aa27-b177fe2f96c9.png";
    std::error_code ec;
    fs::remove(picture, ec);
    const auto shots = [this] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(recordings_))
            if (entry.path().extension() == ".png") found.push_back(entry.path());
        return found;
    };
    // Asked again until the preload is done and a file is written.
    for (int waited = 0; waited < 30000 && shots().empty(); waited += 1000) {
        EXPECT_EQ(HostProcess::RunCommandTool("still_cap"), 0);
        for (int i = 0; i < 20 && shots().empty(); ++i) host.Pump(50);
    }
    const std::vector<fs::path> files = shots();
    ASSERT_FALSE(files.empty()) << "no screenshot in " << recordings_;
    const fs::path shot = files.front();
    // Written whole in one go; ffprobe reads the picture's format and size.
    std::string probe;
    const std::string command =
        "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + shot.string() + "' 2>&1";
    for (int i = 0; i < 100; ++i) {
        probe.clear();
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[256];
            while (fgets(line, sizeof line, pipe)) probe += line;
            pclose(pipe);
        }
        if (probe.rfind("png,", 0) == 0) break;
        host.Pump(50);
    }
    EXPECT_EQ(probe, "png,1280,720\n");
    for (int i = 0; i < 200 && !fs::exists(picture); ++i) host.Pump(50);
    ASSERT_TRUE(fs::exists(picture)) << "no toast picture at " << picture;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = recordertest::ReadPeerPng(picture, &width, &height);
    EXPECT_EQ(width, 271u);
    EXPECT_GE(height, 51u);
    size_t white = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) white += Bright(&rgba[i]);
    EXPECT_GT(white, 30u) << "its text";
    EXPECT_EQ(HostProcess::RunCommandTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

} // namespace
