#include "capture/KZRDCaptureSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/KZRDSurface.h"

namespace {

using Pipelines::KZRDCaptureSource;

class KZRDCaptureSourceTest : public testing::Test {
protected:
    void SetUp() override {
        source_.Init(captureDone_, nullptr, Core::DesktopInfo{});
        // The test keeps one reference of its own: the count reads 2 while
        // the element holds nothing.
        frame_ = new KZRDSurface(nullptr, 64, 32, 0, 64, 32, 0, 1, {}, false);
        frame_->Acquire();
    }
    void TearDown() override {
        frame_->Release();
        CloseHandle(captureDone_);
    }
    // The references held apart from the test's own.
    int32_t HeldElsewhere() {
        const int32_t count = frame_->Acquire();
        frame_->Release();
        return count - 3;
    }
    MediaResultCode Submit() { return source_.SubmitInput(nqs::NQSDataPtr(frame_)); }

    HANDLE captureDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    KZRDCaptureSource source_;
    KZRDSurface* frame_ = nullptr;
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

// The capturing pipeline takes the frame through output 1 and keeps it held
// for the screen; output 0 goes on once the copy reports it took the frame.
TEST_F(KZRDCaptureSourceTest, DrawChainWaitsForTheCaptureCopy) {
    source_.SetCaptureIdle(false);
    SetEvent(captureDone_);
    ASSERT_EQ(Submit(), 0);
    EXPECT_EQ(WaitForSingleObject(captureDone_, 0), WAIT_TIMEOUT) << "a new frame resets capture-done";
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    EXPECT_EQ(captured.Get(), frame_);
    EXPECT_EQ(HeldElsewhere(), 2);
    std::thread copy([&] {
        Sleep(20);
        SetEvent(captureDone_);
    });
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    copy.join();
    EXPECT_EQ(drawn.Get(), frame_);
}

// Every frame's picture is the one desktop image that the chain's next frame
// fills anew: a frame the capture took (a loaded machine's capture thread may
// be late to it) holds the chain past the short wait until its copy reports,
// or else the copy would record the next picture before its overlays.
TEST_F(KZRDCaptureSourceTest, AFrameTheCaptureTookHoldsTheChainUntilItsCopyReports) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    ASSERT_EQ(captured.Get(), frame_);
    std::atomic<bool> reported{false};
    std::thread copy([&] {
        Sleep(2 * KZRDCaptureSource::kCaptureWaitMs);
        reported = true;
        SetEvent(captureDone_);
    });
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    EXPECT_TRUE(reported) << "the chain went on before the copy of the frame it took";
    copy.join();
    EXPECT_EQ(drawn.Get(), frame_);
}

// A copy that took the frame and never reports holds the chain for a
// bounded time only.
TEST_F(KZRDCaptureSourceTest, ACopyThatTookAFrameAndNeverReportsHoldsTheChainForABoundedTime) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    EXPECT_EQ(drawn.Get(), frame_);
}

// A capturing pipeline that stops with a frame taken and unreported lets
// the chain go on.
TEST_F(KZRDCaptureSourceTest, ACaptureThatStopsWithAFrameTakenLetsTheChainGoOn) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr captured;
    ASSERT_EQ(source_.QueryOutput(&captured, 1), 0);
    std::thread stop([&] {
        Sleep(2 * KZRDCaptureSource::kCaptureWaitMs);
        source_.SetCaptureIdle(true);
    });
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    stop.join();
    EXPECT_EQ(drawn.Get(), frame_);
    EXPECT_EQ(WaitForSingleObject(captureDone_, 0), WAIT_TIMEOUT) << "never reported";
}

// Not taken within the wait, the frame is withdrawn from the capture: a
// capture thread that asks after the chain went on gets nothing, and the
// next frame is offered again.
TEST_F(KZRDCaptureSourceTest, AFrameNotTakenInTimeIsWithdrawnFromTheCapture) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
    EXPECT_EQ(drawn.Get(), frame_);
    nqs::NQSDataPtr late;
    source_.QueryOutput(&late, 1);
    EXPECT_FALSE(late) << "taken after the chain went on";
    ASSERT_EQ(Submit(), 0);
    ASSERT_EQ(source_.QueryOutput(&late, 1), 0);
    EXPECT_EQ(late.Get(), frame_);
}

TEST_F(KZRDCaptureSourceTest, CopyThatNeverReportsCostsOnlyTheWait) {
    source_.SetCaptureIdle(false);
    ASSERT_EQ(Submit(), 0);
    nqs::NQSDataPtr drawn;
    EXPECT_EQ(source_.QueryOutput(&drawn, 0), 0);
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
    EXPECT_EQ(item.Get(), frame_);
    item.Reset();
    EXPECT_EQ(source_.QueryOutput(&item, 1), 0);
    EXPECT_FALSE(item);
}

TEST_F(KZRDCaptureSourceTest, ItemsThatAreNoDesktopFrameAreNotHeld) {
    ASSERT_EQ(Submit(), 0);
    EXPECT_EQ(source_.SubmitInput(nqs::NQSDataPtr()), 0);
    EXPECT_EQ(HeldElsewhere(), 0) << "the frame held before is released";
    nqs::NQSDataPtr item;
    EXPECT_EQ(source_.QueryOutput(&item, 0), 44);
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
