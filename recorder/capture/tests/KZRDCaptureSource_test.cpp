#include "capture/KZRDCaptureSource.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "capture/KZRDSurface.h"

namespace {

using Pipelines::CapturePicturePool;
using Pipelines::KZRDCaptureSource;

constexpr int kWidth = 64;
constexpr int kHeight = 32;

class KZRDCaptureSourceTest : public testing::Test {
protected:
    void SetUp() override {
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
        source_.Init(device_, Core::DesktopInfo{});
        // The desktop image every frame shares, as the driver's texture is.
        const std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
        desktop_ = opencltest::MakeImage(device_, CL_BGRA, kWidth, kHeight, pixels.data());
        ASSERT_TRUE(desktop_);
        // The test keeps one reference of its own: the count reads 2 while
        // the element holds nothing.
        frame_ = NewFrame(1);
    }
    void TearDown() override {
        if (frame_) frame_->Release();
        if (desktop_) clReleaseMemObject(desktop_);
    }
    // A desktop frame over the shared image, the image filled with value
    // as the chain's next frame fills it (render mode: the frame's number).
    KZRDSurface* NewFrame(uint8_t value) {
        Paint(value);
        clRetainMemObject(desktop_);
        auto* frame = new KZRDSurface(desktop_, kWidth, kHeight, 0, kWidth, kHeight, 0, value, {}, false);
        frame->Acquire();
        return frame;
    }
    // Drawn on the draw pipeline's queue, as the overlays and the next
    // frame's picture are.
    void Paint(uint8_t value) {
        const std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, value);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {kWidth, kHeight, 1};
        ASSERT_EQ(clEnqueueWriteImage(device_->GetQueue2(), desktop_, CL_TRUE, origin, region, 0, 0, pixels.data(), 0,
                                      nullptr, nullptr),
                  CL_SUCCESS);
    }
    // The first byte of the picture the frame carries.
    uint8_t PictureOf(nqs::NQSData* item) {
        auto* frame = dynamic_cast<KZRDSurface*>(item);
        if (!frame) return 0xff;
        clFinish(device_->GetQueue2());
        auto image = static_cast<cl_mem>(frame->GetPlaneAt(0)->GetNative());
        return opencltest::ReadImage(device_, image, kWidth, kHeight, 4)[0];
    }
    // The references held apart from the test's own.
    int32_t HeldElsewhere() { return frame_->Holders() - 1; }
    MediaResultCode Submit() { return source_.SubmitInput(nqs::NQSDataPtr(frame_)); }

    DeviceOpenCL* device_ = nullptr;
    cl_mem desktop_ = nullptr;
    KZRDSurface* frame_ = nullptr;
    KZRDCaptureSource source_;
};

TEST_F(KZRDCaptureSourceTest, IdleCaptureEndsOutputOneAndDrawsWithoutWaiting) {
    ASSERT_EQ(Submit(), 0);
    EXPECT_EQ(HeldElsewhere(), 1);
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 1), 23);
    EXPECT_FALSE(item);
    EXPECT_EQ(source_.QueryOutput(&item, 0), 0);
    EXPECT_EQ(item.Get(), frame_);
    item.Reset();
    EXPECT_EQ(HeldElsewhere(), 0) << "output 0 hands the frame on and forgets it";
    EXPECT_EQ(source_.QueryOutput(&item, 0), 44);
}

// The capture gets the frame's state over a picture of its own; the chain
// goes on with the frame itself.
TEST_F(KZRDCaptureSourceTest, TheCaptureGetsTheFrameOverItsOwnPicture) {
    source_.SetCaptureIdle(false);
    frame_->SetPts(1234);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    auto* copy = dynamic_cast<KZRDSurface*>(captured.Get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, frame_);
    EXPECT_NE(copy->GetPlaneAt(0)->GetNative(), frame_->GetPlaneAt(0)->GetNative());
    EXPECT_EQ(copy->GetRenderMode(), frame_->GetRenderMode());
    EXPECT_EQ(copy->GetPts(), 1234);
    EXPECT_EQ(copy->GetFormatGeneration(), frame_->GetFormatGeneration());
    for (int32_t plane : {0, 1}) {
        nqs::NQSPlane* a = copy->GetPlaneAt(plane);
        nqs::NQSPlane* b = frame_->GetPlaneAt(plane);
        EXPECT_EQ(a->GetOffsetX(), b->GetOffsetX());
        EXPECT_EQ(a->GetOffsetY(), b->GetOffsetY());
        EXPECT_EQ(a->GetWidth(), b->GetWidth());
        EXPECT_EQ(a->GetHeight(), b->GetHeight());
        EXPECT_EQ(a->GetWidthPitch(), b->GetWidthPitch());
        EXPECT_EQ(a->GetHeightPitch(), b->GetHeightPitch());
    }
    EXPECT_EQ(HeldElsewhere(), 1) << "the capture does not hold the chain's frame";
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    EXPECT_EQ(drawn.Get(), frame_);
}

