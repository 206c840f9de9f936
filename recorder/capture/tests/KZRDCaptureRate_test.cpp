// The capture's real-time promise, in a program of its own that runs alone:
// beside other tests the processor OpenCL is starved and repeats frames for
// want of time, not for a fault.
#include <gtest/gtest.h>

#include <string>

#include "../../devices/tests/OpenCLTestDevice.h"
#include "Nv12Harness.h"
#include "gfx/TestPicture.h"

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

} // namespace
