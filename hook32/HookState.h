#pragma once
// The library's process-wide state. Everything but the blocking flag and the
// two real-function pointers is guarded by the critical section; those two
// are read by the replacement functions on any game thread.
#include <atomic>
#include <cstdint>
#include <string>

#include "windows.h"

namespace hook {

struct HookState {
    CRITICAL_SECTION lock;
    int32_t referenceCount = 0;
    HANDLE setHookEvent = nullptr;
    HANDLE stopEvent = nullptr;
    HANDLE setUpTimer = nullptr;
    HANDLE watcherThread = nullptr;
    HANDLE removeHookMutex = nullptr;
    std::atomic<uint8_t> blocking{0};
    // The ways to the real GetRawInputData and GetRawInputBuffer while the
    // replacements are attached; null otherwise.
    PVOID realGetRawInputData = nullptr;
    PVOID realGetRawInputBuffer = nullptr;

    // Created when the library is attached to the process, deleted when it is
    // detached.
    HookState();
    ~HookState();
};

HookState& State();

// Under the critical section.
class StateLock {
public:
    StateLock() { EnterCriticalSection(&State().lock); }
    ~StateLock() { LeaveCriticalSection(&State().lock); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

// "QvxSetHookE_%X" and the like: a prefix and the process id in upper-case
// hexadecimal.
std::u16string WithProcessId(const char* prefix);

} // namespace hook
