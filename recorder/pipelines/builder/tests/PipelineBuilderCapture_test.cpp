// A capture of the generated desktop through the builder into an MP4, read
// back by ffprobe: every frame the sources made before the stop is in the
// file, with the desktop sound beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "win32/cursorshape.h"
#include "win32/inject.h"
#include "../../../devices/tests/OpenCLTestDevice.h"
#include "builder/PipelineBuilder.h"
#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "gfx/TestPicture.h"
#include "core/EventManager.h"
#include "devices/CameraCapture.h"
#include "draw/DrawPipeline.h"
#include "overlays/CameraOverlay.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include <nlohmann/json.hpp>
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"
#include "FtlTestServer.h"
#include "GlDisplaySuite.h"

namespace {

class PipelineBuilderCapture : public gfx::test::GlDisplaySuite<640, 480> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        // The desktop texture has the machine's desktop size: the recorded
        // desktop is the one the capture is configured for, so the whole
        // generated picture is in every frame.
        nlohmann::json machine = valtor::machine::ReadMachineJson();
        machine["displays"][0]["current"] = {{"width", 640}, {"height", 360}, {"refreshHz", 60}};
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        opencltest::RegisterPlatform();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        const DWORD on = 1;
        ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"AudioOutputCaptureEnabled", &on));
        auto setState = reinterpret_cast<void (*)(int)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_SetWtvmState")));
        ASSERT_TRUE(setState);
        setState(1);
        desktop.gpu = 0x100;
        desktop.adapterIndex = 0;
        desktop.width = 640;
        desktop.height = 360;
        desktop.name = u"\\\\.\\DISPLAY1";
        config.codec = 1;
        config.rateControl = 2;
        config.width = 640;
        config.height = 360;
        config.frameRate = 30;
        config.bitRate = 2000000;
        config.preset = 1;
        config.audioSampleRate = 48000;
        config.audioBitRate = 160000;
        folder = valtor::test::EmptyFolderInRoot("videos");
    }
    void TearDown() override {
        Core::ServiceLocator::Teardown();
        CoUninitialize();
    }
    // The time stamp (the sources' 100 ns clock) of the last item of `kind`
    // the file's muxer took.
    static int64_t Muxed(int32_t kind) { return Core::ServiceLocator::GetPipelineStatistics()->GetLastSample(kind); }
    // Waits until `kind` has reached `until` in the file; bounded, so a
    // stalled chain fails the test instead of hanging it.
    static bool MuxedUpTo(int32_t kind, int64_t until) {
        for (int i = 0; i < 3000 && Muxed(kind) < until; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Muxed(kind) >= until;
    }
    // Lets a started recording run until the file holds `seconds` of
    // pictures from its first one, however slowly a loaded machine starts
    // the chain; returns the time stamp of that first picture.
    static int64_t RecordFor(double seconds) {
        const int64_t before = Muxed(PipelineStatistics::kMuxerVideoTime);
        for (int i = 0; i < 3000 && Muxed(PipelineStatistics::kMuxerVideoTime) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int64_t first = Muxed(PipelineStatistics::kMuxerVideoTime);
        EXPECT_NE(first, before) << "no picture reached the file";
        EXPECT_TRUE(MuxedUpTo(PipelineStatistics::kMuxerVideoTime, first + static_cast<int64_t>(seconds * 1e7)));
        return first;
    }
    // The file target of a recording into the test's folder.
    Core::OutputTarget FileTarget(const char* name) const {
        Core::OutputTarget target;
        target.kind = Core::OutputTarget::File;
        target.serviceId = 8;
        target.filePath = (folder / name).u16string();
        return target;
    }
    Core::DesktopInfo desktop;
    EncoderConfig config;
    std::filesystem::path folder;
};

TEST_F(PipelineBuilderCapture, RecordsTheDesktopAndItsSoundIntoAnMp4) {
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    const Core::OutputTarget target = FileTarget("capture.mp4");
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    EXPECT_TRUE(builder.IsCapturing());
    ASSERT_EQ(builder.SetOutput(target, true), 0);
    RecordFor(2.5);
    Core::OutputTarget last;
    EXPECT_EQ(builder.StopCapturingPipeline(&last), 0);
    EXPECT_EQ(last.filePath, target.filePath);
    EXPECT_FALSE(builder.IsCapturing());
    builder.StopDesktopPipeline();

    const std::string file = (folder / "capture.mp4").string();
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -count_frames -show_streams '" + file + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.0.width=640"), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << probe;
    // Three seconds: never more than one frame a period; how many the
    // processor-run conversion makes depends on the machine's load.
    const double frames = valtor::test::FlatField(probe, "streams.stream.0.nb_read_frames");
    const double video = valtor::test::FlatField(probe, "streams.stream.0.duration");
    const double audio = valtor::test::FlatField(probe, "streams.stream.1.duration");
    EXPECT_GT(video, 2.0) << probe;
    EXPECT_LE(frames, video * 30 + 1) << probe;
    EXPECT_GE(frames, video) << probe;
    EXPECT_NEAR(audio, video, 0.1 + video / frames) << probe;

    // Every frame decodes and shows the same or a later desktop picture than
    // the one before (a desktop slower than the capture repeats its last
    // picture): nothing out of order.
    const std::string gray = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file +
                                                         "' -f rawvideo -pix_fmt gray -vsync passthrough -");
    const size_t size = 640 * 360;
    ASSERT_EQ(gray.size() % size, 0u);
    ASSERT_EQ(gray.size() / size, static_cast<size_t>(frames));
    int64_t previous = -1, first = -1;
    for (size_t n = 0; n < gray.size() / size; ++n) {
        const int64_t number = gfx::ReadTestPictureNumber(reinterpret_cast<const uint8_t*>(gray.data()) + n * size, 640,
                                                          640, 360, gfx::PictureRect{0, 0, 640, 360});
        EXPECT_GE(number, 0) << n;
        if (previous >= 0) {
            EXPECT_GE(number, previous) << n;
        }
        if (first < 0) first = number;
        previous = number;
    }
    EXPECT_GT(previous, first); // the desktop moved on during the recording
}