// Every frame's picture is the one desktop image, which the screen-only
// overlays draw into and the chain's next frame fills anew, and a loaded
// machine's capture thread may come to the frame late: whether it takes the
// frame before the chain goes on or after, and converts it before that
// image is drawn over or after, it records the frame's own picture.
TEST_F(KZRDCaptureSourceTest, TheCaptureRecordsTheFramesOwnPictureHoweverLateItComes) {
    struct Case {
        const char* name;
        bool takenBeforeTheChainGoesOn;
    };
    for (const Case& c : {Case{"taken before", true}, Case{"taken after", false}}) {
        source_.SetCaptureIdle(false);
        ASSERT_EQ(Submit(), 0);
        nqs::NQSDataPtr captured;
        if (c.takenBeforeTheChainGoesOn) {
            ASSERT_EQ(source_.QueryOutput(&captured, 1), 0) << c.name;
        }
        nqs::NQSDataPtr drawn;
        ASSERT_EQ(source_.QueryOutput(&drawn, 0), 0) << c.name;
        EXPECT_EQ(drawn.Get(), frame_) << c.name;
        Paint(9); // a screen-only overlay
        KZRDSurface* next = NewFrame(2);
        if (!c.takenBeforeTheChainGoesOn) {
            ASSERT_EQ(source_.QueryOutput(&captured, 1), 0) << c.name;
        }
        EXPECT_EQ(PictureOf(captured.Get()), 1) << c.name;
        next->Release();
        Paint(1);
    }
}

// Nothing of the capture holds the chain: a copy that never reports, or a
// capture thread that never asks, leaves output 0 free to go on.
TEST_F(KZRDCaptureSourceTest, TheChainNeverWaitsOnTheCapture) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    EXPECT_EQ(drawn.Get(), frame_);
    drawn.Reset();
    ASSERT_EQ(Submit(), 0);
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0) << "a frame offered and not taken";
    EXPECT_EQ(drawn.Get(), frame_);
}

// A frame not taken before the next one comes is replaced by it: the
// capture gets the newest frame, once, and the older one's picture is free.
TEST_F(KZRDCaptureSourceTest, AFrameNotTakenBeforeTheNextIsReplacedByIt) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    KZRDSurface* next = NewFrame(2);
    ASSERT_EQ(source_.SubmitInput(nqs::NQSDataPtr(next)), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    EXPECT_EQ(PictureOf(captured.Get()), 2);
    EXPECT_EQ(dynamic_cast<KZRDSurface*>(captured.Get())->GetRenderMode(), 2);
    captured.Reset();
    EXPECT_EQ(source_.QueryOutput(&captured, 1), 0);
    EXPECT_FALSE(captured);
    next->Release();
}

// The capture's pictures are few and reused: with every one held by frames
// the capture took and still holds, the next frame goes unrecorded (the
// chain goes on all the same), and one picture let go makes room again.
TEST_F(KZRDCaptureSourceTest, WithEveryPictureHeldTheNextFrameGoesUnrecorded) {
    source_.SetCaptureIdle(false);
    std::vector<nqs::NQSDataPtr> held;
    for (size_t i = 0; i < CapturePicturePool::kImages; ++i) {
        ASSERT_EQ(Submit(), 0);
        nqs::NQSDataPtr captured;
        ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
        ASSERT_TRUE(captured) << "picture " << i;
        held.push_back(captured);
    }
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    EXPECT_EQ(source_.QueryOutput(&captured, 1), 0);
    EXPECT_FALSE(captured) << "a picture still held was reused";
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    EXPECT_EQ(drawn.Get(), frame_);
    for (const nqs::NQSDataPtr& h : held) EXPECT_EQ(PictureOf(h.Get()), 1);

    // The held pictures keep theirs while the one let go is refilled.
    held.front().Reset();
    KZRDSurface* next = NewFrame(2);
    ASSERT_EQ(source_.SubmitInput(nqs::NQSDataPtr(next)), 0);
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    EXPECT_EQ(PictureOf(captured.Get()), 2);
    for (size_t i = 1; i < held.size(); ++i) EXPECT_EQ(PictureOf(held[i].Get()), 1) << "picture " << i;
    next->Release();
}

