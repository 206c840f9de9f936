// The recording indicator: which picture tells what the host does, the
// badge's size and corner at each scale, when the microphone shows, and
// that the badge reaches the frames only while something is captured.
#include "overlays/IndicatorOverlay.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "OpenCLTestDevice.h"
#include "GdiplusScope.h"
#include "capture/KZRDSurface.h"
#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"

namespace {

using Pipelines::IndicatorBadge;
using Pipelines::IndicatorOverlay;

// Checks the recording badge in two layers. IndicatorBadge is drawn straight from an Inputs
// struct, so icon choice, size, corner and pixels are tested without a device. IndicatorOverlay
// fills those inputs itself from shared memory and statistics, redraws after a timer event,
// uploads the picture only during capture and takes its hidden and peer state from each frame's
// flags. The two versions below are neighbours on either side of the style change, so most picture
// tests run once with each.
constexpr int32_t kOlder = 201749, kNewer = 201750;

// The badge and overlay tests share this fixture; the pure icon tests use plain TEST because they
// draw nothing. Teardown drops the service locator's objects, so statistics and subscriptions from
// one test don't reach the next.
class Indicator : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gdiplus_.status, Gdiplus::Ok); }
    void TearDown() override { Core::ServiceLocator::Teardown(); }
    // A recording with a fixed time text. Microphone, camera and corner keep their defaults, so a
    // test that wants them sets them on the returned copy.
    static IndicatorBadge::Inputs Recording(int32_t width, int32_t height, int32_t version) {
        IndicatorBadge::Inputs in;
        in.desktopWidth = width;
        in.desktopHeight = height;
        in.packageVersion = version;
        in.haveState = true;
        in.recording = true;
        in.recordTime = u"12:34";
        return in;
    }
    // As a fixture member it outlives the badges in a test body, which matters because GDI+
    // bitmaps must be gone before GDI+ shuts down.
    overlaytest::GdiplusScope gdiplus_;
};