// The game cursor overlay sits in the recording's chain: a 16 x 16 white
// cursor at the pointer shows in the encoded pictures, the desktop around it
// as it was.
TEST_F(PipelineBuilderCapture, TheGameCursorIsDrawnIntoTheRecording) {
    static const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFF);
    static const std::vector<uint16_t> mask(16 * 2, 0);
    ValtorCursorFrame frame{};
    frame.colour = {16, 16, 32, white.data()};
    frame.mask = {16, 16, 1, mask.data()};
    ASSERT_TRUE(ValtorInjectCursor(&frame, 1, 0));
    ValtorInjectCursorShown(TRUE);
    ASSERT_TRUE(ValtorInjectMouse(600, 300, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    const Core::OutputTarget target = FileTarget("cursor.mp4");
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    ASSERT_EQ(builder.SetOutput(target, true), 0);
    // Pictures in the file, not a time: on a loaded machine the chain can
    // take longer than any fixed sleep to make its first one.
    RecordFor(1.0);
    EXPECT_EQ(builder.StopCapturingPipeline(), 0);
    builder.StopDesktopPipeline();

    const std::string file = (folder / "cursor.mp4").string();
    const std::string gray = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file +
                                                         "' -f rawvideo -pix_fmt gray -vsync passthrough -");
    const size_t size = 640 * 360;
    ASSERT_GE(gray.size() / size, 1u);
    const auto* last = reinterpret_cast<const uint8_t*>(gray.data()) + (gray.size() / size - 1) * size;
    EXPECT_GT(int(last[308 * 640 + 608]), 220) << "the cursor's middle";
    EXPECT_LT(int(last[340 * 640 + 560]), 220) << "the desktop beside it";
}

