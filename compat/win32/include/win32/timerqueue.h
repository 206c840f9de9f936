#pragma once
// Timer-queue timers on the process's default queue: one-shot or periodic
// callbacks run on the queue's own thread.
#include "win32/base.h"

typedef void(CALLBACK* WAITORTIMERCALLBACK)(PVOID lpParameter, BOOLEAN TimerOrWaitFired);

#define WT_EXECUTEDEFAULT 0x00000000u
#define WT_EXECUTEINIOTHREAD 0x00000001u
#define WT_EXECUTEINWAITTHREAD 0x00000004u
#define WT_EXECUTEONLYONCE 0x00000008u
#define WT_EXECUTELONGFUNCTION 0x00000010u
#define WT_EXECUTEINTIMERTHREAD 0x00000020u
#define WT_EXECUTEINPERSISTENTTHREAD 0x00000080u

extern "C" {
// TimerQueue must be NULL (the default queue); Period 0 fires once.
BOOL WINAPI CreateTimerQueueTimer(PHANDLE phNewTimer, HANDLE TimerQueue, WAITORTIMERCALLBACK Callback,
                                  PVOID Parameter, DWORD DueTime, DWORD Period, ULONG Flags);
// CompletionEvent NULL: do not wait (FALSE with ERROR_IO_PENDING when the
// callback is running; the timer is deleted all the same);
// INVALID_HANDLE_VALUE: wait for a running callback; an event: set it once
// no callback of the timer runs any more.
BOOL WINAPI DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent);
}
