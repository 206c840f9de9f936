#pragma once
// The recording host's messages to the settings application: posted to its
// event window, the first top-level window whose class name is exactly
// "QkEventWindowClass" (letter case and length included). The settings
// application may be absent; nothing here waits for it.
#include <windows.h>

#include <cstdint>

#include "control/GameInfo.h"
#include "core/SystemServices.h"

namespace Core {

class DVRSharedMemory;
class GameWindowServices;

// Usage kinds of WMQK_DVR_USAGE_EVENT.
enum class UsageKind : int32_t {
    RecordingStarted = 0,
    StreamStarted = 1,
    ReplaySaveAsked = 2,
    ScreenshotSaved = 3,
    RecordingStopped = 4, // lParam: the recording's length in seconds
    StreamStopped = 5, // lParam: the stream's length in seconds
};

class SettingsMessages {
public:
    // The first window of the class in enumeration order, or null.
    static HWND FirstSettingsWindow();
    // Posts to the first window of the class; false when there is none.
    static bool Post(UINT message, WPARAM wParam, LPARAM lParam);
    // A WM_COPYDATA record to the first window of the class, waiting at
    // most 100 ms; a found window counts as sent.
    static bool SendRecord(ULONG_PTR id, const void* data, DWORD size);
    // Record 1032: the saved screenshot's path with its terminating zero.
    static constexpr ULONG_PTR kScreenshotPathRecord = 1032;

    // The cached window while it still has the class, else a new search.
    HWND FindSettingsWindow();
    // Kinds 0 to 3 first store the game in front of `desktop` (when there is
    // one) in the shared block's running-game record and carry 0; kinds 4
    // and 5 carry the seconds and leave the record alone.
    void SendUsageEvent(UsageKind kind, int32_t seconds, const DesktopInfo* desktop, GameWindowServices* games,
                        DVRSharedMemory* shared);

private:
    HWND cached_ = nullptr;
};

} // namespace Core
