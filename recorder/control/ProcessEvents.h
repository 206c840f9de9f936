#pragma once
// The two process-wide events of the host. "DVRSafeExit" marks a running
// instance for everyone (the settings application tests it too) and, once
// signalled, ends the heartbeat and the watchdog; the unnamed restart event
// is the one way any thread asks for the process to be started anew.
#include <windows.h>

namespace Core {
namespace ProcessEvents {

// Whether another instance holds "DVRSafeExit"; opens and closes at once.
bool AnotherInstanceRuns();
// Creates both events (manual reset, not signalled); false when either fails.
bool Create();
HANDLE ExitEvent();
HANDLE RestartEvent();
// Any thread may call it; the watchdog then ends the process.
void RequestRestart();

} // namespace ProcessEvents
} // namespace Core
