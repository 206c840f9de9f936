// Recording as a user does it: the host runs on the generated desktop with a
// 1280 x 720, 30 fps profile, the command tool starts and stops a recording,
// and the file is read back by ffprobe and ffmpeg. A host killed in the
// middle of a recording still leaves a playable file.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "FtlTestServer.h"
#include "HostProcess.h"
#include "core/DVRSharedMemory.h"
#include "gfx/TestPicture.h"
#include "win32/comm.h"
#include "win32/inject.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include <nlohmann/json.hpp>
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"
#include "GlDisplaySuite.h"

namespace fs = std::filesystem;

namespace {

using recordertest::HostProcess;

int RunTool(const std::string& word) { return HostProcess::RunCommandTool(word); }

// The settings application's event window: counts the state messages.
class SettingsWindow {
public:
    SettingsWindow() {
        // What the window of an earlier test of the process was told.
        stateMessages = 0;
        galleryScans = 0;
        usage.clear();
        performance.clear();
        panels.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = u"QkEventWindowClass";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"QkEventWindowClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    // A later test registers the class with a procedure of its own.
    ~SettingsWindow() {
        DestroyWindow(window_);
        UnregisterClassW(u"QkEventWindowClass", nullptr);
    }
    // Pumps this thread's messages for `ms` milliseconds.
    void Pump(int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
    }
    static int stateMessages;
    static int galleryScans;
    // The usage notices in order: kind and parameter.
    static std::vector<std::pair<WPARAM, LPARAM>> usage;
    // The performance-logging requests in order.
    static std::vector<std::pair<WPARAM, LPARAM>> performance;
    // The show and hide requests of the performance panel: message and lParam.
    static std::vector<std::pair<UINT, LPARAM>> panels;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == Core::DVR_MSG_STATE_CHANGED) ++stateMessages;
        if (message == Core::WMQK_DVR_GALLERY_SCAN) ++galleryScans;
        if (message == Core::WMQK_DVR_USAGE_EVENT) usage.emplace_back(wParam, lParam);
        if (message == Core::WMQK_TOGGLE_PERF_RECORDING) performance.emplace_back(wParam, lParam);
        if ((message == Core::WMQK_SHOW || message == Core::WMQK_HIDE) && wParam == 71)
            panels.emplace_back(message, lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND window_;
};
int SettingsWindow::stateMessages = 0;
int SettingsWindow::galleryScans = 0;
std::vector<std::pair<WPARAM, LPARAM>> SettingsWindow::usage;
std::vector<std::pair<WPARAM, LPARAM>> SettingsWindow::performance;
std::vector<std::pair<UINT, LPARAM>> SettingsWindow::panels;

class QvxdvrRecording : public gfx::test::GlDisplaySuite<1280, 720> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        // No full-screen game and no protected content that an earlier test
        // of the process left in the display library's shared state.
        auto setExclusive = ExclusiveModeSetter();
        ASSERT_TRUE(setExclusive);
        for (int desktop : {0, 1}) setExclusive(desktop, 0, 0);
        auto setCaptureState = reinterpret_cast<void (*)(int)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_SetWtvmState")));
        ASSERT_TRUE(setCaptureState);
        setCaptureState(1); // active
        // A 1280 x 720 desktop drawn at the profile's 30 frames a second,
        // beside the second display: each desktop frame is one of the file.
        ASSERT_TRUE(recordertest::UseA720pDesktop(30));
        folder = valtor::test::EmptyFolderInRoot("recordings");
        const std::u16string path = folder.u16string();
        Text(u"CaptureFileOutput", path);
        Text(u"UserProfileFile", u"Custom");
        Text(u"FileCustomResolution", u"720");
        Dword(u"FileCustomFrameRate", 30);
        Dword(u"FileCustomBitrate", 4000);
        Dword(u"AudioOutputCaptureEnabled", 1);
        Dword(u"DvrEnabled", 1);
    }
    static void Text(const char16_t* name, const std::u16string& value) {
        ASSERT_TRUE(
            Utilities::WriteRegistryStringRecorder(name, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2)));
    }
    static void Dword(const char16_t* name, DWORD value) {
        ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(name, &value));
    }
    // Streaming allowed, the service chosen with its server and its stream
    // key sealed as the settings application stores it, an archive beside
    // each stream, a 720p 30 fps stream profile.
    static void ChooseStreamingService(const char16_t* service, const std::u16string& prefix,
                                       const std::u16string& server, std::u16string key) {
        Text(u"StreamingService", service);
        Text((prefix + u"Server").c_str(), server);
        const uint32_t words[4] = {0x5176584B, 0x9E3779B9, 0x2545F491, 0x61C88647};
        BYTE entropyBytes[16];
        for (size_t i = 0; i < 16; ++i) entropyBytes[i] = static_cast<BYTE>(words[i / 4] >> (8 * (i % 4)));
        key.push_back(u'\0');
        DATA_BLOB in{static_cast<DWORD>(key.size() * 2), reinterpret_cast<BYTE*>(key.data())};
        DATA_BLOB entropy{16, entropyBytes};
        DATA_BLOB sealed{0, nullptr};
        ASSERT_TRUE(CryptProtectData(&in, u"qvx", &entropy, nullptr, nullptr, 0, &sealed));
        HKEY hkey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utilities::kRecorderKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hkey,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(hkey, (prefix + u"Key").c_str(), 0, REG_BINARY, sealed.pbData, sealed.cbData),
                  ERROR_SUCCESS);
        RegCloseKey(hkey);
        LocalFree(sealed.pbData);
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Utilities::kRecorderKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hkey,
                                  nullptr),
                  ERROR_SUCCESS);
        const DWORD allowed = 1;
        EXPECT_EQ(RegSetValueExW(hkey, u"OverrideSOption", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&allowed), 4),
                  ERROR_SUCCESS);
        RegCloseKey(hkey);
        Dword(u"StreamingArchiveEnabled", 1);
        Text(u"UserProfileWeb", u"Custom");
        Text(u"WebCustomResolution", u"720");
        Dword(u"WebCustomFrameRate", 30);
        Dword(u"WebCustomBitrate", 4000);
    }
    static uint8_t StreamingByte() {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::streamingActive, uint8_t{0xFF});
    }
    // Starts the host and, after its preload, a stream through the command
    // tool: true once the shared block shows it.
    static bool StartStreamingHost(HostProcess& host) {
        if (!host.Start({}, false, "qvxdvr") || !HostProcess::EventWindow(10000) || !WaitForThePreload()) return false;
        return RunTool("toggle_stream") == 0 && valtor::test::WaitFor(20000, [] { return StreamingByte() == 1; });
    }
    // The preload ends by storing what the encoders can do for the settings
    // application: the host is ready for a capture.
    static bool WaitForThePreload() {
        return valtor::test::WaitFor(30000, [] {
            char16_t text[256] = {};
            return Utilities::ReadRegistryStringUser(Utilities::kRecorderKey, u"AVCCaps", text, sizeof text);
        });
    }
    static uint8_t RecordingByte() {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::recordingActive, uint8_t{0xFF});
    }
    static int32_t CaptureSeconds() {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::captureSeconds, -1);
    }
    fs::path Recording() const { return FileWith(".mp4"); }
    // The file's streams as ffprobe reads them: H.264 1280 x 720 at 30/1
    // and AAC stereo.
    static std::string ProbeRecording(const fs::path& file) {
        const std::string probe = valtor::test::CommandOutput(
            "ffprobe -v error -of flat -count_frames -show_streams '" + file.string() + "'");
        EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
        EXPECT_NE(probe.find("streams.stream.0.width=1280"), std::string::npos) << probe;
        EXPECT_NE(probe.find("streams.stream.0.height=720"), std::string::npos) << probe;
        EXPECT_NE(probe.find("streams.stream.0.r_frame_rate=\"30/1\""), std::string::npos) << probe;
        EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << probe;
        EXPECT_NE(probe.find("streams.stream.1.channels=2"), std::string::npos) << probe;
        return probe;
    }
    // Every frame's luma, 1280 x 720 bytes a frame.
    // Per frame: '#' with chat lines below the band of frame numbers, '.'
    // without. The text is white, where the desktop is never lighter than
    // mid grey; the panel's viewer header alone (its icons and count) is
    // white too, but within its band of 32 rows at the scale of 720p (0.8),
    // 25 rows: white on more rows than that is chat lines.
    static std::string ChatRuns(const std::string& gray) {
        constexpr size_t kSize = 1280 * 720;
        constexpr size_t kHeaderRows = 25;
        std::string runs;
        for (size_t n = 0; n < gray.size() / kSize; ++n) {
            size_t rows = 0;
            for (size_t y = 200; y < 720; ++y) {
                size_t bright = 0;
                for (size_t x = 0; x < 1280; ++x) bright += uint8_t(gray[n * kSize + y * 1280 + x]) > 215;
                rows += bright >= 2;
            }
            runs += rows > kHeaderRows ? '#' : '.';
        }
        return runs;
    }
    static std::string GrayFrames(const fs::path& file, const std::string& decoder = "ffmpeg") {
        return valtor::test::CommandOutput(decoder + " -v error -nostdin -i '" + file.string() +
                                           "' -f rawvideo -pix_fmt gray -vsync passthrough -");
    }
    // A look at the file while the host still records into it: one decoding
    // thread, so the look leaves the processor to the chain whose frames it
    // reads. A whole decode on every core of a loaded machine took the
    // chain's share for seconds: the gaps over a second in the file fell
    // within those looks. (At the least priority, beside busy threads on the
    // test's one core, a look never ended.)
    static std::string GrayFramesSoFar(const fs::path& file) { return GrayFrames(file, "ffmpeg -threads 1"); }
    // The display library's switch that puts a full-screen game on a desktop.
    static void (*ExclusiveModeSetter())(int, int, int) {
        return reinterpret_cast<void (*)(int, int, int)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_SetExclusiveMode")));
    }
    // The running recording stopped through the command tool, then the host.
    static void StopRecordingAndExit(HostProcess& host, SettingsWindow& settings) {
        EXPECT_EQ(RunTool("capture_to_file_stop"), 0);
        EXPECT_GE(WaitRecordingByte(0, &settings), 0);
        EXPECT_EQ(RunTool("exit"), 0);
        EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
    }
    void RecordThePerformancePanel(bool pictureInPicture, bool record);
    static std::string PanelRuns(const std::string& gray);
    // The presentation times of the video's frames in seconds, in order.
    static std::vector<double> FrameTimes(const fs::path& file) {
        std::istringstream lines(valtor::test::CommandOutput(
            "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + file.string() + "'"));
        std::vector<double> times;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
        }
        return times;
    }
    // The frames come all along the recording: no second without one, and
    // the video goes on to the end of the sound, so a chain that stopped (at
    // a switch, before the stop) is caught. How many frames a second the
    // processor-run chain manages is the machine's and its load's (two
    // loaded cores gave 10 to 30): the benchmarks measure the rate.
    static void ExpectFramesAllAlong(const fs::path& file, const std::string& probe) {
        const std::vector<double> times = FrameTimes(file);
        ASSERT_GE(times.size(), 2u);
        double widest = 0;
        for (size_t n = 1; n < times.size(); ++n) widest = std::max(widest, times[n] - times[n - 1]);
        EXPECT_LT(widest, 1.0) << times.size() << " frames\n" << probe;
        ExpectVideoToTheEndOfTheSound(times, probe);
    }
    static void ExpectVideoToTheEndOfTheSound(const std::vector<double>& times, const std::string& probe) {
        ASSERT_FALSE(times.empty());
        const double sound = valtor::test::FlatField(probe, "streams.stream.1.duration");
        EXPECT_LT(sound - times.back(), 1.0) << probe;
    }
    // The desktop frame the simulated driver made last, in the numbers the
    // recorded pictures carry.
    static long long NewestDesktopFrame() {
        auto newest = reinterpret_cast<long long (*)(int)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_NewestDesktopFrame")));
        return newest ? newest(0) : -1;
    }
    // Decodes every frame and reads the desktop's frame number from it.
    static std::vector<int64_t> FrameNumbers(const fs::path& file) {
        const std::string gray = GrayFrames(file);
        EXPECT_EQ(gray.size() % (1280 * 720), 0u);
        return FrameNumbersOf(gray);
    }
    static std::vector<int64_t> FrameNumbersOf(const std::string& gray) {
        constexpr size_t kSize = 1280 * 720;
        std::vector<int64_t> numbers;
        for (size_t n = 0; n < gray.size() / kSize; ++n) {
            numbers.push_back(gfx::ReadTestPictureNumber(reinterpret_cast<const uint8_t*>(gray.data()) + n * kSize,
                                                         1280, 1280, 720, gfx::PictureRect{0, 0, 1280, 720}));
        }
        return numbers;
    }
    // Each desktop frame is one frame of the file, in order: none goes back
    // and few repeat. A repeat that the desktop's very next frame follows is
    // the desktop's: its clock, starved on a loaded machine, had made no
    // newer picture for that slot (a third of a short recording's frames
    // were seen so at twice the cores' load). The others are the chain's.
    // The desktop numbers its pictures one after another, so a chain that
    // repeats a picture had no conversion of the next one in time: a machine
    // that starves the chain of the processor costs it conversions as it
    // costs it whole slots of the 30 fps grid (gaps in the file's times). At
    // three times the load of the cores it ran on, a quarter to a third of
    // the frames repeated while half the slots or more stayed empty, and a
    // heavier load gave more of both. A chain converting every other frame
    // repeats half of its frames, each beside the frame it skipped, on a grid
    // it keeps whole. So the repeats may be a third of the frames and the
    // empty slots together: such a chain exceeds that while it keeps more
    // than two thirds of the slots, and on a quiet machine (no slot empty)
    // the limit is a third of the frames.
    static void ExpectFramesInOrder(const fs::path& file) { ExpectFramesInOrder(file, FrameNumbers(file)); }
    static void ExpectFramesInOrder(const fs::path& file, const std::vector<int64_t>& numbers) {
        ASSERT_GE(numbers.size(), 2u);
        size_t repeats = 0;
        for (size_t n = 0; n < numbers.size(); ++n) {
            EXPECT_GE(numbers[n], 0) << n;
            if (n == 0) continue;
            EXPECT_GE(numbers[n], numbers[n - 1]) << n;
            const bool desktopLate = n + 1 < numbers.size() && numbers[n + 1] == numbers[n] + 1;
            if (numbers[n] == numbers[n - 1] && !desktopLate) ++repeats;
        }
        const size_t empty = EmptySlots(FrameTimes(file));
        EXPECT_LE(repeats * 3, numbers.size() - 1 + empty) << empty << " empty slots; " << NumbersText(numbers);
    }
    static std::string NumbersText(const std::vector<int64_t>& numbers) {
        std::string read;
        for (int64_t number : numbers) read += std::to_string(number) + " ";
        return read;
    }
    // The slots of the 30 fps grid between a file's first and last frame
    // that hold no frame.
    static size_t EmptySlots(const std::vector<double>& times) {
        if (times.size() < 2) return 0;
        const long slots = std::lround((times.back() - times.front()) * 30) + 1;
        return slots > static_cast<long>(times.size()) ? static_cast<size_t>(slots) - times.size() : 0;
    }
    // Pumps the test's messages until the block's recording byte reads
    // `value`; the time it took in milliseconds, or -1.
    static int WaitRecordingByte(uint8_t value, SettingsWindow* settings, int ms = 20000) {
        const ULONGLONG start = GetTickCount64();
        while (RecordingByte() != value) {
            if (GetTickCount64() - start > static_cast<ULONGLONG>(ms)) return -1;
            if (settings) {
                settings->Pump(20);
            } else {
                Sleep(20);
            }
        }
        return static_cast<int>(GetTickCount64() - start);
    }
    // The host started and recording through the command tool; its event
    // window, or null.
    static HWND StartRecordingHost(HostProcess& host) {
        if (!host.Start({}, false, "qvxdvr")) return nullptr;
        HWND window = HostProcess::EventWindow(10000);
        if (!window) return nullptr;
        Sleep(3000); // the preload
        if (RunTool("capture_to_file_start") != 0 || WaitRecordingByte(1, nullptr) < 0) return nullptr;
        return window;
    }
    // The pitch of a file's sound in Hz: rising zero crossings of each
    // tenth of a second of its first track, mixed down to one channel, the
    // median of the tenths that carry sound (a gap under load is skipped).
    static double Pitch(const fs::path& file) {
        const std::string raw = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file.string() +
                                                            "' -map 0:a:0 -ac 1 -ar 48000 -f f32le -");
        std::vector<float> samples(raw.size() / sizeof(float));
        std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
        std::vector<int> counts;
        constexpr size_t kTenth = 4800;
        for (size_t start = 0; start + kTenth <= samples.size(); start += kTenth) {
            int rising = 0;
            float loudest = 0;
            for (size_t i = start + 1; i < start + kTenth; ++i) {
                loudest = std::max(loudest, std::abs(samples[i]));
                if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
            }
            if (loudest > 0.01f) counts.push_back(rising);
        }
        if (counts.empty()) return 0;
        std::nth_element(counts.begin(), counts.begin() + counts.size() / 2, counts.end());
        return counts[counts.size() / 2] * 10.0;
    }
    // The times of the video frames the file being written holds so far:
    // those of its finished fragments, so each was taken before they were
    // read.
    static std::vector<double> TimesWritten(const fs::path& file) {
        std::vector<double> times;
        if (file.empty()) return times;
        std::istringstream lines(valtor::test::CommandOutput(
            "ffprobe -v quiet -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + file.string() + "'"));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
        }
        return times;
    }
    // The time of the file's last frame so far; an event's moment in the
    // file's own clock.
    double LastTimeWritten(const char* extension = ".mp4") const {
        const std::vector<double> times = TimesWritten(FileWith(extension));
        return times.empty() ? kBeforeAnyFrame : times.back();
    }
    static constexpr double kBeforeAnyFrame = -1e9;
    // Waits until the frames the recording's file holds so far span
    // `seconds`, so a check of the finished file's span reads what the
    // chain made, not how fast a loaded machine made it.
    bool WaitForSpanWritten(double seconds) const {
        return valtor::test::WaitFor(30000, [&] {
            Sleep(200);
            const std::vector<double> times = TimesWritten(Recording());
            return !times.empty() && times.back() - times.front() >= seconds;
        });
    }
    // A fragment reaches the file at a key frame or after a second of media
    // time, and the encoder gives each frame back at once: frames more than
    // this after the file's last one at an event were taken after it.
    static constexpr double kSecondsHeldBack = 1.1;
    // Waits, pumping the test's messages and calling `meanwhile` between the
    // looks, until the file with `extension` holds `frames` frames taken
    // after the event at file time `event` and `alsoHolds` of it is true:
    // what the checks read is waited for as frames, however few a starved
    // machine makes a second. `alsoHolds` is asked again only once more
    // frames are in the file: it decodes the file so far, and decodes of
    // the same fragments five times a second took the processor from the
    // chain they wait for (gaps over a second in the file, in the very
    // stretch the test looked at).
    template <typename Meanwhile, typename AlsoHolds>
    bool WaitForFramesWritten(size_t frames, double event, SettingsWindow* settings, Meanwhile meanwhile,
                              AlsoHolds alsoHolds, const char* extension = ".mp4") const {
        const double after = event == kBeforeAnyFrame ? event : event + kSecondsHeldBack;
        size_t asked = 0;
        return valtor::test::WaitFor(30000, [&] {
            meanwhile();
            if (settings) {
                settings->Pump(200);
            } else {
                Sleep(200);
            }
            const fs::path file = FileWith(extension);
            const std::vector<double> times = TimesWritten(file);
            const auto taken = std::count_if(times.begin(), times.end(), [&](double t) { return t > after; });
            if (static_cast<size_t>(taken) < frames || times.size() <= asked) return false;
            asked = times.size();
            return alsoHolds(file);
        });
    }
    bool WaitForFramesWritten(size_t frames, double event, SettingsWindow* settings = nullptr) const {
        return WaitForFramesWritten(
            frames, event, settings, [] {}, [](const fs::path&) { return true; });
    }
    fs::path FileWith(const char* extension) const {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == extension) return entry.path();
        }
        return {};
    }
    // What a full decode of the file reports; empty when it plays.
    static std::string DecodeErrors(const fs::path& file) {
        return valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file.string() + "' -f null - 2>&1");
    }
    // The least a file spans of a recording held for `held` seconds: less
    // only by the time the chain takes to give its first key frame, which on
    // a processor-run conversion under load is a good part of a second (and
    // 2 % for the clocks).
    static double LeastSpanOf(double held) { return held * 0.98 - 1.5; }
    // The recording's file: its streams as a recording has them, a full
    // decode without errors and at least `seconds` of pictures; empty when
    // there is none.
    fs::path ExpectAFinishedRecording(double seconds) const {
        const fs::path file = Recording();
        EXPECT_FALSE(file.empty()) << "no recording in " << folder;
        if (file.empty()) return file;
        const std::string probe = ProbeRecording(file);
        EXPECT_EQ(DecodeErrors(file), "");
        EXPECT_GE(valtor::test::FlatField(probe, "streams.stream.0.duration"), seconds) << probe;
        return file;
    }
    fs::path folder;
};

