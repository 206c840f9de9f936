// Timer queues and their timers over the process's timer thread. Handles
// are the thread's keys: NULL is the default queue.
#include <cstdint>

#include "timerqueue/TimerThread.h"
#include "win32/errors.h"

using win32::timerqueue::TimerThread;

namespace {

// False for what cannot be a key: a handle wider than 32 bits, or
// INVALID_HANDLE_VALUE.
bool KeyOf(HANDLE handle, uint32_t& key) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value > UINT32_MAX || handle == INVALID_HANDLE_VALUE) return false;
    key = static_cast<uint32_t>(value);
    return true;
}

HANDLE HandleOf(uint32_t key) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(key)); }

// The queue and timer keys of a call on one timer, or false with
// ERROR_INVALID_HANDLE.
bool TimerKeys(HANDLE queue, HANDLE timer, uint32_t& queueKey, uint32_t& timerKey) {
    if (!KeyOf(queue, queueKey) || !KeyOf(timer, timerKey) || timerKey == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

HANDLE WINAPI CreateTimerQueue(void) { return HandleOf(TimerThread::Get().AddQueue()); }

BOOL WINAPI DeleteTimerQueueEx(HANDLE queue, HANDLE completionEvent) {
    uint32_t key = 0;
    if (!KeyOf(queue, key)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TimerThread::Get().RemoveQueue(key, completionEvent);
}

BOOL WINAPI DeleteTimerQueue(HANDLE queue) { return DeleteTimerQueueEx(queue, nullptr); }

BOOL WINAPI CreateTimerQueueTimer(PHANDLE newTimer, HANDLE queue, WAITORTIMERCALLBACK callback, PVOID parameter,
                                  DWORD dueMs, DWORD periodMs, ULONG) {
    if (!newTimer || !callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t key = 0;
    const uint32_t timer = KeyOf(queue, key) ? TimerThread::Get().Add(key, callback, parameter, dueMs, periodMs) : 0;
    if (timer == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *newTimer = HandleOf(timer);
    return TRUE;
}

BOOL WINAPI DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent) {
    uint32_t queueKey = 0, timerKey = 0;
    if (!TimerKeys(queue, timer, queueKey, timerKey)) return FALSE;
    return TimerThread::Get().Remove(queueKey, timerKey, completionEvent);
}

BOOL WINAPI ChangeTimerQueueTimer(HANDLE queue, HANDLE timer, ULONG dueMs, ULONG periodMs) {
    uint32_t queueKey = 0, timerKey = 0;
    if (!TimerKeys(queue, timer, queueKey, timerKey)) return FALSE;
    return TimerThread::Get().Change(queueKey, timerKey, dueMs, periodMs);
}

} // extern "C"