// An endpoint change in the middle of a recording restarts the audio capture
// only: the file goes on with its sound beside the pictures.
TEST_F(PipelineBuilderCapture, AnEndpointChangeKeepsTheSoundGoing) {
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    const Core::OutputTarget target = FileTarget("restarted.mp4");
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    ASSERT_EQ(builder.SetOutput(target, true), 0);
    RecordFor(1.2);
    const Core::EventArgs changed{Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, 0, 0};
    builder.OnEvent(&changed);
    // A setting that the audio capture does not follow changes nothing.
    const Core::EventArgs configuration{Core::DVR_CONFIGCHANGED, 0, 0};
    builder.OnEvent(&configuration);
    // The sound after the change reaches the file, a second and more of it.
    const int64_t changedAt = Muxed(PipelineStatistics::kMuxerVideoTime);
    EXPECT_TRUE(MuxedUpTo(PipelineStatistics::kMuxerAudioTime, changedAt + 12000000)) << "the sound stopped";
    EXPECT_TRUE(MuxedUpTo(PipelineStatistics::kMuxerVideoTime, changedAt + 12000000));
    EXPECT_EQ(builder.StopCapturingPipeline(), 0);
    builder.StopDesktopPipeline();

    const std::string file = (folder / "restarted.mp4").string();
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -count_frames -show_streams '" + file + "'");
    const double frames = valtor::test::FlatField(probe, "streams.stream.0.nb_read_frames");
    const double video = valtor::test::FlatField(probe, "streams.stream.0.duration");
    const double audio = valtor::test::FlatField(probe, "streams.stream.1.duration");
    EXPECT_GT(video, 2.0) << probe;
    EXPECT_NEAR(audio, video, 0.1 + video / frames) << probe;
    EXPECT_EQ(valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file + "' -f null - 2>&1"), "");
}

// A microphone track whose file cannot be opened does not cost the
// recording: the video and the desktop's sound go to the MP4 as always, and
// a second capture with a good path writes both files.
TEST_F(PipelineBuilderCapture, AnUnwritableMicrophoneTrackLeavesTheRecording) {
    const DWORD on = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"AudioInputCaptureEnabled", &on));
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    for (const char* name : {"missing/first.m4a", "second.m4a"}) {
        Core::OutputTarget target = FileTarget(name[0] == 'm' ? "first.mp4" : "second.mp4");
        target.secondFilePath = (folder / name).u16string();
        ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
        ASSERT_EQ(builder.SetOutput(target, true), 0);
        RecordFor(1.5);
        EXPECT_EQ(builder.StopCapturingPipeline(), 0);
    }
    builder.StopDesktopPipeline();

    for (const char* name : {"first.mp4", "second.mp4"}) {
        const std::string file = (folder / name).string();
        const std::string probe = valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + file + "'");
        EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << name << probe;
        EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << name << probe;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    const std::string track = (folder / "second.m4a").string();
    const std::string probe = valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + track + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"aac\""), std::string::npos) << probe;
    EXPECT_GT(valtor::test::FlatField(probe, "streams.stream.0.duration"), 1.0) << probe;
}

// A capture started as a stream sends it to the stream's address (here a
// local one the stream can be read back from) and writes the archive beside
// it; the FTL ingest is refused.
TEST_F(PipelineBuilderCapture, AStreamGoesToItsAddressWithItsArchive) {
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    Core::OutputTarget target = FileTarget("archive.mp4");
    target.kind = Core::OutputTarget::Stream;
    target.streamAddress = (folder / "live.flv").u16string();
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    Core::OutputTarget ftl = target;
    ftl.serviceId = 5;
    EXPECT_EQ(builder.SetOutput(ftl, true), 9);
    ASSERT_EQ(builder.SetOutput(target, true), 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Core::OutputTarget last;
    EXPECT_EQ(builder.StopCapturingPipeline(&last), 0);
    EXPECT_EQ(last.streamAddress, target.streamAddress);
    builder.StopDesktopPipeline();

    for (const char* name : {"live.flv", "archive.mp4"}) {
        const std::string file = (folder / name).string();
        const std::string probe = valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + file + "'");
        EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << name << probe;
        EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << name << probe;
        EXPECT_EQ(valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file + "' -f null - 2>&1"), "") << name;
    }
}

