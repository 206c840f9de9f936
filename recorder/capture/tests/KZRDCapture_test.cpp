// Desktop frames of the generated test picture become paced NV12 frames:
// each frame's number is read back from its luma plane.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "FrameChecks.h"
#include "Nv12Harness.h"
#include "XvfbServer.h"
#include "capture/FormatGeneration.h"
#include "capture/KZRDCaptureCopy.h"
#include "gfx/TestPicture.h"
#include "testsupport/WaitFor.h"

namespace {

using capturetest::ExpectTimestampsOnTheGrid;
using capturetest::ReceivedFrame;
using capturetest::SourceOptions;

constexpr int64_t kPeriod60 = 10000000 / 60;

int64_t NumberOf(const ReceivedFrame& frame, const gfx::PictureRect& where) {
    return gfx::ReadTestPictureNumber(frame.nv12.data(), frame.width, frame.width, frame.height, where);
}

// Luma at (x, y) and the chroma pair of its 2 x 2 block.
uint8_t LumaAt(const ReceivedFrame& f, int x, int y) { return f.nv12[size_t(y) * size_t(f.width) + size_t(x)]; }
std::pair<uint8_t, uint8_t> ChromaAt(const ReceivedFrame& f, int x, int y) {
    const size_t at = size_t(f.width) * size_t(f.height) + size_t(y / 2) * size_t(f.width) + size_t(x / 2) * 2;
    return {f.nv12[at], f.nv12[at + 1]};
}

// Holds back what is enqueued on a queue after it until it opens (at the
// latest when it goes).
class QueueGate {
public:
    QueueGate(DeviceOpenCL* device, cl_command_queue queue) : event_(clCreateUserEvent(device->GetContext(), nullptr)) {
        enqueued_ = event_ && clEnqueueBarrierWithWaitList(queue, 1, &event_, nullptr) == CL_SUCCESS;
    }
    ~QueueGate() {
        Open();
        if (event_) clReleaseEvent(event_);
    }
    bool Closed() const { return enqueued_; }
    void Open() {
        if (event_ && enqueued_) clSetUserEventStatus(event_, CL_COMPLETE);
        enqueued_ = false;
    }

private:
    cl_event event_;
    bool enqueued_ = false;
};

// The references a surface holds now, by a look that leaves them as they are.
int32_t ReferencesOf(KZRDSurface* surface) {
    surface->Acquire();
    return surface->Release();
}

// The copy and the buffer of a 320 x 180 capture at 60 frames a second,
// driven by the test's own calls.
struct HandDrivenCapture {
    static constexpr int kWidth = 320, kHeight = 180;
    explicit HandDrivenCapture(DeviceOpenCL* device) : device(device) {
        Pipelines::FormatGeneration::Reset();
        buffer.Init(device, capturetest::TestD3D11Device(), nullptr, kWidth, kHeight, 60);
        copy.Init(device, kWidth, kHeight, 60, &buffer);
    }
    ~HandDrivenCapture() {
        copy.StopInput(0);
        buffer.StopInput(0);
    }
    // The number of the test picture an output of the copy shows once the
    // buffer has handed it on; -1 when it does not.
    int64_t NumberShown(const nqs::NQSDataPtr& output) {
        nqs::NQSDataPtr ready;
        if (buffer.SubmitInput(output) != MediaResult::Ok || buffer.QueryOutput(&ready) != MediaResult::Ok) return -1;
        auto* surface = dynamic_cast<CaptureSurface*>(ready.Get());
        return surface ? NumberOf(capturetest::ReadFrame(device, *surface), {0, 0, kWidth, kHeight}) : -1;
    }
    // Converts picture 7 and hands it on, then waits past the least gap
    // between conversions (a period less 5 ms): the answer, the frame of
    // picture 8, is converted as it comes. Empty when a step fails.
    nqs::NQSDataPtr ShowSevenThenMakeEight() {
        std::vector<uint8_t> pixels;
        gfx::DrawTestPicture(7, kWidth, kHeight, pixels);
        KZRDSurface* first = capturetest::MakeDesktopSurface(device, pixels, kWidth, kHeight);
        nqs::NQSDataPtr shown;
        if (!first || copy.SubmitInput(nqs::NQSDataPtr::Attach(first)) != MediaResult::Ok ||
            copy.QueryOutput(&shown) != MediaResult::Ok)
            return {};
        Sleep(20);
        gfx::DrawTestPicture(8, kWidth, kHeight, pixels);
        KZRDSurface* second = capturetest::MakeDesktopSurface(device, pixels, kWidth, kHeight);
        return second ? nqs::NQSDataPtr::Attach(second) : nqs::NQSDataPtr();
    }
    DeviceOpenCL* device;
    Pipelines::KZRDCaptureBuffer buffer;
    Pipelines::KZRDCaptureCopy copy;
};

class KZRDCapture : public testing::Test {
protected:
    // The implementation compiles each kernel for its work size on first
    // use, which takes seconds; a short run first keeps that out of the
    // measured ones.
    static void SetUpTestSuite() {
        if (DeviceOpenCL* device = opencltest::SharedDevice()) {
            SourceOptions warmUp;
            warmUp.duration = 3000000;
            capturetest::RunCapture(device, warmUp, 320, 180, 60000);
        }
    }
    void SetUp() override {
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
    }
    DeviceOpenCL* device_ = nullptr;
};

// Where no Direct3D 11 device is used the buffers are Direct3D 9Ex NV12
// surfaces, written in place by the same kernels.
TEST_F(KZRDCapture, Direct3D9ExSurfacesCarryTheFrames) {
    SourceOptions options;
    options.duration = 20000000;
    const auto run = capturetest::RunCapture(device_, options, 320, 180, 20000, true);
    ASSERT_TRUE(run.ended);
    ASSERT_GE(run.frames.size(), 30u);
    int64_t previous = -1;
    for (const ReceivedFrame& f : run.frames) {
        EXPECT_EQ(f.height, 192);
        const int64_t number = NumberOf(f, {0, 0, 320, 180});
        ASSERT_GE(number, previous);
        previous = number;
    }
    EXPECT_GE(previous, run.made - 10);
}

// Seven buffers at most, each an NV12 texture with its two plane images;
// with no Direct3D device there is none.
TEST_F(KZRDCapture, ThePoolMakesSevenSharedTexturesAtMost) {
    Pipelines::KZRDCaptureBuffer none;
    none.Init(device_, nullptr, nullptr, 320, 180, 60);
    EXPECT_EQ(none.AcquireBuffer(), nullptr);
    Pipelines::KZRDCaptureBuffer pool;
    pool.Init(device_, capturetest::TestD3D11Device(), nullptr, 320, 180, 60);
    std::vector<CaptureFrameBuffer*> taken;
    for (int i = 0; i < Pipelines::KZRDCaptureBuffer::kMaxBuffers; ++i) {
        CaptureFrameBuffer* buffer = pool.AcquireBuffer();
        ASSERT_TRUE(buffer) << i;
        ASSERT_TRUE(buffer->texture && buffer->yImage && buffer->uvImage);
        D3D11_TEXTURE2D_DESC desc{};
        buffer->texture->GetDesc(&desc);
        EXPECT_EQ(desc.Format, DXGI_FORMAT_NV12);
        EXPECT_EQ(desc.Height, 192u) << "16-aligned";
        EXPECT_TRUE(buffer->IsFree()) << "nobody but the pool holds it yet";
        taken.push_back(buffer);
    }
    EXPECT_EQ(pool.AcquireBuffer(), nullptr) << "the eighth";
    taken[0]->texture->AddRef();
    EXPECT_FALSE(taken[0]->IsFree()) << "a holder of the texture keeps it busy";
    taken[0]->texture->Release();
    pool.StopInput(0);
}

TEST_F(KZRDCapture, StaticDesktopKeepsEmittingTheLastFrame) {
    SourceOptions options;
    options.duration = 15000000;
    options.staticAfter = 3;
    const auto run = capturetest::RunCapture(device_, options, 320, 180, 20000);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.made, 3);
    ASSERT_GE(run.frames.size(), 60u);
    ExpectTimestampsOnTheGrid(run.frames, kPeriod60);
    for (size_t i = run.frames.size() / 2; i < run.frames.size(); ++i)
        EXPECT_EQ(NumberOf(run.frames[i], {0, 0, 320, 180}), 2);
}

