#pragma once
// The recording host's process entry.
#include <windows.h>

namespace Core {

// Runs the host: single instance, core services and controller in their
// fixed order, heartbeat and watchdog, the event loop on the calling thread.
// Answers -1 on every path it returns by; a restart ends the process with
// exit code 0 from the watchdog instead.
int RunRecordingHost(HINSTANCE instance);

} // namespace Core