// A stream for the FTL service goes to the ingest named by its address
// ("<host> <key>"), with Opus sound at 48 kHz, its archive beside it (from
// the first key frame after its start: the stream has one every two
// seconds). What the ingest received decodes; the ingest may have joined
// between key frames, the parameter sets come in band. A refused key fails
// the output.
TEST_F(PipelineBuilderCapture, AnFtlStreamGoesToTheIngestWithItsArchive) {
    ftltest::FtlTestServer server(99, "secret");
    config.ftlStream = 1;
    config.audioCodecId = 86077;
    config.audioSampleRate = 48000;
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    Core::OutputTarget target = FileTarget("archive.mkv");
    target.kind = Core::OutputTarget::Stream;
    target.serviceId = 5;
    const std::string address = server.Host() + " 99-wrong";
    target.streamAddress = std::u16string(address.begin(), address.end());
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    EXPECT_EQ(builder.SetOutput(target, true), 1);
    EXPECT_EQ(server.RefusedKeys(), 1);
    EXPECT_EQ(builder.StopCapturingPipeline(), 0);

    const std::string good = server.Host() + " " + server.StreamKey();
    target.streamAddress = std::u16string(good.begin(), good.end());
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    ASSERT_EQ(builder.SetOutput(target, true), 0);
    EXPECT_EQ(server.Connects(), 1);
    EXPECT_TRUE(valtor::test::WaitFor(30000, [&] {
        size_t frames = 0;
        for (const auto& nal : server.Nals()) frames += nal.endOfFrame;
        return frames >= 150;
    }));
    Core::OutputTarget last;
    EXPECT_EQ(builder.StopCapturingPipeline(&last), 0);
    EXPECT_EQ(last.serviceId, 5);
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Disconnects() == 1; }));
    builder.StopDesktopPipeline();

    EXPECT_GT(server.Audio().size(), 50u); // 20 ms Opus packets
    const std::filesystem::path received = folder / "received.h264";
    ASSERT_TRUE(server.WriteVideo(received));
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + received.string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.0.width=640"), std::string::npos) << probe;
    const std::string counted = valtor::test::CommandOutput("ffprobe -v quiet -of flat -count_frames -show_streams '" +
                                                            received.string() + "'");
    EXPECT_GE(valtor::test::FlatField(counted, "streams.stream.0.nb_read_frames"), 75.0) << counted;
    const std::string archive = (folder / "archive.mkv").string();
    const std::string archived =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + archive + "'");
    EXPECT_NE(archived.find("codec_name=\"h264\""), std::string::npos) << archived;
    EXPECT_NE(archived.find("codec_name=\"opus\""), std::string::npos) << archived;
    EXPECT_EQ(valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + archive + "' -f null - 2>&1"), "");
}

// A window of the overlay program carrying the camera's property, on the
// test's thread: the peer messages it was sent, the queue drained first.
class CameraPeerWindow {
public:
    CameraPeerWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = u"CameraPeerTestWindow";
        RegisterClassW(&wc);
        window_ =
            CreateWindowExW(0, u"CameraPeerTestWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetPropW(window_, Pipelines::CameraOverlay::kPeerName, reinterpret_cast<HANDLE>(1));
        received.clear();
    }
    ~CameraPeerWindow() { DestroyWindow(window_); }
    std::vector<std::pair<UINT, WPARAM>> Messages() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return received;
    }
    size_t Count(UINT message, WPARAM wParam = WPARAM(-1)) {
        size_t n = 0;
        for (const auto& [m, w] : Messages()) n += m == message && (wParam == WPARAM(-1) || w == wParam);
        return n;
    }
    static inline std::vector<std::pair<UINT, WPARAM>> received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == 0x800A || message == 0x800D) received.emplace_back(message, wParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND window_;
};

