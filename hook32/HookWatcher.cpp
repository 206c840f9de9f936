#include "HookWatcher.h"

#include "HookState.h"
#include "InputDetours.h"

namespace hook {

void CALLBACK StartWatcher(PVOID, BOOLEAN) {
    StateLock lock;
    HookState& s = State();
    // Terminate took the timer away while this callback was on its way.
    if (!s.setUpTimer) return;
    DeleteTimerQueueTimer(nullptr, s.setUpTimer, nullptr);
    s.setUpTimer = nullptr;
    s.watcherThread = CreateThread(nullptr, 0, HookWatcher, s.stopEvent, 0, nullptr);
}

DWORD WINAPI HookWatcher(LPVOID stopEvent) {
    HookState& s = State();
    HANDLE waits[2] = {s.setHookEvent, static_cast<HANDLE>(stopEvent)};
    for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
        ResetEvent(s.setHookEvent);
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"QvxRemoveHookM");
        if (!mutex) continue;
        s.removeHookMutex = mutex;
        InstallInputDetours();
        waits[0] = mutex;
        s.blocking.store(1, std::memory_order_release);
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 && woke != WAIT_ABANDONED_0) break;
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        s.removeHookMutex = nullptr;
        s.blocking.store(0, std::memory_order_release);
        RemoveInputDetours();
        waits[0] = s.setHookEvent;
    }
    CloseHandle(stopEvent);
    return 0;
}

} // namespace hook