// The user's own road: the recording hotkey pressed, ten seconds later again.
// Every frame of the file decodes to a desktop picture, in the order the
// desktop made them.
TEST_F(QvxdvrRecording, TheRecordingHotkeyRecordsTenSecondsThatPlay) {
    Text(u"ToggleDvrRecordingHotkey", u"CTRL+SHIFT,R");
    SettingsWindow settings;
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    // The hotkey is the host's once its window made it; the preload follows.
    bool registered = false;
    for (int waited = 0; waited < 10000 && !registered; waited += 50) {
        settings.Pump(50);
        registered = ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R') != FALSE;
    }
    ASSERT_TRUE(registered);
    ASSERT_GE(WaitRecordingByte(1, &settings), 0);
    const ULONGLONG started = GetTickCount64();
    while (GetTickCount64() - started < 10000) settings.Pump(20);
    // The record timer tells the settings application the time so far.
    const int32_t seconds = CaptureSeconds();
    EXPECT_GE(seconds, 8);
    EXPECT_LE(seconds, 11);
    // The output opens before the byte is written and the source stops as
    // the second press arrives: the file spans the time in between.
    const double held = static_cast<double>(GetTickCount64() - started) / 1000.0;
    ASSERT_TRUE(ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R'));
    ASSERT_GE(WaitRecordingByte(0, &settings), 0);
    EXPECT_EQ(CaptureSeconds(), 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    const std::string probe = ProbeRecording(file);
    const double video = valtor::test::FlatField(probe, "streams.stream.0.duration");
    const double audio = valtor::test::FlatField(probe, "streams.stream.1.duration");
    const double frames = valtor::test::FlatField(probe, "streams.stream.0.nb_read_frames");
    ASSERT_GT(frames, 1) << probe;
    // The ten seconds between the presses: never more (within 2 % and one
    // interval of the frames this machine managed to convert), and less only
    // by the chain's start.
    const double interval = video / frames;
    EXPECT_LE(video, held * 1.02 + interval) << probe;
    EXPECT_GE(video, LeastSpanOf(held)) << probe;
    // The slots of the 30 fps grid hold a frame at most. An output the
    // machine did not schedule in time leaves its slot empty: on a quiet
    // machine none or one is missing, on two loaded cores up to two thirds
    // (the chain's rate is the benchmarks'); the frames still come all along.
    EXPECT_LE(frames, video * 30 + 1) << probe;
    ExpectFramesAllAlong(file, probe);
    EXPECT_NEAR(audio, video, video * 0.02 + interval) << probe;

    // Each desktop frame is one frame of the file, in order.
    const std::vector<int64_t> numbers = FrameNumbers(file);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(frames));
    ExpectFramesInOrder(file, numbers);
}

// The recording's road through the command tool, with the settings
// application's window and an LED cube listening: the notices each gets.
TEST_F(QvxdvrRecording, TheCommandToolRecordsAFileThatPlays) {
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["ports"] = nlohmann::json::parse(
        R"([{"port": "COM5", "vendorId": 5824, "productId": 1155, "device": {"kind": "ledCube",
            "hardwareVersion": 2, "softwareVersion": 7, "serial": 9, "clips": ["dvrRecord.avi"]}}])");
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    SettingsWindow settings;
    SettingsWindow::usage.clear();
    SettingsWindow::galleryScans = 0;
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    EXPECT_EQ(RunTool("no_such_word"), 2);
    EXPECT_EQ(RunTool("start"), 0); // one runs: nothing is started
    // The preload ends by storing what the one GPU's stand-in encoders can
    // do (HEVC's rate for the speed preset is the builder's own figure).
    const std::pair<const char16_t*, const char*> stored[] = {{u"HEVCCaps", ",1,4096,2304,100000000,1036800;"},
                                                              {u"AVCCaps", ",1,4096,2304,100000000,489600;"}};
    for (const auto& [name, expected] : stored) {
        char16_t text[256] = {};
        for (int waited = 0; waited < 20000; waited += 100) {
            if (Utilities::ReadRegistryStringUser(Utilities::kRecorderKey, name, text, sizeof text)) break;
            settings.Pump(100);
        }
        const std::string caps(text, text + std::char_traits<char16_t>::length(text));
        const size_t comma = caps.find(',');
        ASSERT_NE(comma, std::string::npos) << caps;
        EXPECT_EQ(caps.substr(comma), expected) << caps;
    }
    // Desktop recording off and no full-screen game: nothing may be recorded.
    Dword(u"DesktopRecordingEnabled", 0);
    settings.Pump(1000);
    ASSERT_EQ(RunTool("capture_to_file_start"), 0);
    settings.Pump(3000);
    EXPECT_EQ(RecordingByte(), 0);
    EXPECT_TRUE(Recording().empty());
    Dword(u"DesktopRecordingEnabled", 1);
    settings.Pump(1000);
    const int before = SettingsWindow::stateMessages;
    ASSERT_EQ(RunTool("capture_to_file_start"), 0);
    for (int waited = 0; waited < 20000 && RecordingByte() != 1; waited += 100) settings.Pump(100);
    ASSERT_EQ(RecordingByte(), 1);
    const ULONGLONG recordingSince = GetTickCount64();
    settings.Pump(5000);
    EXPECT_GT(SettingsWindow::stateMessages, before);
    // The start's usage notice, with the game in front (none: unknown ids).
    ASSERT_EQ(SettingsWindow::usage.size(), 1u);
    EXPECT_EQ(SettingsWindow::usage[0], (std::pair<WPARAM, LPARAM>{0, 0}));
    EXPECT_EQ(recordertest::ReadSharedBlock(&Core::SharedBlockLayout::runningGame, Core::RunningGameRecord{}).steamId,
              -1);
    EXPECT_EQ(SettingsWindow::galleryScans, 0);
    // Stream words leave a recording alone (streaming is not allowed here).
    EXPECT_EQ(RunTool("stop_streaming"), 0);
    EXPECT_EQ(RunTool("toggle_stream"), 0);
    settings.Pump(1000);
    EXPECT_EQ(RecordingByte(), 1);
    ASSERT_EQ(RunTool("capture_to_file_stop"), 0);
    for (int waited = 0; waited < 20000 && RecordingByte() != 0; waited += 100) settings.Pump(100);
    // The seconds the byte showed the recording, as this side saw them (the
    // command tool's runs take longer on a loaded machine).
    const int64_t seen = static_cast<int64_t>((GetTickCount64() - recordingSince) / 1000);
    EXPECT_EQ(RecordingByte(), 0);
    settings.Pump(500);
    // The stop's notice carries the recording's whole seconds; the saved
    // file asks for a gallery scan.
    ASSERT_EQ(SettingsWindow::usage.size(), 2u);
    EXPECT_EQ(SettingsWindow::usage[1].first, 4u);
    EXPECT_GE(SettingsWindow::usage[1].second, 6);
    EXPECT_GE(SettingsWindow::usage[1].second, seen - 2);
    EXPECT_LE(SettingsWindow::usage[1].second, seen + 2);
    EXPECT_EQ(SettingsWindow::galleryScans, 1);
    // The cube played its recording clip, looping, for as long as it ran.
    std::string cube;
    for (int waited = 0; waited < 5000; waited += 50) {
        char text[4096] = {};
        cube = ValtorSerialTranscript(u"COM5", text, sizeof text) ? text : "";
        if (cube.find("a dvrRecord.avi 1\nr dvrRecord.avi\n") != std::string::npos) break;
        Sleep(50);
    }
    EXPECT_EQ(cube, "i\nl\nr dvrRecord.avi\na dvrRecord.avi 1\nr dvrRecord.avi\n");
    EXPECT_EQ(RunTool("exit"), 0);
    host.Wait(15000);
    EXPECT_EQ(RunTool("capture_to_file_start"), 1); // no host any more

    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    const std::string probe = ProbeRecording(file);
    const double video = valtor::test::FlatField(probe, "streams.stream.0.duration");
    const double audio = valtor::test::FlatField(probe, "streams.stream.1.duration");
    const double frames = valtor::test::FlatField(probe, "streams.stream.0.nb_read_frames");
    EXPECT_GT(video, 4.0) << probe;
    // The slots of the 30 fps grid hold a frame at most, and the frames
    // come all along (as above).
    EXPECT_LE(frames, video * 30 + 1) << probe;
    ExpectFramesAllAlong(file, probe);
    // The sound ends with the stop; the pictures with the last one made
    // before it, at most one frame interval of this run earlier.
    EXPECT_NEAR(audio, video, video * 0.02 + video / frames) << probe;
}

