// The draw pipeline over the real layers: the graphics layer's desktop
// texture raises the display library's frame event, the render source makes
// a desktop surface per frame, and the capture source hands each to the
// capture copy, whose NV12 frames carry the desktop's frame numbers.
#include "draw/DrawPipeline.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "../../../devices/tests/OpenCLTestDevice.h"
#include "Nv12Harness.h"
#include "capture/FormatGeneration.h"
#include "capture/KZRDCaptureBuffer.h"
#include "capture/KZRDCaptureCopy.h"
#include "overlays/DVRToolBar.h"
#include "core/ServiceLocator.h"
#include "core/base/RegistryAccess.h"
#include "core/base/DisplayLibrary.h"
#include "devices/DeviceOpenGL.h"
#include "GlDisplaySuite.h"
#include "gfx/TestPicture.h"
#include "machine/MachineRoot.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// One 320 x 180 display at 60 Hz: the desktop texture's size and rate.
constexpr char kMachine[] = R"({"driver":{"version":"26.12.1","registryPath":"x"},
  "gpus":[{"name":"Valtor A","vendorId":7861,"bus":3}],
  "displays":[{"gpu":0,"primary":true,"current":{"width":320,"height":180,"refreshHz":60}}]})";

class DrawPipelineTest : public gfx::test::GlDisplaySuite<640, 480> {
protected:
    // The capture copy compiles its conversion kernels for the frame size on
    // first use. With the kernel cache empty (a new machine) on a loaded
    // machine that takes longer than a test's seconds of frames, so a short
    // capture at the desktop's size runs first, outside every measured run.
    static void SetUpTestSuite() {
        GlDisplaySuite::SetUpTestSuite();
        if (auto* device = opencltest::SharedDevice()) {
            capturetest::SourceOptions warmUp;
            warmUp.duration = 3000000;
            capturetest::RunCapture(device, warmUp, kWidth, kHeight, 60000);
        }
    }
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        openCL_ = opencltest::SharedDevice();
        ASSERT_TRUE(openCL_);
        ASSERT_EQ(openGL_.Init(0, 0, 0), 0);
        openCL_->SetOpenGL(&openGL_);
        parameters_.deviceOpenCL = openCL_;
        parameters_.deviceOpenGL = &openGL_;
        parameters_.desktop.width = kWidth;
        parameters_.desktop.height = kHeight;
        parameters_.desktop.adapterIndex = 0;
        parameters_.desktop.name = u"\\\\.\\DISPLAY1";
    }
    void TearDown() override {
        if (openCL_) openCL_->SetOpenGL(nullptr);
        Core::ServiceLocator::Teardown();
    }

    DeviceOpenCL* openCL_ = nullptr;
    DeviceOpenGL openGL_;
    OverlayParameters parameters_;
};

TEST(DrawPipelineRenderMode, FirstMatchingRowWins) {
    struct Case {
        const char* name;
        void (*set)(OverlayStateFlags&);
        int32_t mode;
    } cases[] = {
        {"construction values: camera active and on screen", [](OverlayStateFlags&) {}, 2},
        {"camera not on screen (region capture)", [](OverlayStateFlags& f) { f.cameraOnScreen = false; }, 1},
        {"camera not active", [](OverlayStateFlags& f) { f.cameraActive = false; }, 1},
        {"chat", [](OverlayStateFlags& f) { f.chatShown = true; }, 3},
        {"recorded performance UI", [](OverlayStateFlags& f) { f.perfUiRecorded = true; }, 4},
        {"screen-only performance UI over recorded",
         [](OverlayStateFlags& f) { f.perfUiRecorded = f.perfUiNotRecorded = true; }, 6},
        {"toast over performance UI", [](OverlayStateFlags& f) { f.toastShown = f.perfUiNotRecorded = true; }, 7},
        {"toolbar and toast", [](OverlayStateFlags& f) { f.toolbarShown = f.toastShown = true; }, 10},
        {"in-game UI", [](OverlayStateFlags& f) { f.inGameUiShown = true; }, 10},
    };
    for (const Case& c : cases) {
        OverlayStateFlags flags;
        c.set(flags);
        EXPECT_EQ(Pipelines::DrawPipeline::ChooseRenderMode(flags), c.mode) << c.name;
    }
}