// A frame that comes too soon after a conversion is not converted at once;
// when no other frame follows (the desktop stood still), the next output
// still shows it, never the one before, and as it came: what the draw
// chain draws into the shared desktop image after the capture stage (the
// screen-only overlays) or the next desktop picture stays out.
TEST_F(KZRDCapture, AFrameTooSoonAfterAConversionIsShownByTheNextOutput) {
    HandDrivenCapture capture(device_);
    constexpr int kWidth = HandDrivenCapture::kWidth, kHeight = HandDrivenCapture::kHeight;
    std::vector<uint8_t> pixels;
    for (uint32_t number : {7u, 8u}) {
        gfx::DrawTestPicture(number, kWidth, kHeight, pixels);
        KZRDSurface* frame = capturetest::MakeDesktopSurface(device_, pixels, kWidth, kHeight);
        ASSERT_TRUE(frame);
        const nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(frame);
        ASSERT_EQ(capture.copy.SubmitInput(item), MediaResult::Ok);
        if (number == 8u) {
            gfx::DrawTestPicture(99, kWidth, kHeight, pixels);
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {size_t(kWidth), size_t(kHeight), 1};
            cl_mem image = static_cast<cl_mem>(frame->GetPlaneAt(0)->GetNative());
            ASSERT_EQ(clEnqueueWriteImage(device_->GetQueue2(), image, CL_TRUE, origin, region, 0, 0, pixels.data(), 0,
                                          nullptr, nullptr),
                      CL_SUCCESS);
        }
    }
    for (int output = 0; output < 2; ++output) {
        nqs::NQSDataPtr converted;
        ASSERT_EQ(capture.copy.QueryOutput(&converted), MediaResult::Ok);
        EXPECT_EQ(capture.NumberShown(converted), 8) << output;
    }
}