// With the microphone on its own track, a recording is two files of one
// name: the MP4 with the pictures and the desktop's sound alone (the
// speakers' 440 Hz tone), and beside it an M4A with the microphone alone
// (its 880 Hz tone), as long as the MP4's sound.
TEST_F(QvxdvrRecording, TheMicrophoneTrackIsRecordedBesideTheVideo) {
    Dword(u"MicPassthroughEnabled", 1);
    Dword(u"AudioInputCaptureEnabled", 1);
    HostProcess host;
    ASSERT_NE(StartRecordingHost(host), nullptr);
    Sleep(6000);
    ASSERT_EQ(RunTool("capture_to_file_stop"), 0);
    ASSERT_GE(WaitRecordingByte(0, nullptr), 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    const fs::path file = Recording();
    const fs::path microphone = FileWith(".m4a");
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(microphone.empty());
    EXPECT_EQ(file.stem(), microphone.stem());
    const std::string probe = ProbeRecording(file);
    EXPECT_EQ(probe.find("streams.stream.2."), std::string::npos) << probe;
    const std::string track =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + microphone.string() + "'");
    EXPECT_NE(track.find("streams.stream.0.codec_type=\"audio\""), std::string::npos) << track;
    EXPECT_NE(track.find("streams.stream.0.codec_name=\"aac\""), std::string::npos) << track;
    EXPECT_NE(track.find("streams.stream.0.channels=2"), std::string::npos) << track;
    EXPECT_EQ(track.find("streams.stream.1."), std::string::npos) << track;
    EXPECT_EQ(DecodeErrors(microphone), "");
    // Both sounds end at the stop; the microphone's starts with the capture,
    // the video's with its first key frame, which may come a second later
    // under load.
    const double sound = valtor::test::FlatField(probe, "streams.stream.1.duration");
    const double alone = valtor::test::FlatField(track, "streams.stream.0.duration");
    EXPECT_GT(sound, 3.0) << probe;
    EXPECT_GE(alone, sound - 0.1) << track;
    EXPECT_LE(alone, sound + 1.5) << track;
    EXPECT_NEAR(Pitch(file), 440, 20);
    EXPECT_NEAR(Pitch(microphone), 880, 20);
}