// Three seconds of desktop frames through the draw chain and the capture
// path: frames keep coming at the desktop's rate, every NV12 frame shows a
// frame the desktop really showed and never goes back; the process draws at
// high priority and returns to normal when the pipeline stops.
TEST_F(DrawPipelineTest, DesktopFramesReachTheCapturePathAsNv12) {
    Pipelines::DrawPipeline draw;
    auto buffer = std::make_shared<Pipelines::KZRDCaptureBuffer>();
    auto copy = std::make_shared<Pipelines::KZRDCaptureCopy>();
    auto sink = std::make_shared<capturetest::FrameSink>(openCL_);
    const uint64_t started = GetTickCount64();
    ASSERT_EQ(draw.StartDrawing(parameters_), MediaResult::Ok);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(HIGH_PRIORITY_CLASS));
    buffer->Init(openCL_, capturetest::TestD3D11Device(), nullptr, kWidth, kHeight, 60);
    copy->Init(openCL_, kWidth, kHeight, 60, buffer.get());
    auto source = draw.GetCaptureSource();
    {
        Pipeline capturing;
        capturing.Connect(source, 1, ConnectionMode::Direct);
        capturing.ConnectSlots(copy, 0, source, 1, 1, ConnectionMode::Direct);
        capturing.Connect(buffer, 10, ConnectionMode::Queued);
        capturing.Connect(sink, 1, ConnectionMode::Direct);
        source->SetCaptureIdle(false);
        ASSERT_EQ(capturing.Start(), MediaResult::Ok);
        Sleep(3000);
        source->SetCaptureIdle(true);
        capturing.Stop();
    }
    const int32_t drawn = draw.GetRenderSource()->GetFrameCount();
    const uint64_t ran = GetTickCount64() - started;
    EXPECT_EQ(draw.Stop(), MediaResult::Ok);
    copy->StopInput(0);
    buffer->StopInput(0);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(NORMAL_PRIORITY_CLASS));

    // 60 frames a second for three seconds, less the start-up; never more
    // than the desktop showed while the pipeline ran (the chain goes on
    // without waiting for the capture, so it draws every one; the set-up of
    // the capture path around the three seconds takes a second or so).
    EXPECT_GE(drawn, 120);
    EXPECT_LE(drawn, int32_t(ran * 60 / 1000) + 1) << ran << " ms";
    const auto frames = sink->Frames();
    ASSERT_GE(frames.size(), 120u);
    int64_t previous = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_EQ(f.width, kWidth);
        const int64_t number =
            gfx::ReadTestPictureNumber(f.nv12.data(), f.width, f.width, f.height, {0, 0, kWidth, kHeight});
        ASSERT_GE(number, 0) << "frame " << i;
        EXPECT_GE(number, previous) << "frame " << i;
        previous = number;
    }
    EXPECT_GE(previous, 100);
}

// With everything captured the capture source comes last in the chain, after
// the frame end: stopping must still end the stream through it.
TEST_F(DrawPipelineTest, WithEverythingCapturedThePipelineStillStops) {
    const DWORD on = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"CaptureAll", &on));
    Pipelines::DrawPipeline draw;
    ASSERT_EQ(draw.StartDrawing(parameters_), MediaResult::Ok);
    for (int waited = 0; waited < 5000 && draw.GetRenderSource()->GetFrameCount() < 10; waited += 20) Sleep(20);
    EXPECT_GE(draw.GetRenderSource()->GetFrameCount(), 10);
    auto stopped = std::async(std::launch::async, [&draw] { return draw.Stop(); });
    if (stopped.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the draw pipeline did not stop";
        std::_Exit(1); // its threads are stuck: end the test here
    }
    EXPECT_EQ(stopped.get(), MediaResult::Ok);
}

