#pragma once
// The recorder controller as far as the host looks at it so far: the three
// capture state flags that decide whether push-to-talk is in force. The
// controller sets them as recordings, streams and instant replay start and
// stop.
#include <atomic>

namespace Core {

class DVRManager {
public:
    // A recording or stream capture has started and not yet stopped.
    bool IsCaptureInProgress() const { return captureInProgress_.load(); }
    // Set by the start request of instant replay, cleared when it stops.
    bool IsInstantReplayRunning() const { return instantReplayRunning_.load(); }
    // Set with "running" by the start request, cleared once the replay runs.
    bool IsInstantReplayStarting() const { return instantReplayStarting_.load(); }

    void SetCaptureInProgress(bool on) { captureInProgress_ = on; }
    void SetInstantReplayRunning(bool on) { instantReplayRunning_ = on; }
    void SetInstantReplayStarting(bool on) { instantReplayStarting_ = on; }

private:
    std::atomic<bool> captureInProgress_{false};
    std::atomic<bool> instantReplayRunning_{false};
    std::atomic<bool> instantReplayStarting_{false};
};

} // namespace Core