// Instant replay as the user meets it: switched on in the settings, it keeps
// the last seconds; the save word writes them as a clip (with the
// microphone's own track beside it) while buffering goes on; a recording
// runs beside it on the same capture and ends without ending it; switched
// off, it leaves no buffer behind.
TEST_F(QvxdvrRecording, InstantReplaySavesTheLastSecondsAndRunsBesideARecording) {
    Dword(u"InstantReplayEnabled", 1);
    Dword(u"InstantReplayDuration", 3);
    Dword(u"MicPassthroughEnabled", 1);
    Dword(u"AudioInputCaptureEnabled", 1);
    SettingsWindow settings;
    SettingsWindow::galleryScans = 0;
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND window = HostProcess::EventWindow(10000);
    ASSERT_NE(window, nullptr);
    auto replayByte = [] {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::instantReplayActive, uint8_t{0xFF});
    };
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] {
        settings.Pump(20);
        return replayByte() == 1;
    }));
    settings.Pump(6000);
    ASSERT_EQ(RunTool("save_ir"), 0);
    auto clipNamed = [this](const char* extension) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Replay_", 0) == 0 && entry.path().extension() == extension && entry.file_size() > 0) {
                return entry.path();
            }
        }
        return fs::path();
    };
    ASSERT_TRUE(valtor::test::WaitFor(30000, [&] {
        settings.Pump(20);
        return SettingsWindow::galleryScans > 0 && !clipNamed(".mp4").empty();
    }));
    const fs::path clip = clipNamed(".mp4");
    const std::string probe = ProbeRecording(clip);
    // Three seconds from the key frame that covers them: at most one IDR
    // period (two seconds) more.
    const double duration = valtor::test::FlatField(probe, "streams.stream.0.duration");
    EXPECT_GE(duration, 2.8) << probe;
    EXPECT_LE(duration, 5.2) << probe;
    EXPECT_EQ(DecodeErrors(clip), "");
    ExpectFramesInOrder(clip);
    const fs::path microphone = clipNamed(".m4a");
    ASSERT_FALSE(microphone.empty());
    EXPECT_EQ(microphone.stem(), clip.stem());
    const std::string track =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + microphone.string() + "'");
    EXPECT_NE(track.find("streams.stream.0.codec_name=\"aac\""), std::string::npos) << track;
    EXPECT_EQ(track.find("streams.stream.1."), std::string::npos) << track;
    EXPECT_NEAR(Pitch(microphone), 880, 20);

    // A recording beside it: its stop leaves instant replay running.
    ASSERT_EQ(RunTool("capture_to_file_start"), 0);
    ASSERT_GE(WaitRecordingByte(1, &settings), 0);
    settings.Pump(3000);
    ASSERT_EQ(RunTool("capture_to_file_stop"), 0);
    ASSERT_GE(WaitRecordingByte(0, &settings), 0);
    settings.Pump(500);
    EXPECT_EQ(replayByte(), 1);
    fs::path recording;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".mp4" && entry.path().filename().string().rfind("Replay_", 0) != 0) {
            recording = entry.path();
        }
    }
    ASSERT_FALSE(recording.empty());
    ProbeRecording(recording);
    EXPECT_EQ(DecodeErrors(recording), "");

    // Switched off in the settings: the buffer goes without a clip.
    Dword(u"InstantReplayEnabled", 0);
    PostMessageW(window, Core::DVR_CONFIGCHANGED, 0, 0);
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] {
        settings.Pump(20);
        return replayByte() == 0;
    }));
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
    const fs::path cache = folder / "replay_cache";
    EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
    size_t clips = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("Replay_", 0) == 0) ++clips;
    }
    EXPECT_EQ(clips, 2u) << "one clip and its microphone track";
}