// The toolbar opened in a game: the pipeline hands it to its toolbar
// overlay, which takes its picture and shows it on the frames that carry the
// toolbar flag, with the pointer; closed, both are hidden again.
TEST_F(DrawPipelineTest, TheToolbarAndItsPointerShowOnTheFramesWhileOpen) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        Pipelines::DrawPipeline draw;
        ASSERT_EQ(draw.StartDrawing(parameters_), MediaResult::Ok);
        Core::DVRToolBar toolbar(parameters_.desktop, Core::DVRToolBar::kInGame, 0, {{3, 116, 102, -1, 1, 1}}, 0x8310);
        draw.SetToolbar(&toolbar);
        EXPECT_TRUE(draw.GetToolbarOverlay()->GetReadyImage().image) << "the toolbar's picture was taken";
        OverlayStateFlags flags = draw.GetFlags();
        flags.toolbarShown = true;
        draw.ApplyOverlayState(flags);
        auto shown = [&draw](bool expected) {
            for (int waited = 0; waited < 5000; waited += 20) {
                if (draw.GetToolbarOverlay()->IsHidden() != expected &&
                    draw.GetToolbarCursorOverlay()->IsHidden() != expected)
                    return true;
                Sleep(20);
            }
            return false;
        };
        EXPECT_TRUE(shown(true));
        flags.toolbarShown = false;
        draw.ApplyOverlayState(flags);
        draw.SetToolbar(nullptr);
        EXPECT_TRUE(shown(false));
        EXPECT_EQ(draw.Stop(), MediaResult::Ok);
    }
    Gdiplus::GdiplusShutdown(token);
}

// The in-game settings interface: through the desktop texture its flag
// puts the frames' last drawing stage at the interface; over the desktop the
// frames are left alone (the peer window shows it); hiding clears the flag.
TEST_F(DrawPipelineTest, TheSettingsInterfaceRegionSetsItsFlagOnlyThroughTheTexture) {
    Pipelines::DrawPipeline draw;
    const OverlayStateFlags before = draw.GetFlags();
    struct Step {
        bool show, overDesktop, shownAfter;
    } steps[] = {{true, true, false}, {true, false, true}, {true, true, true}, {false, false, false}};
    for (const Step& step : steps) {
        draw.SetDesktopRegion(parameters_.desktop, step.show, step.overDesktop);
        const OverlayStateFlags flags = draw.GetFlags();
        EXPECT_EQ(bool(flags.inGameUiShown), step.shownAfter) << step.show << step.overDesktop;
        EXPECT_EQ(flags.toolbarShown, before.toolbarShown);
        EXPECT_EQ(flags.kzrdRenderingOff, before.kzrdRenderingOff);
    }
}

// The performance panel's variants: each switch sets its own byte; a
// change of RecordPerfUI moves a shown composed panel to the other variant
// (screen only 6 <-> recorded 4) and only records the setting otherwise.
TEST_F(DrawPipelineTest, RecordPerfUiMovesAShownPanelBetweenItsVariants) {
    struct Step {
        const char* name;
        void (*act)(Pipelines::DrawPipeline&, const Core::DesktopInfo&);
        bool recorded, notRecorded, onPip, record;
        int32_t mode;
    } steps[] = {
        {"hidden: the setting alone",
         [](Pipelines::DrawPipeline& d, const Core::DesktopInfo&) { d.ApplyRecordPerfUi(true); }, false, false, false,
         true, 2},
        {"shown screen only",
         [](Pipelines::DrawPipeline& d, const Core::DesktopInfo& k) { d.SetPerfUiUnrecorded(k, true); }, false, true,
         false, true, 6},
        {"the same setting again moves nothing",
         [](Pipelines::DrawPipeline& d, const Core::DesktopInfo&) { d.ApplyRecordPerfUi(true); }, false, true, false,
         true, 6},
        {"recording switched off while shown: screen only stays",
         [](Pipelines::DrawPipeline& d, const Core::DesktopInfo&) { d.ApplyRecordPerfUi(false); }, false, true, false,
         false, 6},
        {"recording switched on while shown: recorded",
         [](Pipelines::DrawPipeline& d, const Core::DesktopInfo&) { d.ApplyRecordPerfUi(true); }, true, false, false,
         true, 4},
        {"hidden again", [](Pipelines::DrawPipeline& d, const Core::DesktopInfo& k) { d.SetPerfUiRecorded(k, false); },
         false, false, false, true, 2},
        {"on the plane", [](Pipelines::DrawPipeline& d, const Core::DesktopInfo& k) { d.SetPerfUiPip(k, true); }, false,
         false, true, true, 2},
        {"the setting leaves the plane's panel alone",
         [](Pipelines::DrawPipeline& d, const Core::DesktopInfo&) { d.ApplyRecordPerfUi(false); }, false, false, true,
         false, 2},
    };
    Pipelines::DrawPipeline draw;
    for (const Step& step : steps) {
        step.act(draw, parameters_.desktop);
        const OverlayStateFlags flags = draw.GetFlags();
        EXPECT_EQ(flags.perfUiRecorded, step.recorded) << step.name;
        EXPECT_EQ(flags.perfUiNotRecorded, step.notRecorded) << step.name;
        EXPECT_EQ(flags.perfUiOnPip, step.onPip) << step.name;
        EXPECT_EQ(flags.recordPerfUi, step.record) << step.name;
        EXPECT_EQ(Pipelines::DrawPipeline::ChooseRenderMode(flags), step.mode) << step.name;
    }
}

