#pragma once
// What a display change does to instant replay that is running: restart it
// (silently, with the reason in the log) when the desktop it captures can
// no longer be captured the same way, or keep it. The answer depends only on
// the desktop before and after the change, so the rules can be followed
// without a pipeline.
#include <cstdint>
#include <string>

namespace Core {

struct DisplayChangeFacts {
    bool sizeChanged = false;
    // The desktop's per-frame capture state after the change.
    int32_t captureState = 1;
    bool desktopRecordingEnabled = true;
    bool fullScreen = false;
    // The desktop chosen now differs from the one captured and holds an
    // exclusive full-screen game.
    bool switchedToFullScreenDisplay = false;
    bool compositionEnabled = true;
    std::string oldName, newName;
};

// The log line naming the reason for a restart, checked in order (size,
// protected playback, desktop protection, a switch of display, composition
// off), or "" when instant replay keeps running.
std::string InstantReplayRestartReason(const DisplayChangeFacts& facts);

} // namespace Core
