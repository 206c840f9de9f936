// The library's exports, called by the loader that put it into the game.
#include "ExcludedProcess.h"
#include "GameId.h"
#include "HookState.h"
#include "HookWatcher.h"
#include "InputDetours.h"

namespace {

// The critical section exists from library attach to detach.
hook::HookState& g_attached = hook::State();

constexpr DWORD kSetUpDelayMs = 5000;

bool SetUpHook() {
    hook::HookState& s = hook::State();
    s.setHookEvent = CreateEventW(nullptr, TRUE, FALSE, hook::WithProcessId("QvxSetHookE_").c_str());
    s.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.setHookEvent || !s.stopEvent) {
        if (s.setHookEvent) CloseHandle(s.setHookEvent);
        if (s.stopEvent) CloseHandle(s.stopEvent);
        s.setHookEvent = nullptr;
        s.stopEvent = nullptr;
        return false;
    }
    ++s.referenceCount;
    if (!CreateTimerQueueTimer(&s.setUpTimer, nullptr, hook::StartWatcher, nullptr, kSetUpDelayMs, 0,
                               WT_EXECUTEONLYONCE))
        s.setUpTimer = nullptr;
    hook::WriteGameId();
    return true;
}

void CloseAndClear(HANDLE* handle) {
    if (*handle) CloseHandle(*handle);
    *handle = nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Init() {
    hook::StateLock lock;
    hook::HookState& s = hook::State();
    WCHAR path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const bool excluded = hook::IsExcludedProcess(std::u16string_view(path, length < MAX_PATH ? length : MAX_PATH));
    if (s.referenceCount != 0 || excluded)
        ++s.referenceCount;
    else
        SetUpHook();
    return 0;
}

__attribute__((visibility("default"))) void Terminate() {
    HANDLE pendingTimer = nullptr;
    {
        hook::StateLock lock;
        hook::HookState& s = hook::State();
        if (s.referenceCount == 1) {
            s.blocking.store(0, std::memory_order_release);
            if (s.stopEvent) SetEvent(s.stopEvent);
            if (s.watcherThread) {
                // The watcher ends at once on the stop event. Waiting for it whole
                // (not a fixed time) keeps it from running on in unloaded code.
                WaitForSingleObject(s.watcherThread, INFINITE);
                s.stopEvent = nullptr; // the watcher closed it
            } else {
                pendingTimer = s.setUpTimer;
                s.setUpTimer = nullptr;
                CloseAndClear(&s.stopEvent);
            }
            // The watcher ends with the replacements attached when it is stopped
            // while blocking; they must go before the library can be unloaded, or
            // the game's next raw-input call runs into unmapped code.
            hook::RemoveInputDetours();
            CloseAndClear(&s.watcherThread);
            CloseAndClear(&s.setHookEvent);
            CloseAndClear(&s.removeHookMutex);
            hook::DeleteGameIds();
        }
        if (s.referenceCount > 0) --s.referenceCount;
    }
    // Outside the lock, which a callback on its way waits for: delete the timer
    // and wait for such a callback to return before the library may go.
    if (pendingTimer) DeleteTimerQueueTimer(nullptr, pendingTimer, INVALID_HANDLE_VALUE);
}

} // extern "C"
