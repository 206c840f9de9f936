#pragma once
// The watcher: started by the set-up timer, it waits for the recording
// host's signal and withholds the mouse until the host releases its mutex.
#include "windows.h"

namespace hook {

// The set-up timer's callback.
void CALLBACK StartWatcher(PVOID parameter, BOOLEAN fired);
// The watcher thread; its parameter is the stop event.
DWORD WINAPI HookWatcher(LPVOID stopEvent);

} // namespace hook