// A stream to the "custom" service through the command tool: its address is
// the service's server joined with the sealed stream key (here a local
// address the stream can be read back from); the archive is written beside
// the recordings, and the shared block shows the stream while it runs.
TEST_F(QvxdvrRecording, TheCommandToolStreamsToTheServiceWithAnArchive) {
    const fs::path streams = valtor::test::EmptyFolderInRoot("streams");
    ChooseStreamingService(u"custom", u"Custom", streams.u16string(), u"live.flv");

    HostProcess host;
    ASSERT_TRUE(StartStreamingHost(host));
    EXPECT_EQ(recordertest::ReadSharedBlock(&Core::SharedBlockLayout::streamingService, -1), 4);
    EXPECT_EQ(RecordingByte(), 0);
    EXPECT_EQ(RunTool("capture_to_file_start"), 0); // refused while the stream runs
    Sleep(4000);
    EXPECT_EQ(RecordingByte(), 0);
    EXPECT_EQ(StreamingByte(), 1);
    ASSERT_EQ(RunTool("toggle_stream"), 0);
    EXPECT_TRUE(valtor::test::WaitFor(20000, [&] { return StreamingByte() == 0; }));
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    const fs::path archive = FileWith(".mp4");
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(archive.filename().string().rfind("Stream_", 0), 0u) << archive;
    for (const fs::path& file : {streams / "live.flv", archive}) {
        const std::string probe =
            valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + file.string() + "'");
        EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << file << probe;
        EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << file << probe;
        EXPECT_EQ(DecodeErrors(file), "") << file;
    }
}

// The stream's chat over a full-screen game: the host starts the service's
// chat client beside itself (the tests' stand-in for Twitch's, which sends
// chat data to the event window once told to and notes the desktop frame
// that was newest once the host had it); the chat panel is blended into the
// frames before the capture, so the stream's archive shows the chat lines
// (white, where the desktop below the frame numbers is never lighter than
// mid grey) from the first data on, and no frame before it does: the client
// is told to send once the archive holds a second of frames without the
// chat (the panel's header may show in them). The client is started once,
// with "get_chat".
TEST_F(QvxdvrRecording, TheStreamsChatPanelIsInTheArchive) {
    auto setExclusive = ExclusiveModeSetter();
    ASSERT_TRUE(setExclusive);
    const fs::path streams = valtor::test::EmptyFolderInRoot("streams");
    ChooseStreamingService(u"twitch", u"Twitch", streams.u16string(), u"live.flv");
    Dword(u"ChatOverlayEnabled", 1);
    Dword(u"ChatShowViewer", 1);
    Dword(u"ChatOverlayAnchor", 2); // bottom left, clear of the frame numbers
    Dword(u"ChatFontSize", 2);
    const fs::path started = valtor::test::EmptyFolderInRoot("chatclient") / "started.log";

    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    ASSERT_TRUE(WaitForThePreload());
    setExclusive(0, 1, 0);
    ASSERT_EQ(RunTool("toggle_stream"), 0);
    ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return StreamingByte() == 1; }));
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return fs::exists(started); })) << "the chat client did not start";
    // A second of frames without the chat, then its data; the stream goes
    // on until the archive holds the 90 desktop frames after the first with
    // the chat that the checks read (a look a second, each a whole decode).
    EXPECT_TRUE(WaitForFramesWritten(30, kBeforeAnyFrame)) << "the archive's frames before the chat";
    std::ofstream(started.parent_path() / "send").flush();
    long long atData = -1;
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] {
        std::ifstream data(started.parent_path() / "data.log");
        std::string line;
        return std::getline(data, line) && std::sscanf(line.c_str(), "first data at frame %lld", &atData) == 1;
    })) << "no chat data";
    EXPECT_TRUE(WaitForFramesWritten(
        1, kBeforeAnyFrame, nullptr, [] {},
        [&](const fs::path& file) {
            if (NewestDesktopFrame() < atData + 100) return false;
            Sleep(1000);
            const std::string gray = GrayFramesSoFar(file);
            const std::string runs = ChatRuns(gray);
            const std::vector<int64_t> numbers = FrameNumbersOf(gray);
            const size_t first = runs.find('#');
            return first != std::string::npos && numbers.back() - numbers[first] >= 90;
        }))
        << "the archive's frames with the chat";
    ASSERT_EQ(RunTool("toggle_stream"), 0);
    EXPECT_TRUE(valtor::test::WaitFor(20000, [] { return StreamingByte() == 0; }));
    setExclusive(0, 0, 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
    std::ifstream log(started);
    const std::string starts((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(starts, "started get_chat\n");
    // The tests after this one run without the chat.
    Dword(u"ChatOverlayEnabled", 0);
    Dword(u"ChatShowViewer", 0);

    const fs::path archive = FileWith(".mp4");
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(DecodeErrors(archive), "");
    // No second of the archive without a frame, however few a loaded
    // machine's processor-run chain made (56 in one run at a load of 50, so
    // a floor of 60 asked it for a rate): the runs below read the rest.
    ExpectFramesAllAlong(archive, ProbeRecording(archive));
    const std::string gray = GrayFrames(archive);
    // Time is read from the desktop's frame numbers (30 a second),
    // the clock the client noted the data's arrival in: a loaded machine
    // drops frames and may start the archive late.
    const std::vector<int64_t> numbers = FrameNumbers(archive);
    const std::string runs = ChatRuns(gray);
    const size_t first = runs.find('#');
    ASSERT_NE(first, std::string::npos) << runs;
    ASSERT_EQ(numbers.size(), runs.size());
    // A frame taken just before the data may be drawn after it, so the
    // chat may show from a third of a second before its arrival.
    constexpr int64_t kInFlight = 10;
    EXPECT_LT(numbers.front(), atData - kInFlight) << "frames from before the data: " << NumbersText(numbers);
    EXPECT_GE(numbers[first], atData - kInFlight) << "no chat before its data: " << runs << "\n"
                                                  << NumbersText(numbers);
    EXPECT_GE(numbers.back() - numbers[first], 90) << runs;
    EXPECT_EQ(runs.find('.', first), std::string::npos) << "shown from the first data on: " << runs;
    ExpectFramesInOrder(archive, numbers);
}

// A stream to the FTL service through the command tool: the host proves
// the stream key to the ingest (a local one of the test's) and sends the
// pictures and Opus sound there; the archive is a Matroska file beside the
// recordings, and the shared block shows the stream while it runs.
TEST_F(QvxdvrRecording, TheCommandToolStreamsToAnFtlIngestWithAnArchive) {
    ftltest::FtlTestServer ingest(1234, "sealed-secret");
    const std::string server = ingest.Host(), key = ingest.StreamKey();
    ChooseStreamingService(u"mixer", u"Mixer", std::u16string(server.begin(), server.end()),
                           std::u16string(key.begin(), key.end()));

    HostProcess host;
    ASSERT_TRUE(StartStreamingHost(host));
    EXPECT_EQ(recordertest::ReadSharedBlock(&Core::SharedBlockLayout::streamingService, -1), 5);
    EXPECT_EQ(ingest.Connects(), 1);
    // Five seconds of pictures at the ingest.
    EXPECT_TRUE(valtor::test::WaitFor(30000, [&] {
        size_t frames = 0;
        for (const auto& nal : ingest.Nals()) frames += nal.endOfFrame;
        return frames >= 150;
    }));
    ASSERT_EQ(RunTool("toggle_stream"), 0);
    EXPECT_TRUE(valtor::test::WaitFor(20000, [&] { return StreamingByte() == 0; }));
    EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return ingest.Disconnects() == 1; }));
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    const auto attributes = ingest.Attributes();
    EXPECT_EQ(attributes.at("VendorName"), "Qvx Valtor Kinrec");
    EXPECT_EQ(attributes.at("FrameRate"), "30/1");
    EXPECT_GT(ingest.Audio().size(), 150u); // 20 ms Opus packets
    const fs::path received = folder / "received.h264";
    ASSERT_TRUE(ingest.WriteVideo(received));
    const std::string counted = valtor::test::CommandOutput("ffprobe -v quiet -of flat -count_frames -show_streams '" +
                                                            received.string() + "'");
    EXPECT_NE(counted.find("streams.stream.0.width=1280"), std::string::npos) << counted;
    // The ingest may have joined after the first key frame: the pictures
    // decode from the next one on, two seconds later at the latest.
    EXPECT_GE(valtor::test::FlatField(counted, "streams.stream.0.nb_read_frames"), 75.0) << counted;

    const fs::path archive = FileWith(".mkv");
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(archive.filename().string().rfind("Stream_", 0), 0u) << archive;
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + archive.string() + "'");
    EXPECT_NE(probe.find("codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=\"opus\""), std::string::npos) << probe;
    EXPECT_EQ(DecodeErrors(archive), "");
    ExpectFramesInOrder(archive);
}

