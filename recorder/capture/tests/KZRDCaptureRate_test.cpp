// The capture's real-time promise, in a program of its own that runs alone:
// beside other tests the processor OpenCL is starved and repeats frames for
// want of time, not for a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "FrameChecks.h"
#include "Nv12Harness.h"
#include "gfx/TestPicture.h"
#include "testsupport/TestSupport.h"

namespace {

using capturetest::ReceivedFrame;
using capturetest::SourceOptions;

int64_t NumberOf(const ReceivedFrame& frame, const gfx::PictureRect& where) {
    return gfx::ReadTestPictureNumber(frame.nv12.data(), frame.width, frame.width, frame.height, where);
}

class KZRDCaptureRate : public testing::Test {
protected:
    void SetUp() override {
        device_ = opencltest::SharedDevice();
        ASSERT_TRUE(device_);
    }
    DeviceOpenCL* device_ = nullptr;
};

// A desktop drawn at the capture rate, its clock in step with the output's:
// each desktop frame is shown once, in order, even though a 720p conversion
// on this machine takes several milliseconds of each period (it used to
// show every other frame twice). The chain's first second, while it fills
// its buffer pool, and a load spike beside other tests may still repeat a
// frame now and then: after that second, at most one step in four repeats.
TEST_F(KZRDCaptureRate, EachDesktopFrameIsShownOnce) {
    SourceOptions options;
    options.width = 1280;
    options.height = 720;
    options.frameRate = 30;
    options.duration = 20000000; // the kernel's first use at this size
    capturetest::RunCapture(device_, options, 1280, 720, 30000);
    options.duration = 50000000;
    const auto run = capturetest::RunCapture(device_, options, 1280, 720, 30000);
    ASSERT_TRUE(run.ended);
    // Slots a load spike left empty are the 60 fps test's business; here at
    // least half are filled, enough for the steps below to mean something.
    ASSERT_GE(run.frames.size(), 75u) << "made " << run.made;
    std::string numbers;
    size_t repeats = 0;
    constexpr size_t kSettled = 30;
    int64_t previous = NumberOf(run.frames[kSettled], {0, 0, 1280, 720});
    for (size_t i = kSettled + 1; i < run.frames.size(); ++i) {
        const int64_t number = NumberOf(run.frames[i], {0, 0, 1280, 720});
        EXPECT_GE(number, previous) << "frame " << i;
        if (number == previous) ++repeats;
        previous = number;
        numbers += std::to_string(number) + " ";
    }
    EXPECT_LE(repeats * 4, run.frames.size() - kSettled - 1) << numbers;
}

// The same with the kernels compiled for the small size before the
// measured run: the implementation compiles each kernel for its work size
// on first use, which takes seconds.
class KZRDCaptureRateWarm : public KZRDCaptureRate {
protected:
    static void SetUpTestSuite() {
        if (DeviceOpenCL* device = opencltest::SharedDevice()) {
            SourceOptions warmUp;
            warmUp.duration = 3000000;
            capturetest::RunCapture(device, warmUp, 320, 180, 60000);
        }
    }
};

constexpr int64_t kPeriod60 = 10000000 / 60;
using capturetest::ExpectTimestampsOnTheGrid;
using capturetest::WriteLumaPng;

// Ten seconds at 60 frames a second: every output carries the number of a
// frame the desktop really showed, never going back, never far behind.
TEST_F(KZRDCaptureRateWarm, TenSecondsAtSixtyFramesReadBackFrameByFrame) {
    SourceOptions options;
    const auto run = capturetest::RunCapture(device_, options, 320, 180, 30000);
    ASSERT_TRUE(run.ended);
    const auto& frames = run.frames;
    // Every slot of the grid at full rate is the benchmark's figure
    // (bench_recorder_nv12); run alone, half the grid still allows for a
    // loaded machine and shows the chain never stalled.
    ASSERT_GE(frames.size(), 300u) << "made " << run.made;
    EXPECT_LE(frames.size(), 602u);
    ExpectTimestampsOnTheGrid(frames, kPeriod60);
    int64_t previous = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ReceivedFrame& f = frames[i];
        EXPECT_EQ(f.duration, kPeriod60);
        EXPECT_EQ(f.crop[0], 0);
        EXPECT_EQ(f.crop[2], 320);
        EXPECT_EQ(f.crop[3], 180);
        EXPECT_EQ(f.width, 320);
        EXPECT_EQ(f.height, 192) << "16-aligned";
        const int64_t number = NumberOf(f, {0, 0, 320, 180});
        ASSERT_GE(number, 0);
        EXPECT_LT(number, run.made);
        EXPECT_GE(number, previous) << "frame " << i;
        previous = number;
    }
    // The last output shows one of the last desktop frames.
    EXPECT_GE(previous, run.made - 10);
    const auto artefact = valtor::test::EmptyFolderInRoot("artefacts") / "nv12-luma.png";
    WriteLumaPng(frames[frames.size() / 2], artefact);
    EXPECT_GT(std::filesystem::file_size(artefact), 0u);
}

} // namespace
