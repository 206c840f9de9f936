#pragma once
// The region picker's commands: whether a request opens the settings
// application's picker, stops the region capture it started, or does
// nothing. The answer depends only on what runs, so the rules can be
// followed without a pipeline; each refusal writes its own log line.
#include <cstdint>

namespace Core {

struct RegionCaptureFacts {
    int32_t kind = 1; // 1 recording to a file, 2 stream
    bool streamingAllowed = false;
    bool exclusiveFullScreen = false;
    // The running capture's output kind (OutputTarget), or -1.
    int32_t runningKind = -1;
    // Region-capture mode is on, or a region capture was asked for.
    bool regionActive = false;
};

enum class RegionCaptureStep : int32_t { kNothing, kStopCapture, kOpenPicker };

// The start commands (recording and stream): the picker opens only when no
// capture runs and no exclusive full-screen game holds the desktop.
RegionCaptureStep StartRegionCaptureStep(const RegionCaptureFacts& facts);
// The toggle hotkeys: a second press ends the region capture the first one
// led to.
RegionCaptureStep ToggleRegionCaptureStep(const RegionCaptureFacts& facts);

// The region kind the picker offers, in the shared block.
constexpr int32_t kRegionKindRecording = 1;
constexpr int32_t kRegionKindStream = 2;

} // namespace Core