// Protected content on the desktop while a recording runs: once the host
// learns of it (here from a settings change) the pictures are black and the
// desktop sound is muted until the desktop is free again; the recording goes
// on throughout.
TEST_F(QvxdvrRecording, ProtectedContentIsLeftOutOfARunningRecording) {
    auto setState = reinterpret_cast<void (*)(int)>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_SetWtvmState")));
    ASSERT_TRUE(setState);
    setState(1);
    HostProcess host;
    HWND window = StartRecordingHost(host);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return CaptureSeconds() >= 3; }));
    // Every process of the machine root sees the state: an application the
    // desktop texture cannot show.
    setState(7);
    PostMessageW(window, Core::DVR_CONFIGCHANGED, 0, 0);
    const int32_t protectedAt = CaptureSeconds();
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return CaptureSeconds() >= protectedAt + 4; }));
    setState(1);
    PostMessageW(window, Core::DVR_CONFIGCHANGED, 0, 0);
    const int32_t freeAt = CaptureSeconds();
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return CaptureSeconds() >= freeAt + 3; }));
    EXPECT_EQ(RecordingByte(), 1);
    EXPECT_EQ(RunTool("capture_to_file_stop"), 0);
    EXPECT_GE(WaitRecordingByte(0, nullptr), 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(DecodeErrors(file), "");
    // Pictures, then a black stretch of at least two seconds, then pictures,
    // each stretch measured in the file's own times: how many frames a
    // second of them the processor-run chain manages is the load's (a
    // loaded machine gave 23 in the three seconds before the protection).
    const std::string gray = GrayFrames(file);
    const std::vector<double> times = FrameTimes(file);
    constexpr size_t kSize = 1280 * 720;
    std::string runs; // 'p' a picture, 'b' a black frame
    for (size_t at = 0; at + kSize <= gray.size(); at += kSize) {
        const auto* frame = reinterpret_cast<const uint8_t*>(gray.data()) + at;
        runs += *std::max_element(frame, frame + kSize) <= 32 ? 'b' : 'p';
    }
    ASSERT_EQ(runs.size(), times.size());
    const size_t firstBlack = runs.find('b'), lastBlack = runs.rfind('b');
    ASSERT_NE(firstBlack, std::string::npos) << "no black frame";
    ASSERT_GT(firstBlack, 0u) << runs;
    EXPECT_EQ(runs.find('p', firstBlack), lastBlack + 1) << "one black stretch: " << runs;
    ASSERT_LT(lastBlack + 1, runs.size()) << "pictures after the black stretch: " << runs;
    // Three seconds of the host's count held before the protection, less
    // the first key frame's wait; four of them protected, then three free
    // (each switch late by the host's taking of its message).
    EXPECT_GE(times[firstBlack] - times.front(), LeastSpanOf(3.0)) << runs;
    EXPECT_GE(times[lastBlack + 1] - times[firstBlack], 2.0) << runs;
    EXPECT_GE(times.back() - times[lastBlack + 1], 1.0) << runs;
    // The sound is silent over the same stretch, and only there.
    const std::string silences =
        valtor::test::CommandOutput("ffmpeg -nostdin -i '" + file.string() +
                                    "' -af silencedetect=n=-50dB:d=1 -f null - 2>&1 | grep -c silence_end");
    EXPECT_EQ(silences, "1\n") << silences;
}

// A game taking the desktop in exclusive full screen while a recording
// runs: on the display change the shared block shows it, and its leaving;
// the recording goes on through both switches of the desktop-texture
// rendering and plays.
TEST_F(QvxdvrRecording, ADisplayChangeFollowsExclusiveFullScreenDuringARecording) {
    auto setExclusive = ExclusiveModeSetter();
    ASSERT_TRUE(setExclusive);
    auto fullScreenByte = [] {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::exclusiveFullScreen, uint8_t{0xFF});
    };
    SettingsWindow settings;
    HostProcess host;
    ASSERT_NE(StartRecordingHost(host), nullptr);
    ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return CaptureSeconds() >= 2; }));
    EXPECT_EQ(fullScreenByte(), 0);
    // The desktop frame that was newest when the host had followed each
    // switch, then at the stop.
    std::vector<long long> followed;
    for (const int fullScreen : {1, 0}) {
        SCOPED_TRACE(fullScreen);
        setExclusive(0, fullScreen, 0);
        EXPECT_GE(ValtorInjectDisplayChange(32, 1280, 720), 1u);
        const ULONGLONG start = GetTickCount64();
        while (fullScreenByte() != fullScreen && GetTickCount64() - start < 20000ULL * valtor::test::WaitScale())
            settings.Pump(50);
        EXPECT_EQ(fullScreenByte(), fullScreen);
        followed.push_back(NewestDesktopFrame());
        const int32_t at = CaptureSeconds();
        ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return CaptureSeconds() >= at + 2; }));
        EXPECT_EQ(RecordingByte(), 1);
    }
    followed.push_back(NewestDesktopFrame());
    StopRecordingAndExit(host, settings);
    // The pictures are in order through both switches: while the game has
    // the desktop the toast that is still up is drawn into the desktop
    // texture after the capture took the frame, so it never covers the
    // recorded frame numbers.
    const fs::path file = ExpectAFinishedRecording(5.0);
    if (file.empty()) return;
    const std::vector<int64_t> numbers = FrameNumbers(file);
    ExpectFramesInOrder(file, numbers);
    // And the chain goes on after each switch: each stretch (a second at
    // least, two whole seconds of the record timer) has pictures the
    // desktop made half a second or more after the host followed the
    // switch, counted in the desktop's own frames, so a chain that stopped
    // at a switch is caught while a loaded machine's pause is not.
    constexpr long long kSettle = 15;
    std::string read;
    for (const int64_t number : numbers) read += std::to_string(number) + " ";
    ASSERT_EQ(followed.size(), 3u);
    EXPECT_LT(numbers.front(), followed[0]) << "the stretch before the game: " << read;
    for (size_t n = 0; n + 1 < followed.size(); ++n) {
        ASSERT_GT(followed[n + 1] - followed[n], 2 * kSettle) << n;
        const bool goesOn = std::any_of(numbers.begin(), numbers.end(), [&](int64_t number) {
            return number > followed[n] + kSettle && number <= followed[n + 1];
        });
        EXPECT_TRUE(goesOn) << "after switch " << n << " at frame " << followed[n] << ": " << read;
    }
    ExpectVideoToTheEndOfTheSound(FrameTimes(file), ProbeRecording(file));
}

// The performance-logging word: refused without a full-screen game; with
// one the settings application is asked to toggle the logging of the game
// on desktop 0 of the GPU, and once asked, the exit tells it to stop.
TEST_F(QvxdvrRecording, PerformanceLoggingIsAskedForAFullScreenGameAndStoppedAtTheExit) {
    auto setExclusive = ExclusiveModeSetter();
    ASSERT_TRUE(setExclusive);
    SettingsWindow settings;
    SettingsWindow::performance.clear();
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    settings.Pump(3000); // the preload
    EXPECT_EQ(RunTool("toggle_vy_perf_rec"), 0);
    settings.Pump(1500);
    EXPECT_TRUE(SettingsWindow::performance.empty()) << "no game: nothing asked";
    setExclusive(0, 1, 0);
    EXPECT_EQ(RunTool("toggle_vy_perf_rec"), 0);
    const ULONGLONG start = GetTickCount64();
    while (SettingsWindow::performance.empty() && GetTickCount64() - start < 10000ULL * valtor::test::WaitScale())
        settings.Pump(50);
    ASSERT_EQ(SettingsWindow::performance.size(), 1u);
    EXPECT_EQ(SettingsWindow::performance[0].first, 0u);
    EXPECT_EQ(SettingsWindow::performance[0].second >> 16, 0) << "desktop 0";
    EXPECT_EQ(RunTool("exit"), 0);
    while (host.Wait(0) == HostProcess::kRunning && GetTickCount64() - start < 30000ULL * valtor::test::WaitScale())
        settings.Pump(50);
    settings.Pump(200);
    ASSERT_EQ(SettingsWindow::performance.size(), 2u);
    EXPECT_EQ(SettingsWindow::performance[1], (std::pair<WPARAM, LPARAM>{1, -1}));
}