// A desktop that changes size mid-recording: the frames that come after get
// pictures of the new size, every picture free again for them, while a frame
// the capture still holds keeps its old picture whole.
TEST_F(KZRDCaptureSourceTest, ADesktopOfANewSizeGetsPicturesOfItsSize) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr old;
    ASSERT_EQ(source_.QueryOutput(&old, 1), 0);
    ASSERT_TRUE(old);

    constexpr int kNewWidth = kWidth / 2;
    constexpr int kNewHeight = kHeight / 2;
    const std::vector<uint8_t> pixels(size_t(kNewWidth) * kNewHeight * 4, 5);
    cl_mem resized = opencltest::MakeImage(device_, CL_BGRA, kNewWidth, kNewHeight, pixels.data());
    ASSERT_TRUE(resized);
    std::vector<nqs::NQSDataPtr> held;
    for (size_t i = 0; i < CapturePicturePool::kImages; ++i) {
        clRetainMemObject(resized);
        auto* frame = new KZRDSurface(resized, kNewWidth, kNewHeight, 0, kNewWidth, kNewHeight, 0, 5, {}, false);
        ASSERT_EQ(source_.SubmitInput(nqs::NQSDataPtr(frame)), 0);
        nqs::NQSDataPtr captured;
        ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
        ASSERT_TRUE(captured) << "picture " << i << " of the new size";
        auto image = static_cast<cl_mem>(dynamic_cast<KZRDSurface*>(captured.Get())->GetPlaneAt(0)->GetNative());
        size_t width = 0, height = 0;
        clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
        clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
        EXPECT_EQ(width, size_t(kNewWidth)) << "picture " << i;
        EXPECT_EQ(height, size_t(kNewHeight)) << "picture " << i;
        clFinish(device_->GetQueue2());
        EXPECT_EQ(opencltest::ReadImage(device_, image, kNewWidth, kNewHeight, 4)[0], 5) << "picture " << i;
        held.push_back(captured);
    }
    EXPECT_EQ(PictureOf(old.Get()), 1) << "the old picture is kept while held";
    held.clear();
    old.Reset();
    source_.StopInput(0);
    clReleaseMemObject(resized);
}

// A capturing pipeline that stops with a frame taken lets the chain go on.
TEST_F(KZRDCaptureSourceTest, ACaptureThatStopsWithAFrameTakenLetsTheChainGoOn) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    std::thread stop([&] { source_.SetCaptureIdle(true); });
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    stop.join();
    EXPECT_EQ(drawn.Get(), frame_);
}

TEST_F(KZRDCaptureSourceTest, OutputOneWithoutANewFrameAnswersNothing) {
    source_.SetCaptureIdle(false);
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 1), 0);
    EXPECT_FALSE(item);
    // One frame is given once: the new-frame event resets as it is taken.
    ASSERT_EQ(Submit(), 0);
    EXPECT_EQ(source_.QueryOutput(&item, 1), 0);
    EXPECT_TRUE(dynamic_cast<KZRDSurface*>(item.Get()));
    item.Reset();
    EXPECT_EQ(source_.QueryOutput(&item, 1), 0);
    EXPECT_FALSE(item);
}

// A frame whose picture cannot be copied (no image) is not given to the
// capture: it would read the shared image after the chain drew on.
TEST_F(KZRDCaptureSourceTest, AFrameWithoutAPictureIsNotGivenToTheCapture) {
    source_.SetCaptureIdle(false);
    auto* bare = new KZRDSurface(nullptr, kWidth, kHeight, 0, kWidth, kHeight, 0, 1, {}, false);
    ASSERT_EQ(source_.SubmitInput(nqs::NQSDataPtr(bare)), 0);
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 1), 0);
    EXPECT_FALSE(item);
    EXPECT_EQ(source_.QueryOutput(&item, 0), 0);
    EXPECT_EQ(item.Get(), bare);
}

TEST_F(KZRDCaptureSourceTest, ItemsThatAreNoDesktopFrameAreNotHeld) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    EXPECT_EQ(source_.SubmitInput(nqs::NQSDataPtr()), 0);
    EXPECT_EQ(HeldElsewhere(), 0) << "the frame held before is released";
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 0), 44);
    EXPECT_EQ(source_.QueryOutput(&item, 1), 44) << "nor is its copy given to the capture";
}

TEST_F(KZRDCaptureSourceTest, StoppedSourceDropsFramesAndEndsTheDrawChain) {
    source_.SetStopped();
    EXPECT_EQ(Submit(), 0);
    EXPECT_EQ(HeldElsewhere(), 0);
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 0), 23);
    EXPECT_EQ(source_.QueryOutput(&item, 1), 23) << "a stopped draw pipeline leaves capture idle";
}

TEST_F(KZRDCaptureSourceTest, SlotsAndStop) {
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 2), 0);
    EXPECT_FALSE(item);
    PipelineElement& element = source_;
    EXPECT_EQ(element.QueryOutput(&item), 10);
    EXPECT_EQ(element.GetInputSlotCount(), 1);
    EXPECT_EQ(element.GetOutputSlotCount(), 2);
    EXPECT_EQ(source_.StopInput(0), 0);
    EXPECT_EQ(HeldElsewhere(), 0);
}

} // namespace