// A frame's source waits until the device has read its picture (the draw
// chain goes on to draw into it), but the output does not wait for that
// conversion: it hands on a frame meanwhile, whose copy the device makes
// after the conversion, so the frame shows it. On a loaded machine the
// conversions took longer than the period, one after another, and an output
// that waited for them handed on nothing for over a second.
TEST_F(KZRDCapture, TheOutputGoesOnWhileAConversionWaitsForTheDevice) {
    HandDrivenCapture capture(device_);
    Pipelines::KZRDCaptureCopy& copy = capture.copy;
    const nqs::NQSDataPtr item = capture.ShowSevenThenMakeEight();
    auto* second = dynamic_cast<KZRDSurface*>(item.Get());
    ASSERT_TRUE(second);
    const int32_t before = ReferencesOf(second);
    QueueGate gate(device_, device_->GetQueue2());
    ASSERT_TRUE(gate.Closed());
    std::atomic<bool> submitted{false}, handedOn{false};
    std::thread source([&] {
        copy.SubmitInput(item);
        submitted = true;
    });
    // The copy holds the frame once its conversion begins.
    const bool converting = valtor::test::WaitFor(5000, [&] { return ReferencesOf(second) > before; });
    nqs::NQSDataPtr output;
    MediaResultCode answer = MediaResult::Abort;
    std::thread outputThread([&] {
        answer = copy.QueryOutput(&output);
        handedOn = true;
    });
    EXPECT_TRUE(converting);
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return handedOn.load(); })) << "the output waited for the conversion";
    EXPECT_FALSE(submitted) << "the source went on before the device read its picture";
    gate.Open();
    source.join();
    outputThread.join();
    ASSERT_EQ(answer, MediaResult::Ok);
    EXPECT_EQ(capture.NumberShown(output), 8);
}