// A recording with the listed camera on (160 x 120, few pictures: the test
// runs beside others), the event window running so the camera can announce
// its pictures. `during` runs while it records; the camera is closed at the
// stop. Answers the file.
template <typename During>
std::string RecordWithCamera(const std::filesystem::path& folder, const Core::DesktopInfo& desktop,
                             const EncoderConfig& config, const Core::OutputTarget& target, During during) {
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["cameras"] = {{{"name", "Desk Cam"}, {"formats", {"RGB32"}}, {"width", 160}, {"height", 120}, {"fps", 10}}};
    EXPECT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    const DWORD on = 1;
    EXPECT_TRUE(Utilities::WriteRegistryDwordRecorder(u"CameraEnabled", &on));
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    std::thread loop([events] { events->Run(nullptr); });
    for (int i = 0; i < 500 && !events->GetWindowHandle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(events->GetWindowHandle(), nullptr);
    {
        Pipelines::PipelineBuilder builder;
        builder.PreloadDesktops({desktop});
        EXPECT_EQ(builder.StartDesktopPipeline(desktop), 0);
        EXPECT_EQ(builder.StartCapturingPipeline(config, target), 0);
        EXPECT_EQ(builder.SetOutput(target, true), 0);
        EXPECT_FALSE(builder.IsCameraMissing());
        EXPECT_TRUE(builder.GetDrawPipeline()->GetFlags().cameraActive);
        std::shared_ptr<CameraCapture> camera = builder.GetCamera();
        EXPECT_EQ(camera->GetWidth(), 160);
        EXPECT_EQ(camera->GetHeight(), 120);
        during(builder);
        EXPECT_EQ(builder.StopCapturingPipeline(), 0);
        EXPECT_EQ(camera->AcquireFrontFrame(), nullptr) << "closed";
        camera->ReleaseOldestFrame();
        builder.StopDesktopPipeline();
    }
    PostMessageW(events->GetWindowHandle(), Core::DVR_CMD_EXIT, 0, 0);
    loop.join();
    return (folder / std::filesystem::path(target.filePath).filename()).string();
}

// A frame of a 640 x 360 recording has the camera's pink field in the camera
// box (by default 240 x 180 at 40, 40) and nowhere else: the last frame, or
// with `anyFrame` the one that shows the most of it.
void ExpectTheCameraInItsBox(const std::string& file, bool anyFrame = false) {
    const std::string probe = valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams '" + file + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    const std::string rgb = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file +
                                                        "' -f rawvideo -pix_fmt rgb24 -vsync passthrough -");
    const size_t size = 640 * 360 * 3, frames = rgb.size() / size;
    ASSERT_GE(frames, 1u);
    const auto pink = [&](size_t frame, int x, int y) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(rgb.data()) + frame * size + (y * 640 + x) * 3;
        return p[0] > 180 && p[1] < 110 && p[2] > 120;
    };
    const auto inside = [&](size_t frame) {
        int n = 0;
        for (int x = 50; x < 270; ++x) n += pink(frame, x, 130);
        return n;
    };
    size_t shown = frames - 1;
    if (anyFrame)
        for (size_t frame = 0; frame < frames; ++frame)
            if (inside(frame) > inside(shown)) shown = frame;
    int outside = 0;
    for (int x = 300; x < 620; ++x) outside += pink(shown, x, 130);
    EXPECT_GT(inside(shown), 120) << "the camera's field fills its box but for the bar";
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(pink(shown, 130, 20)) << "above the box";
}

// A listed camera is opened for a recording on the desktop's Direct3D 9Ex
// device and its pictures show in the recording in the camera box: the pink
// field of the camera with its moving bar, the desktop beside it as it was.
// Not shown on screen, it is drawn into the encoded picture only.
TEST_F(PipelineBuilderCapture, AListedCameraIsRecordedInItsCornerAndClosedAtTheStop) {
    const DWORD off = 0;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"CameraShownOnScreen", &off));
    uint64_t onScreen = 0;
    const std::string file = RecordWithCamera(folder, desktop, config, FileTarget("camera.mp4"), [&](auto& builder) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        onScreen = builder.GetDrawPipeline()->GetCameraOverlay()->PictureCount();
    });
    EXPECT_EQ(onScreen, 0u) << "the desktop's camera overlay takes no pictures";
    ExpectTheCameraInItsBox(file);
}

