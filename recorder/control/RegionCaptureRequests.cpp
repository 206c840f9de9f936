#include "control/RegionCaptureRequests.h"

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

namespace {

constexpr int32_t kComponent = kDvrManagerComponent;
// A running capture of this output kind is the one a toggle of `kind` ends.
constexpr int32_t kFileOutput = 0;
constexpr int32_t kStreamOutput = 2;

void LogKind(int32_t kind) {
    Logger::LogDebug(kComponent, kind == kRegionKindStream ? "Toggle Region Capture Streaming request received"
                                                           : "Toggle Region Capture Recording request received");
}

} // namespace

RegionCaptureStep StartRegionCaptureStep(const RegionCaptureFacts& facts) {
    if (facts.exclusiveFullScreen) {
        Logger::LogDebug(kComponent, "OnRegCaptureStart: should forbid response when in exclusive window mode.....\n");
        return RegionCaptureStep::kNothing;
    }
    LogKind(facts.kind);
    if (facts.kind == kRegionKindStream && !facts.streamingAllowed) return RegionCaptureStep::kNothing;
    if (facts.runningKind >= 0) return RegionCaptureStep::kNothing;
    return RegionCaptureStep::kOpenPicker;
}

RegionCaptureStep ToggleRegionCaptureStep(const RegionCaptureFacts& facts) {
    LogKind(facts.kind);
    const bool running = facts.runningKind >= 0;
    const int32_t own = facts.kind == kRegionKindStream ? kStreamOutput : kFileOutput;
    if (facts.kind == kRegionKindStream && !facts.streamingAllowed) return RegionCaptureStep::kNothing;
    if (running && facts.runningKind != own) return RegionCaptureStep::kNothing;
    if (facts.regionActive) return running ? RegionCaptureStep::kStopCapture : RegionCaptureStep::kNothing;
    if (running) return RegionCaptureStep::kNothing;
    if (facts.exclusiveFullScreen) {
        Logger::LogDebug(kComponent, "OnRegCaptureToggle: should not start when in exclusive window mode.....\n");
        return RegionCaptureStep::kNothing;
    }
    return RegionCaptureStep::kOpenPicker;
}

} // namespace Core