// A stop while a conversion is still on the device waits for it before the
// working buffers it writes go: the frame's source waits for the device
// without the element's lock, so nothing else holds the stop back.
TEST_F(KZRDCapture, AStopWaitsForTheConversionOnTheDevice) {
    HandDrivenCapture capture(device_);
    const nqs::NQSDataPtr item = capture.ShowSevenThenMakeEight();
    auto* second = dynamic_cast<KZRDSurface*>(item.Get());
    ASSERT_TRUE(second);
    const int32_t before = ReferencesOf(second);
    QueueGate gate(device_, device_->GetQueue2());
    ASSERT_TRUE(gate.Closed());
    std::thread source([&] { capture.copy.SubmitInput(item); });
    const bool converting = valtor::test::WaitFor(5000, [&] { return ReferencesOf(second) > before; });
    std::atomic<bool> stopped{false};
    cl_int status = CL_QUEUED;
    std::thread stop([&] {
        capture.copy.StopInput(0);
        // No output took the conversion's event: the frame still has it.
        if (cl_event conversion = second->TakeConversionEvent()) {
            clGetEventInfo(conversion, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
            clReleaseEvent(conversion);
        }
        stopped = true;
    });
    EXPECT_TRUE(converting);
    // Time for a stop that does not wait to end while the gate is closed.
    EXPECT_FALSE(valtor::test::WaitFor(1000, [&] { return stopped.load(); })) << "the stop went on";
    gate.Open();
    source.join();
    stop.join();
    EXPECT_EQ(status, CL_COMPLETE) << "the working buffers went with the conversion still to run";
}

TEST_F(KZRDCapture, PrivateFramesAreBlack) {
    SourceOptions options;
    options.duration = 5000000;
    options.privacy = true;
    const auto run = capturetest::RunCapture(device_, options, 320, 180, 20000);
    ASSERT_TRUE(run.ended);
    ASSERT_GE(run.frames.size(), 10u);
    for (const ReceivedFrame& f : run.frames) {
        for (int y = 0; y < 180; y += 7)
            for (int x = 0; x < 320; x += 5) {
                ASSERT_EQ(LumaAt(f, x, y), 0) << x << "," << y;
                const auto [u, v] = ChromaAt(f, x, y);
                ASSERT_NEAR(u, 128, 1);
                ASSERT_NEAR(v, 128, 1);
            }
    }
}

struct LetterboxCase {
    const char* name;
    int desktopW, desktopH, outputW, outputH;
    gfx::PictureRect picture;
};

TEST_F(KZRDCapture, OtherAspectsGetBlackBars) {
    const LetterboxCase cases[] = {
        {"4:3 desktop at 16:9", 240, 180, 320, 180, {40, 0, 240, 180}},
        {"16:9 desktop at 4:3", 320, 180, 240, 180, {0, 22, 240, 135}},
    };
    for (const LetterboxCase& c : cases) {
        SourceOptions options;
        options.width = c.desktopW;
        options.height = c.desktopH;
        // The first conversion at a new size compiles the kernel for it: a
        // short run at the case's sizes first, so the measured run's frames
        // do not wait on the compiler however loaded the machine is.
        SourceOptions warmUp = options;
        warmUp.duration = 3000000;
        capturetest::RunCapture(device_, warmUp, c.outputW, c.outputH, 60000);
        options.duration = 20000000;
        const auto run = capturetest::RunCapture(device_, options, c.outputW, c.outputH, 20000);
        ASSERT_TRUE(run.ended) << c.name;
        ASSERT_GE(run.frames.size(), 5u) << c.name;
        const ReceivedFrame& f = run.frames.back();
        EXPECT_GE(NumberOf(f, c.picture), 0) << c.name;
        // Bars: luma 0 and neutral chroma just outside the picture.
        if (c.picture.left > 0) {
            EXPECT_EQ(LumaAt(f, c.picture.left - 1, c.outputH / 2), 0) << c.name;
            EXPECT_EQ(LumaAt(f, c.picture.left + c.picture.width, c.outputH / 2), 0) << c.name;
            EXPECT_NE(LumaAt(f, c.picture.left, c.outputH - 1), 0) << c.name << ": the ramp starts at the edge";
        }
        if (c.picture.top > 0) {
            EXPECT_EQ(LumaAt(f, c.outputW / 2, c.picture.top - 1), 0) << c.name;
            EXPECT_EQ(LumaAt(f, c.outputW / 2, c.picture.top + c.picture.height), 0) << c.name;
            EXPECT_NE(LumaAt(f, c.outputW / 2, c.picture.top + c.picture.height - 1), 0) << c.name;
        }
        const auto [u, v] = ChromaAt(f, 0, 0);
        EXPECT_NEAR(u, 128, 1) << c.name;
        EXPECT_NEAR(v, 128, 1) << c.name;
    }
}

// The X display's root window is the desktop: what a client paints on it
// arrives in the NV12 frames.
TEST_F(KZRDCapture, XDisplayPaintingReachesTheFrames) {
    gfx::test::XvfbServer server(320, 180);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(server.Fill(0, 0, 160, 180, 0xFFFFFF));
    ASSERT_TRUE(server.Fill(160, 0, 160, 180, 0x000000));
    ASSERT_TRUE(server.Fill(0, 150, 320, 30, 0xFF0000));

    SourceOptions options;
    options.xDisplay = server.Name();
    options.duration = 10000000;
    const auto run = capturetest::RunCapture(device_, options, 320, 180, 20000);
    ASSERT_TRUE(run.ended);
    ASSERT_GE(run.frames.size(), 10u);
    ExpectTimestampsOnTheGrid(run.frames, kPeriod60);
    const ReceivedFrame& f = run.frames.back();
    EXPECT_NEAR(LumaAt(f, 80, 60), 235, 1); // white
    EXPECT_NEAR(LumaAt(f, 240, 60), 16, 1); // black
    EXPECT_NEAR(LumaAt(f, 100, 160), 62, 1); // red: the colour order holds
    const auto [u, v] = ChromaAt(f, 100, 160);
    EXPECT_NEAR(u, int((0.5 - 0.101) * 255 + 0.5), 2);
    EXPECT_NEAR(v, int((0.5 + 0.439) * 255 + 0.5), 2);
}

TEST(KZRDCaptureCopy, LetterboxEdges) {
    using Pipelines::DestinationRect;
    using Pipelines::KZRDCaptureCopy;
    EXPECT_EQ(KZRDCaptureCopy::Letterbox(16.0 / 9.0, 1920, 1080), (DestinationRect{0, 0, 1920, 1080}));
    EXPECT_EQ(KZRDCaptureCopy::Letterbox(16.0 / 9.0, 1440, 1080), (DestinationRect{0, 135, 1440, 810}));
    EXPECT_EQ(KZRDCaptureCopy::Letterbox(4.0 / 3.0, 1920, 1080), (DestinationRect{240, 0, 1440, 1080}));
    // Within 0.001 of the output's aspect the picture fills the frame; just beyond, it does not.
    const double output = 1920.0 / 1080.0;
    EXPECT_EQ(KZRDCaptureCopy::Letterbox(output + 0.00099, 1920, 1080), (DestinationRect{0, 0, 1920, 1080}));
    EXPECT_NE(KZRDCaptureCopy::Letterbox(output + 0.0011, 1920, 1080), (DestinationRect{0, 0, 1920, 1080}));
    EXPECT_EQ(KZRDCaptureCopy::Letterbox(output - 0.00099, 1920, 1080), (DestinationRect{0, 0, 1920, 1080}));
    EXPECT_NE(KZRDCaptureCopy::Letterbox(output - 0.0011, 1920, 1080), (DestinationRect{0, 0, 1920, 1080}));
}

// Frames made before a format change never reach the encoder once the
// change is known, except one already on its way.
TEST_F(KZRDCapture, FramesOfAnOldFormatAreDropped) {
    SourceOptions options;
    options.duration = 20000000;
    options.formatChangeAt = 60;
    const auto run = capturetest::RunCapture(device_, options, 320, 180, 20000);
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.firstAfterChange, 60);
    size_t firstNew = run.frames.size();
    for (size_t i = 0; i < run.frames.size(); ++i)
        if (NumberOf(run.frames[i], {0, 0, 320, 180}) >= 60) {
            firstNew = i;
            break;
        }
    ASSERT_LT(firstNew, run.frames.size()) << "frames after the change arrive";
    for (size_t i = firstNew; i < run.frames.size(); ++i) EXPECT_GE(NumberOf(run.frames[i], {0, 0, 320, 180}), 60);
}

} // namespace