// Shown on screen (the default), the camera is drawn on the desktop frame,
// where the recording takes it up. While desktop-texture rendering is off its
// pictures go to the overlay program's camera window instead, which is
// shown for that time and hidden again after.
TEST_F(PipelineBuilderCapture, ACameraShownOnScreenIsDrawnOnTheDesktopOrInItsPeerWindow) {
    // Written, not left to the default: a test before in the same process
    // may have switched it off.
    const DWORD on = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"CameraShownOnScreen", &on));
    CameraPeerWindow peer;
    uint64_t drawn = 0;
    const std::string file = RecordWithCamera(folder, desktop, config, FileTarget("camera.mp4"), [&](auto& builder) {
        Pipelines::DrawPipeline* draw = builder.GetDrawPipeline();
        std::shared_ptr<Pipelines::CameraOverlay> overlay = draw->GetCameraOverlay();
        ASSERT_TRUE(draw->GetFlags().cameraOnScreen);
        draw->SetKzrdRendering(false);
        EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return peer.Count(0x800D) >= 2; }))
            << "no camera picture reached the peer";
        EXPECT_GE(peer.Count(0x800A, 5), 1u);
        draw->SetKzrdRendering(true);
        EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return peer.Count(0x800A, 0) >= 1; }));
        const uint64_t before = overlay->PictureCount();
        EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return overlay->PictureCount() >= before + 3; }));
        RecordFor(1.5);
        drawn = overlay->PictureCount();
    });
    EXPECT_GT(drawn, 0u);
    ExpectTheCameraInItsBox(file, true);
}

// With the camera on, a recording looks for it: none is listed here, so it
// counts as missing and the draw pipeline shows no camera; a device arriving
// looks again (a record too short for its type is ignored), and the stop
// forgets the camera.
TEST_F(PipelineBuilderCapture, AMissingCameraIsNotShown) {
    // No camera, whatever a test before in the same process listed.
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    machine["cameras"] = nlohmann::json::array();
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    const DWORD on = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"CameraEnabled", &on));
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    EXPECT_TRUE(builder.GetDrawPipeline()->GetFlags().cameraActive); // nothing has asked yet
    const Core::OutputTarget target = FileTarget("camera.mp4");
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    ASSERT_EQ(builder.SetOutput(target, true), 0);
    EXPECT_TRUE(builder.IsCameraMissing());
    EXPECT_FALSE(builder.GetDrawPipeline()->GetFlags().cameraActive);
    struct {
        DEV_BROADCAST_DEVICEINTERFACE_W record;
        char16_t rest[16];
    } arrival{};
    arrival.record.dbcc_size = sizeof arrival;
    arrival.record.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    arrival.record.dbcc_classguid = KSCATEGORY_CAPTURE;
    const std::u16string path = u"\\\\?\\cam0";
    auto* name = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(&arrival) +
                                             offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
    std::copy(path.begin(), path.end(), name);
    for (DWORD size : {DWORD(sizeof(DEV_BROADCAST_HDR)), DWORD(sizeof arrival)}) {
        arrival.record.dbcc_size = size;
        const Core::EventArgs change{0x219, DBT_DEVICEARRIVAL, reinterpret_cast<intptr_t>(&arrival)};
        builder.OnEvent(&change);
        EXPECT_TRUE(builder.IsCameraMissing());
    }
    EXPECT_EQ(builder.StopCapturingPipeline(), 0);
    EXPECT_FALSE(builder.IsCameraMissing());
    EXPECT_FALSE(builder.GetDrawPipeline()->GetFlags().cameraActive);
    builder.StopDesktopPipeline();
}

// A file that cannot be opened fails the output's start; the capture stops cleanly.
TEST_F(PipelineBuilderCapture, AnUnwritableFileFailsTheOutput) {
    Pipelines::PipelineBuilder builder;
    builder.PreloadDesktops({desktop});
    ASSERT_EQ(builder.StartDesktopPipeline(desktop), 0);
    Core::OutputTarget target;
    target.kind = Core::OutputTarget::File;
    target.filePath = (folder / "missing" / "capture.mp4").u16string();
    ASSERT_EQ(builder.StartCapturingPipeline(config, target), 0);
    EXPECT_NE(builder.SetOutput(target, true), 0);
    EXPECT_EQ(builder.StopCapturingPipeline(), 0);
    builder.StopDesktopPipeline();
    // An encoder that cannot be made fails the start.
    EncoderConfig bad = config;
    bad.codec = 3;
    EXPECT_NE(builder.StartCapturingPipeline(bad, target), 0);
    EXPECT_FALSE(builder.IsCapturing());
}

} // namespace