// The performance panel word: over the plain desktop the settings
// application is not asked; over a full-screen game it is asked to show its
// panel for desktop 0 of the GPU, the picture it puts in the shared block's
// second slot shows over the game and, with RecordPerfUI, in the recording;
// the word again hides it. pictureInPicture: the display's plane may take
// the panel (the recording then gets it from the capture chain's overlay);
// without it the draw pipeline composes it before the capture stage, or,
// without record, after it, where the recording never sees it.
// Per frame at the panel's place: 'p' white, '.' the desktop, '?' between
// (the fade).
std::string QvxdvrRecording::PanelRuns(const std::string& gray) {
    constexpr size_t kSize = 1280 * 720;
    std::string runs;
    for (size_t n = 0; n < gray.size() / kSize; ++n) {
        const auto luma = [&](int x, int y) { return uint8_t(gray[n * kSize + size_t(y) * 1280 + size_t(x)]); };
        runs += luma(110, 660) > 200 && luma(205, 615) > 200 ? 'p' : (luma(110, 660) < 128 ? '.' : '?');
    }
    return runs;
}

void QvxdvrRecording::RecordThePerformancePanel(bool pictureInPicture, bool record) {
    auto setExclusive = ExclusiveModeSetter();
    ASSERT_TRUE(setExclusive);
    Dword(u"RecordPerfUI", record ? 1 : 0);
    Dword(u"PerformanceMonitorWindowPosition", 2); // bottom left, clear of the frame numbers
    Dword(u"PerformanceMonitorOpacity", 255);
    Dword(u"DvrPipSupportDisabled", pictureInPicture ? 0 : 1);
    SettingsWindow settings;
    SettingsWindow::panels.clear();
    HostProcess host;
    HWND window = StartRecordingHost(host);
    ASSERT_NE(window, nullptr);
    const ULONGLONG recording = GetTickCount64();
    ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return CaptureSeconds() >= 1; }));
    EXPECT_EQ(RunTool("toggle_in_content_vy_perf"), 0);
    settings.Pump(1500);
    EXPECT_TRUE(SettingsWindow::panels.empty()) << "no game: nothing asked";

    // The settings application's panel: 200 x 100 white pixels.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, Core::kSharedMemoryName);
    ASSERT_NE(mapping, nullptr);
    auto* block = static_cast<Core::SharedBlockLayout*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(block, nullptr);
    Core::SharedSlotHeader header{-1, -1, 0, 200, 100, 800, 0, 1.0f};
    std::memcpy(&block->performanceUi.header, &header, sizeof header);
    std::memset(block->performanceUi.pixels, 0xFF, 800 * 100);
    UnmapViewOfFile(block);
    CloseHandle(mapping);

    // The frames the checks read before the panel are in the file first.
    ASSERT_TRUE(WaitForFramesWritten(25, kBeforeAnyFrame, &settings)) << TimesWritten(Recording()).size();
    setExclusive(0, 1, 0);
    EXPECT_EQ(RunTool("toggle_in_content_vy_perf"), 0);
    ULONGLONG start = GetTickCount64();
    while (SettingsWindow::panels.empty() && GetTickCount64() - start < 10000ULL * valtor::test::WaitScale())
        settings.Pump(50);
    ASSERT_EQ(SettingsWindow::panels.size(), 1u);
    EXPECT_EQ(SettingsWindow::panels[0].first, UINT(Core::WMQK_SHOW));
    EXPECT_EQ(SettingsWindow::panels[0].second >> 16, 0) << "desktop 0";
    // New pictures of the panel, as the settings application announces
    // them, until frames taken while it is up are in the file (with it,
    // when recorded: the first ones may wait for a kernel's compilation).
    EXPECT_TRUE(WaitForFramesWritten(
        10, LastTimeWritten(), &settings, [&] { PostMessageW(window, Core::QK_MSG_VY_PERF_UI_FRAME, 0, 0); },
        [&](const fs::path& file) {
            if (!record) return true;
            const std::string runs = PanelRuns(GrayFramesSoFar(file));
            return std::count(runs.begin(), runs.end(), 'p') >= 5;
        }))
        << TimesWritten(Recording()).size();
    EXPECT_EQ(RunTool("toggle_in_content_vy_perf"), 0);
    start = GetTickCount64();
    while (SettingsWindow::panels.size() < 2 && GetTickCount64() - start < 10000ULL * valtor::test::WaitScale())
        settings.Pump(50);
    ASSERT_EQ(SettingsWindow::panels.size(), 2u);
    EXPECT_EQ(SettingsWindow::panels[1].first, UINT(Core::WMQK_HIDE));
    EXPECT_TRUE(WaitForFramesWritten(12, LastTimeWritten(), &settings)) << TimesWritten(Recording()).size();
    setExclusive(0, 0, 0);
    // Some six seconds, more on a loaded machine that makes the frames
    // waited for slowly and whose first key frame may also come later: the
    // file spans what the test held.
    const double held = static_cast<double>(GetTickCount64() - recording) / 1000.0;
    StopRecordingAndExit(host, settings);

    // The panel's place: 10 pixels from the left and the bottom. The desktop
    // there is a dark grey ramp; the panel is white, in the frames between
    // the show and the hide only, the last ones without it.
    const fs::path file = ExpectAFinishedRecording(LeastSpanOf(held));
    if (file.empty()) return;
    // No second without a frame, so some frames fall in the two seconds the
    // panel was up: a screen-only panel composed into the file is caught
    // however few frames a loaded machine made.
    ExpectFramesAllAlong(file, ProbeRecording(file));
    const std::string gray = GrayFrames(file);
    constexpr size_t kSize = 1280 * 720;
    // What the checks below read, each waited for as frames in the file:
    // twenty-one frames before the panel, five with it, ten after. How many more the chain makes in the five and a half
    // seconds is the machine's and its load's (87, where 90 were asked, with
    // eight busy threads beside the test on its four cores); the benchmarks
    // measure the rate.
    ASSERT_GE(gray.size() / kSize, 36u);
    const std::string runs = PanelRuns(gray);
    if (!record) {
        EXPECT_EQ(runs.find_first_not_of('.'), std::string::npos) << runs;
        return;
    }
    const size_t first = runs.find('p');
    ASSERT_NE(first, std::string::npos) << runs;
    EXPECT_GT(first, 20u) << runs;
    const size_t last = runs.rfind('p');
    // The implementation compiles a kernel for each new work size, so the
    // first frames with the panel wait for it on a loaded machine: a short
    // stretch still counts. The panel fades in over 100 ms and goes at once.
    EXPECT_GE(last - first + 1, 5u) << runs;
    EXPECT_EQ(runs.find_first_not_of('p', first), last + 1) << "one stretch: " << runs;
    const size_t fadeIn = first - std::min<size_t>(first, 4);
    EXPECT_EQ(runs.substr(0, fadeIn).find_first_not_of('.'), std::string::npos) << runs;
    EXPECT_EQ(runs.find_first_not_of('.', last + 1), std::string::npos) << runs;
    EXPECT_GE(runs.size() - last - 1, 10u) << runs;
}

TEST_F(QvxdvrRecording, ThePerformancePanelOfAFullScreenGameIsComposedIntoTheRecording) {
    RecordThePerformancePanel(false, true);
}

TEST_F(QvxdvrRecording, AScreenOnlyPerformancePanelStaysOutOfTheRecording) { RecordThePerformancePanel(false, false); }

TEST_F(QvxdvrRecording, ThePerformancePanelOnThePictureInPicturePlaneIsInTheRecording) {
    RecordThePerformancePanel(true, true);
}