// Without shared state the result is 0 even if recording is set. Recording wins over streaming:
// service 1 alone gives 109, but with recording it gives 107 in the older style. The newer style
// returns 0 for recording, replay and the custom server, and keeps the other service icons.
TEST(IndicatorPictures, TheStateAndTheServiceChooseThePicture) {
    const struct {
        const char* name;
        bool haveState, recording, streaming, replay;
        int32_t service;
        int32_t older, newer;
    } cases[] = {
        {"no shared state", false, true, false, false, 0, 0, 0},
        {"recording", true, true, false, false, 0, 107, 0},
        {"recording while streaming", true, true, true, false, 1, 107, 0},
        {"YouTube", true, false, true, false, 0, 110, 110},
        {"Twitch", true, false, true, false, 1, 109, 109},
        {"StageTen", true, false, true, false, 2, 144, 144},
        {"Facebook", true, false, true, false, 3, 154, 154},
        {"custom server", true, false, true, false, 4, 108, 0},
        {"Mixer", true, false, true, false, 5, 146, 146},
        {"Sina Weibo", true, false, true, false, 6, 147, 147},
        {"Quanmin TV", true, false, true, false, 7, 158, 158},
        {"instant replay", true, false, false, true, 0, 115, 0},
        {"idle", true, false, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        IndicatorBadge::Inputs in;
        in.haveState = c.haveState;
        in.recording = c.recording;
        in.streaming = c.streaming;
        in.instantReplay = c.replay;
        in.service = c.service;
        in.packageVersion = kOlder;
        EXPECT_EQ(IndicatorBadge::StateIcon(in), c.older) << c.name;
        in.packageVersion = kNewer;
        EXPECT_EQ(IndicatorBadge::StateIcon(in), c.newer) << c.name;
    }
    // Camera states 0 to 3 map to 118 to 121; both 4 and the out-of-range -1 give 122.
    const int32_t cameras[][2] = {{0, 118}, {1, 119}, {2, 120}, {3, 121}, {4, 122}, {-1, 122}};
    for (const auto& c : cameras) EXPECT_EQ(IndicatorBadge::CameraIcon(c[0]), c[1]) << c[0];
}

// The microphone must be both present and enabled. Muting counts only with push-to-talk on, which
// is why the first row is muted and still shown.
TEST(IndicatorPictures, PushToTalkHidesTheMicrophoneWhileMuted) {
    const struct {
        bool present, enabled, pushToTalk, muted, shown;
    } cases[] = {
        {true, true, false, true, true},    {true, true, true, true, false},    {true, true, true, false, true},
        {false, true, false, false, false}, {true, false, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndicatorOverlay::MicrophoneShown(c.present, c.enabled, c.pushToTalk, c.muted), c.shown)
            << c.present << c.enabled << c.pushToTalk << c.muted;
}

TEST_F(Indicator, TheBadgeGrowsWithWhatItShowsAndSitsInItsCorner) {
    // 3840 x 2160: scale 2, icons 40, pad 8, 56 high.
    IndicatorBadge plain;
    ASSERT_TRUE(plain.Draw(Recording(3840, 2160, kOlder)));
    EXPECT_EQ(plain.Height(), 56);
    EXPECT_EQ(plain.IconSize(), 40);
    EXPECT_EQ(plain.DrawnStateIcon(), 107);
    EXPECT_EQ(plain.TimerText(), u"12:34");
    // Takes off the fixed parts at scale 2, 80 pixels together, and leaves the width of the time.
    // That width depends on the font, so only a lower bound is checked.
    const int32_t timerPart = plain.Width() - (40 + 16 + 8 + 16);
    EXPECT_GT(timerPart, 40) << "the measured time";

    IndicatorBadge::Inputs both = Recording(3840, 2160, kOlder);
    both.microphone = true;
    both.camera = true;
    IndicatorBadge full;
    ASSERT_TRUE(full.Draw(both));
    EXPECT_TRUE(full.DrewMicrophone());
    EXPECT_TRUE(full.DrewCamera());
    EXPECT_EQ(full.Width(), plain.Width() + 2 * (8 + 40)) << "each icon adds a pad and its width";

    // The newer style without a service icon keeps a 4-pixel slot (scaled)
    // for the accent bar.
    IndicatorBadge newer;
    ASSERT_TRUE(newer.Draw(Recording(1920, 1080, kNewer)));
    EXPECT_EQ(newer.DrawnStateIcon(), 0);
    EXPECT_EQ(newer.Height(), 28);
    // The fixed parts are 24 pixels here and 40 in the older style. The time has the same width in
    // both, so the older badge is wider by exactly 16, the difference between a 20-pixel icon and
    // the 4-pixel slot.
    const int32_t newerTimer = newer.Width() - (4 + 8 + 4 + 8);
    IndicatorBadge older;
    ASSERT_TRUE(older.Draw(Recording(1920, 1080, kOlder)));
    EXPECT_EQ(older.Width() - newerTimer, 20 + 8 + 4 + 8) << "the older style's icon slot";

    // Nothing to show: idle, no time, no icons.
    IndicatorBadge::Inputs idle = Recording(1920, 1080, kNewer);
    idle.recording = false;
    IndicatorBadge empty;
    ASSERT_TRUE(empty.Draw(idle));
    EXPECT_EQ(empty.TimerText(), u"");
    EXPECT_EQ(empty.Width(), 4 + 8);

    const struct {
        int32_t position, x, y;
    } corners[] = {
        {0, 0, 0}, {1, 1920 - older.Width(), 0}, {2, 0, 1080 - 28}, {3, 1920 - older.Width(), 1080 - 28}, {7, 0, 0}};
    // Right corners subtract the badge's measured width and bottom corners its height of 28,
    // giving y 1052. An unknown position such as 7 falls back to the top left.
    for (const auto& c : corners) {
        IndicatorBadge::Inputs in = Recording(1920, 1080, kOlder);
        in.position = c.position;
        IndicatorBadge badge;
        ASSERT_TRUE(badge.Draw(in));
        EXPECT_EQ(badge.X(), c.x) << c.position;
        EXPECT_EQ(badge.Y(), c.y) << c.position;
    }

    // The older card: opaque black behind the red recording icon and the
    // white time.
    Gdiplus::Bitmap* bitmap = older.GetBitmap();
    Gdiplus::Color at;
    ASSERT_EQ(bitmap->GetPixel(1, 1, &at), Gdiplus::Ok);
    EXPECT_EQ(at.GetValue(), 0xFF000000u);
    // Counts nearly white pixels to the right of the icon. Smoothed glyph edges can fall below
    // 200, so the test asks for a minimum and not an exact number.
    int white = 0;
    for (INT y = 0; y < older.Height(); ++y)
        for (INT x = 32; x < older.Width(); ++x)
            if (bitmap->GetPixel(x, y, &at) == Gdiplus::Ok && at.GetR() > 200 && at.GetG() > 200 && at.GetB() > 200)
                ++white;
    EXPECT_GT(white, 20) << "the time";
    // GetPixel fails outside a bitmap, so this also shows that the bitmap is wider than the badge;
    // users must go by Width() and not by the bitmap's size.
    ASSERT_EQ(bitmap->GetPixel(older.Width() + 2, 2, &at), Gdiplus::Ok);
    EXPECT_EQ(at.GetA(), 0) << "the canvas beyond the badge stays clear";
}

TEST_F(Indicator, TheBadgeReachesTheFramesOnlyWhileSomethingIsCaptured) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    std::shared_ptr<Core::DVRSharedMemory> shared = Core::ServiceLocator::GetConfigurations()->GetSharedMemory();
    ASSERT_TRUE(shared && shared->Block());
    // One second below the hour, to catch the switch from 59:59 to 1:00:00 when 3600 is set later.
    Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kRecordSeconds, 3599);

    IndicatorOverlay overlay;
    OverlayParameters parameters;
    parameters.deviceOpenCL = device;
    parameters.desktop.width = 640;
    parameters.desktop.height = 360;
    overlay.Configure(parameters);
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    EXPECT_TRUE(events->HasSubscribers(Core::DVR_EVENT_RECORD_TIMER_UPDATE));
    // Drawing finishes some time after OnEvent returns, so this polls the draw counter for about
    // five seconds at least before giving up. The counter is read before the event is sent; read
    // afterwards, it could already include the new draw and the wait would fail.
    auto redraw = [&] {
        const uint64_t before = overlay.DrawCount();
        const Core::EventArgs tick{Core::DVR_EVENT_RECORD_TIMER_UPDATE, 0, 0};
        overlay.OnEvent(&tick);
        for (int i = 0; i < 1000 && overlay.DrawCount() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return overlay.DrawCount() > before;
    };
    std::vector<uint8_t> pixels(640 * 360 * 4, 0);
    // Passes one frame through the overlay. IsHidden and IsPeerMode are checked after it because
    // they follow the flags of the frame last submitted.
    auto frame = [&](bool renderingOff) {
        OverlayStateFlags flags;
        flags.kzrdRenderingOff = renderingOff;
        auto* surface = new KZRDSurface(opencltest::MakeImage(device, CL_BGRA, 640, 360, pixels.data()), 640, 360, 0,
                                        640, 360, 0, 1, flags, false);
        surface->Acquire();
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        overlay.SubmitInput(item);
        nqs::NQSDataPtr out;
        overlay.QueryOutput(&out);
    };

    // No capture: drawn on events, never uploaded, hidden.
    ASSERT_TRUE(redraw());
    EXPECT_FALSE(overlay.GetReadyImage().image);
    EXPECT_EQ(overlay.LastInputs().recordTime, u"59:59");
    frame(false);
    EXPECT_TRUE(overlay.IsHidden());

    // The capture state is read from the shared block at the next redraw, so setting the flag has
    // to come before the timer event.
    shared->Block()->recordingActive = 1;
    Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kRecordSeconds, 3600);
    ASSERT_TRUE(redraw());
    EXPECT_TRUE(overlay.GetReadyImage().image) << "uploaded while recording";
    EXPECT_EQ(overlay.LastInputs().recordTime, u"1:00:00");
    EXPECT_TRUE(overlay.LastInputs().recording);
    frame(false);
    EXPECT_FALSE(overlay.IsHidden());
    EXPECT_FALSE(overlay.IsPeerMode());
    frame(true);
    EXPECT_TRUE(overlay.IsHidden()) << "rendering off: the peer shows it";
    EXPECT_TRUE(overlay.IsPeerMode());

    // Push-to-talk: muted until unmuted, muted again on mute.
    EXPECT_TRUE(overlay.IsPushToTalkMuted());
    const Core::EventArgs unmute{Core::DVR_EVENT_PUSHTOTALK_UNMUTE, 0, 0}, mute{Core::DVR_EVENT_PUSHTOTALK_MUTE, 0, 0};
    overlay.OnEvent(&unmute);
    EXPECT_FALSE(overlay.IsPushToTalkMuted());
    overlay.OnEvent(&mute);
    EXPECT_TRUE(overlay.IsPushToTalkMuted());

    // Stopping also ends the event subscription, so no later timer tick reaches this overlay.
    overlay.StopInput(0);
    EXPECT_FALSE(events->HasSubscribers(Core::DVR_EVENT_RECORD_TIMER_UPDATE));
    // The block belongs to the configuration object and not to this test, so the flag is put back.
    shared->Block()->recordingActive = 0;
    clFinish(device->GetQueue());
    clFinish(device->GetQueue2());
}

} // namespace
