/*
 * Exports the waitable timer calls of the Win32 API. SetWaitableTimer turns either form of due
 * time into nanoseconds on the clock of WaitableTimer::NowNs and passes it to Arm; the other calls
 * map flags and names onto the shared object templates or cancel the timer.
 */
#include <ctime>

#include "kernel/KernelObjects.h"
#include "kernel/WaitableTimer.h"
#include "win32/kernel.h"

using namespace win32;

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;
} // namespace

extern "C" HANDLE WINAPI CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpTimerName, DWORD dwFlags,
                                                DWORD dwDesiredAccess) {
    bool manual = dwFlags & CREATE_WAITABLE_TIMER_MANUAL_RESET;
    return CreateKernelObject<WaitableTimer>(lpTimerName, dwDesiredAccess,
                                             [&](ObjectSlot& slot) { WaitableTimer::Init(slot, manual); });
}

extern "C" HANDLE WINAPI CreateWaitableTimerW(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, LPCWSTR lpTimerName) {
    return CreateWaitableTimerExW(sa, lpTimerName, bManualReset ? CREATE_WAITABLE_TIMER_MANUAL_RESET : 0,
                                  TIMER_ALL_ACCESS);
}

extern "C" HANDLE WINAPI OpenWaitableTimerW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpTimerName) {
    return OpenKernelObject<WaitableTimer>(lpTimerName, dwDesiredAccess);
}

extern "C" BOOL WINAPI SetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                                        PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID, BOOL) {
    if (!lpDueTime || lPeriod < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Completion routines run as APCs in alertable waits, which this layer
    // does not deliver.
    if (pfnCompletionRoutine) {
        // Refused before the handle is looked up, so an earlier setting of the timer stays in
        // force.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto timer = LookupObject<WaitableTimer>(hTimer, TIMER_MODIFY_STATE);
    if (!timer) return FALSE;
    uint64_t now = WaitableTimer::NowNs();
    int64_t due = lpDueTime->QuadPart;
    uint64_t dueNs;
    if (due < 0) {
        // Negative means relative, in 100-ns units: -10000000 becomes 1000000000 ns, one second
        // from now.
        dueNs = now + static_cast<uint64_t>(-due) * 100;
    } else {
        // Absolute UTC time: carried over to the monotonic clock as of now.
        struct timespec ts;
        // The conversion happens once, so a later change of the system time does not move the due
        // time.
        clock_gettime(CLOCK_REALTIME, &ts);
        int64_t nowUtc = static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kEpochDifference;
        // A time already past becomes `now`, which also keeps the subtraction from going negative.
        // One 50 units ahead gives now + 5000 ns.
        dueNs = due <= nowUtc ? now : now + static_cast<uint64_t>(due - nowUtc) * 100;
    }
    timer->Arm(dueNs, static_cast<uint32_t>(lPeriod));
    return TRUE;
}

extern "C" BOOL WINAPI CancelWaitableTimer(HANDLE hTimer) {
    auto timer = LookupObject<WaitableTimer>(hTimer, TIMER_MODIFY_STATE);
    if (!timer) return FALSE;
    timer->Cancel();
    return TRUE;
}