// A region capture through the command tool follows the stored window: its
// 4:3 area fills the 16:9 frame's height between black bars, and once the
// window is gone the frames are black.
TEST_F(QvxdvrRecording, ARegionCaptureRecordsTheStoredWindowUntilItGoes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RegionTestWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"RegionTestWindow", u"region", WS_POPUP | WS_VISIBLE, 400, 200, 480, 360, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Dword(u"RegionCaptureHandle", static_cast<DWORD>(reinterpret_cast<uintptr_t>(window)));
    Dword(u"RegionCaptureResumeSupport", 0);
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    ASSERT_NE(HostProcess::EventWindow(10000), nullptr);
    Sleep(3000); // the preload
    ASSERT_EQ(RunTool("region_capture_to_file"), 0);
    ASSERT_GE(WaitRecordingByte(1, nullptr), 0);
    // The frame a second in is in the file while the window is still there;
    // then frames taken after it went, sixty in all.
    ASSERT_TRUE(WaitForFramesWritten(31, kBeforeAnyFrame)) << TimesWritten(Recording()).size();
    DestroyWindow(window);
    ASSERT_TRUE(WaitForFramesWritten(
        10, LastTimeWritten(), nullptr, [] {}, [](const fs::path& file) { return TimesWritten(file).size() >= 60; }))
        << TimesWritten(Recording()).size();
    ASSERT_EQ(RunTool("capture_to_file_stop"), 0);
    ASSERT_GE(WaitRecordingByte(0, nullptr), 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    ProbeRecording(file);
    const std::string gray = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file.string() +
                                                         "' -f rawvideo -pix_fmt gray -vsync passthrough -");
    constexpr size_t kWidth = 1280, kHeight = 720, kSize = kWidth * kHeight;
    const size_t frames = gray.size() / kSize;
    ASSERT_GE(frames, 60u);
    // The brightest luma of columns [from, to) of a frame's lower half (the
    // desktop's ramp; the top quarter is the frame number's band).
    auto brightest = [&](size_t frame, size_t from, size_t to) {
        int most = 0;
        for (size_t y = kHeight / 2; y < kHeight; ++y) {
            for (size_t x = from; x < to; ++x) {
                most = std::max(most, int(uint8_t(gray[frame * kSize + y * kWidth + x])));
            }
        }
        return most;
    };
    // A second in, the window's area is 960 wide in the middle: the bars of
    // 160 on either side are black (luma 16, a little more at the edge the
    // encoder blurs), the picture between them is the desktop's ramp.
    const size_t shown = 30;
    EXPECT_LE(brightest(shown, 0, 150), 24);
    EXPECT_LE(brightest(shown, 1130, 1280), 24);
    EXPECT_GE(brightest(shown, 170, 1110), 64);
    // The last frame: the window has gone, the whole frame is black.
    EXPECT_LE(brightest(frames - 1, 0, 1280), 24);
}

// Killed seven seconds into a recording: the fragments written so far play.
// The seconds count from the capture's start as the host reports it, not
// from the command: under load the first picture may come a second late.
TEST_F(QvxdvrRecording, AKilledHostLeavesAPlayableFile) {
    HostProcess host;
    ASSERT_NE(StartRecordingHost(host), nullptr);
    ASSERT_TRUE(valtor::test::WaitFor(30000, [] { return CaptureSeconds() >= 7; })) << CaptureSeconds();
    host.Kill();
    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -count_frames -show_streams '" + file.string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    // A full decode succeeds; the fragments completed before the kill (one a
    // key frame, every second) are all there, their frames in order.
    EXPECT_EQ(DecodeErrors(file), "");
    EXPECT_GE(valtor::test::FlatField(probe, "streams.stream.0.duration"), 5.0) << probe;
    ExpectFramesInOrder(file);
}

// The host's main thread hangs in the middle of a recording: the heartbeat
// gives up, the watchdog finishes the file and restarts the host through the
// command tool, and the file plays.
TEST_F(QvxdvrRecording, AHungHostIsRestartedAndItsRecordingPlays) {
    HostProcess host;
    HWND window = StartRecordingHost(host);
    ASSERT_NE(window, nullptr);
    Sleep(4000);
    ASSERT_TRUE(ValtorInjectStall(window, 120000));
    // A heartbeat every ten seconds, each given ten seconds to be answered:
    // the first that times out restarts the host, which ends with 0.
    EXPECT_EQ(host.Wait(60000), 0);
    // The command tool starts the host anew.
    HWND again = nullptr;
    for (int waited = 0; waited < 30000 && !again; waited += 100) {
        again = FindWindowW(u"DVREventWindowClass", nullptr);
        if (!again) Sleep(100);
    }
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(RunTool("exit"), 0);

    const fs::path file = Recording();
    ASSERT_FALSE(file.empty());
    const std::string probe = ProbeRecording(file);
    EXPECT_EQ(DecodeErrors(file), "");
    // The pictures kept coming while the main thread hung, until the
    // watchdog finished the file: at least the ten seconds of the heartbeat's
    // wait.
    EXPECT_GE(valtor::test::FlatField(probe, "streams.stream.0.duration"), 10.0) << probe;
}

// The machine going to sleep or the user's session being locked in the
// middle of a recording: the recording ends with a finished file that plays,
// and instant replay beside it ends too (a lock also ends it; a suspend
// leaves it to the next settings change). The unlock brings instant replay
// back.
TEST_F(QvxdvrRecording, ASuspendOrASessionLockEndsTheRecordingWithAFinishedFile) {
    const struct {
        const char* name;
        bool lock;
    } cases[] = {{"suspend", false}, {"session lock", true}};
    constexpr double kSuspendedSpan = 1.5;
    Dword(u"InstantReplayEnabled", 1);
    Dword(u"InstantReplayDuration", 3);
    auto replayByte = [] {
        return recordertest::ReadSharedBlock(&Core::SharedBlockLayout::instantReplayActive, uint8_t{0xFF});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        HostProcess host;
        ASSERT_NE(StartRecordingHost(host), nullptr);
        ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return CaptureSeconds() >= 4; }));
        // The span the finished file is held to, waited for as frames: a
        // starved chain had made none in four seconds (a file of sound only).
        ASSERT_TRUE(WaitForSpanWritten(kSuspendedSpan)) << TimesWritten(Recording()).size();
        EXPECT_EQ(replayByte(), 1);
        if (c.lock) {
            EXPECT_GE(ValtorInjectSessionChange(WTS_SESSION_LOCK, 1), 1u);
        } else {
            EXPECT_GE(ValtorInjectPowerBroadcast(PBT_APMSUSPEND, 0), 1u);
        }
        EXPECT_GE(WaitRecordingByte(0, nullptr), 0);
        EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return replayByte() == 0; }));
        if (c.lock) {
            EXPECT_GE(ValtorInjectSessionChange(WTS_SESSION_UNLOCK, 1), 1u);
            EXPECT_TRUE(valtor::test::WaitFor(20000, [&] { return replayByte() == 1; })) << "instant replay is back";
        }
        EXPECT_EQ(RunTool("exit"), 0);
        EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

        const fs::path file = ExpectAFinishedRecording(kSuspendedSpan);
        if (!file.empty()) ExpectFramesInOrder(file);
    }
}

// Recording switched off in the settings in the middle of a recording: the
// recording ends with a finished file and the host stays for the settings
// application's in-game interface; switched on again, it records again.
TEST_F(QvxdvrRecording, SwitchingRecordingOffEndsTheRecordingAndKeepsTheHost) {
    HostProcess host;
    ASSERT_NE(StartRecordingHost(host), nullptr);
    ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return CaptureSeconds() >= 3; }));
    Dword(u"DvrEnabled", 0);
    EXPECT_GE(WaitRecordingByte(0, nullptr), 0);
    ExpectAFinishedRecording(1.0);
    EXPECT_TRUE(host.Running());

    Dword(u"DvrEnabled", 1);
    bool again = false;
    for (int tries = 0; tries < 10 && !again; ++tries) {
        EXPECT_EQ(RunTool("capture_to_file_start"), 0);
        again = WaitRecordingByte(1, nullptr, 3000) >= 0;
    }
    EXPECT_TRUE(again) << "recording on again";
    EXPECT_EQ(RunTool("capture_to_file_stop"), 0);
    EXPECT_GE(WaitRecordingByte(0, nullptr), 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);
}

// The capture folder's drive runs short of the room MinFreeMB keeps: the
// disk check ends the recording and the file is finished. The drive runs
// short once the host counts four seconds of recording, and the file spans
// what was held by then less the first key frame's wait (the host's count
// starts before the test sees the recording byte, the stop comes after): a
// fixed sleep and a fixed length left a loaded machine's late first frame
// a tenth of a second to spare.
TEST_F(QvxdvrRecording, ALowDiskEndsTheRecordingWithAFinishedFile) {
    Dword(u"CheckDiskSpaceInterval", 500);
    HostProcess host;
    ASSERT_NE(StartRecordingHost(host), nullptr);
    const ULONGLONG recording = GetTickCount64();
    ASSERT_TRUE(valtor::test::WaitFor(20000, [] { return CaptureSeconds() >= 4; }));
    EXPECT_EQ(RecordingByte(), 1); // the machine's free space keeps it going
    const double held = static_cast<double>(GetTickCount64() - recording) / 1000.0;
    Dword(u"MinFreeMB", 0x7FFFFFFF);
    EXPECT_GE(WaitRecordingByte(0, nullptr, 15000), 0);
    EXPECT_EQ(RunTool("exit"), 0);
    EXPECT_NE(host.Wait(15000), HostProcess::kRunning);

    ExpectAFinishedRecording(LeastSpanOf(std::max(4.0, held)));
}

} // namespace