// With desktop-texture rendering off the driver shows no post-processed
// frame, so each frame is reported consumed to the display library instead.
TEST_F(DrawPipelineTest, FramesAreReportedConsumedWhileDesktopTextureRenderingIsOff) {
    using CountFn = long long (*)();
    auto consumed = reinterpret_cast<CountFn>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_FramesConsumed")));
    ASSERT_TRUE(consumed);
    openGL_.SetAdapterIndex(0);
    Pipelines::DrawPipeline draw;
    ASSERT_EQ(draw.StartDrawing(parameters_), MediaResult::Ok);
    Sleep(500);
    EXPECT_EQ(consumed(), 0) << "rendering on: the frames end on the draw queue";
    const uint64_t before = draw.GetRenderSource()->GetFrameCount();
    draw.SetKzrdRendering(false);
    EXPECT_TRUE(draw.GetFlags().kzrdRenderingOff);
    for (int waited = 0; waited < 5000 && consumed() < 30; waited += 20) Sleep(20);
    EXPECT_GE(consumed(), 30);
    draw.Stop();
    // Once per frame: the overlay whose stage is the frame's render mode
    // ends it, and nothing after it ends it again.
    EXPECT_LE(uint64_t(consumed()), draw.GetRenderSource()->GetFrameCount() - before + 1);
}

// The render source's frame loop: nothing comes before the texture is
// initialised, a format event raises the format generation, and once
// stopped the source ends its stream.
TEST_F(DrawPipelineTest, RenderSourceFollowsFormatEventsAndEndsWhenStopped) {
    Pipelines::KZRDRenderSource render;
    render.Init(parameters_);
    nqs::NQSDataPtr item;
    ASSERT_EQ(render.QueryOutput(&item), MediaResult::Ok);
    ASSERT_TRUE(item);
    EXPECT_EQ(Pipelines::FormatGeneration::Current(), 0u);
    using RaiseFn = int (*)(int);
    auto raise = reinterpret_cast<RaiseFn>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"vkqoxlxx.dll"), "OXLSim_RaiseEvent")));
    ASSERT_TRUE(raise);
    EXPECT_EQ(raise(Pipelines::KZRDRenderSource::kFormatEventId), 1);
    item.Reset();
    ASSERT_EQ(render.QueryOutput(&item), MediaResult::Ok);
    EXPECT_EQ(Pipelines::FormatGeneration::Current(), 1u);
    item.Reset();
    render.Terminate();
    EXPECT_FALSE(openGL_.HasDesktopTexture());
    EXPECT_EQ(render.QueryOutput(&item), MediaResult::EndOfStream);
    EXPECT_FALSE(item);
}

// Without frame events the source answers "try again" after its 200 ms wait
// instead of blocking the chain.
TEST_F(DrawPipelineTest, RenderSourceWithoutFramesAnswersAbortAfterItsWait) {
    Pipelines::KZRDRenderSource render;
    render.Init(parameters_);
    nqs::NQSDataPtr item;
    ASSERT_EQ(render.QueryOutput(&item), MediaResult::Ok);
    item.Reset();
    openGL_.DisableKzrd(); // the frame clock stops
    Sleep(50);
    nqs::NQSDataPtr drain;
    (void)render.QueryOutput(&drain); // a frame raised before the clock stopped
    drain.Reset();
    const DWORD before = GetTickCount();
    EXPECT_EQ(render.QueryOutput(&item), MediaResult::Abort);
    const DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, Pipelines::KZRDRenderSource::kFrameWaitMs - 20);
    EXPECT_LT(waited, 2000u);
    render.Terminate();
}

} // namespace
