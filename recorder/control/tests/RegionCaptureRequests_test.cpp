#include "control/RegionCaptureRequests.h"

#include <gtest/gtest.h>

#include <string>

#include "ControlTestSupport.h"

namespace {

using Core::RegionCaptureFacts;
using Core::RegionCaptureStep;

constexpr int32_t kNone = -1, kFile = 0, kStream = 2;
constexpr auto kNothing = RegionCaptureStep::kNothing;
constexpr auto kStop = RegionCaptureStep::kStopCapture;
constexpr auto kOpen = RegionCaptureStep::kOpenPicker;

struct Case {
    const char* name;
    int32_t kind;
    bool streamingAllowed;
    bool exclusiveFullScreen;
    int32_t running;
    bool regionActive;
    RegionCaptureStep step;
    const char* line; // the one log line the request writes
};

RegionCaptureFacts FactsOf(const Case& c) {
    RegionCaptureFacts f;
    f.kind = c.kind;
    f.streamingAllowed = c.streamingAllowed;
    f.exclusiveFullScreen = c.exclusiveFullScreen;
    f.runningKind = c.running;
    f.regionActive = c.regionActive;
    return f;
}

constexpr const char* kRecordingLine = "Toggle Region Capture Recording request received";
constexpr const char* kStreamingLine = "Toggle Region Capture Streaming request received";

TEST(RegionCaptureRequests, StartOpensThePickerOnlyOverAnIdleDesktop) {
    const char* fullScreen = "OnRegCaptureStart: should forbid response when in exclusive window mode";
    const Case cases[] = {
        {"recording, nothing runs", 1, false, false, kNone, false, kOpen, kRecordingLine},
        {"stream, streaming allowed", 2, true, false, kNone, false, kOpen, kStreamingLine},
        {"stream, streaming not allowed", 2, false, false, kNone, false, kNothing, kStreamingLine},
        {"recording needs no streaming permission", 1, false, false, kNone, true, kOpen, kRecordingLine},
        {"a recording runs", 1, true, false, kFile, false, kNothing, kRecordingLine},
        {"a stream runs", 2, true, false, kStream, false, kNothing, kStreamingLine},
        {"exclusive full screen, before any other check", 2, false, true, kStream, false, kNothing, fullScreen},
        {"exclusive full screen, nothing runs", 1, true, true, kNone, false, kNothing, fullScreen},
    };
    for (const Case& c : cases) {
        controltest::LogCapture log;
        EXPECT_EQ(Core::StartRegionCaptureStep(FactsOf(c)), c.step) << c.name;
        EXPECT_EQ(log.Count(c.line), 1u) << c.name << "\n" << log.Text();
        EXPECT_EQ(log.Count("request received") + log.Count("exclusive window mode"), 1u) << c.name;
    }
}

TEST(RegionCaptureRequests, ToggleEndsItsOwnRegionCaptureAndOpensThePickerOtherwise) {
    const char* fullScreen = "OnRegCaptureToggle: should not start when in exclusive window mode";
    const Case cases[] = {
        {"recording, nothing runs", 1, false, false, kNone, false, kOpen, kRecordingLine},
        {"stream, nothing runs", 2, true, false, kNone, false, kOpen, kStreamingLine},
        {"stream, streaming not allowed", 2, false, false, kNone, false, kNothing, kStreamingLine},
        {"the region recording runs", 1, false, false, kFile, true, kStop, kRecordingLine},
        {"the region stream runs", 2, true, false, kStream, true, kStop, kStreamingLine},
        {"the region stream, streaming since forbidden", 2, false, false, kStream, true, kNothing, kStreamingLine},
        // A whole-desktop capture of the same kind is not the toggle's.
        {"a plain recording runs", 1, false, false, kFile, false, kNothing, kRecordingLine},
        {"a plain stream runs", 2, true, false, kStream, false, kNothing, kStreamingLine},
        // The other kind's capture is left alone, region or not.
        {"recording toggle, a stream runs", 1, true, false, kStream, true, kNothing, kRecordingLine},
        {"stream toggle, a recording runs", 2, true, false, kFile, true, kNothing, kStreamingLine},
        // Region mode left on without a capture: nothing to end, no picker.
        {"region mode, nothing runs", 1, false, false, kNone, true, kNothing, kRecordingLine},
        {"exclusive full screen", 1, false, true, kNone, false, kNothing, fullScreen},
        // Ending a region capture needs no look at the desktop.
        {"exclusive full screen, the region recording runs", 1, false, true, kFile, true, kStop, kRecordingLine},
    };
    for (const Case& c : cases) {
        controltest::LogCapture log;
        EXPECT_EQ(Core::ToggleRegionCaptureStep(FactsOf(c)), c.step) << c.name;
        EXPECT_EQ(log.Count(c.line), 1u) << c.name << "\n" << log.Text();
    }
}

} // namespace
