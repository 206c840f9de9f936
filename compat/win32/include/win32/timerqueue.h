#pragma once
// Timer queues and their timers: one-shot or periodic callbacks, run one
// after another on the process's timer thread. A NULL queue is the default
// queue, which always exists; CreateTimerQueue makes others.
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
// NULL when the queue cannot be made.
HANDLE WINAPI CreateTimerQueue(void);
// Deletes the queue and every timer on it (the default queue cannot be
// deleted: ERROR_INVALID_HANDLE). CompletionEvent as for
// DeleteTimerQueueTimer, about a callback of any of the queue's timers.
BOOL WINAPI DeleteTimerQueueEx(HANDLE TimerQueue, HANDLE CompletionEvent);
// DeleteTimerQueueEx without waiting.
BOOL WINAPI DeleteTimerQueue(HANDLE TimerQueue);
// TimerQueue is NULL (the default queue) or a queue of CreateTimerQueue;
// Period 0 fires once. A timer is named together with its own queue.
BOOL WINAPI CreateTimerQueueTimer(PHANDLE phNewTimer, HANDLE TimerQueue, WAITORTIMERCALLBACK Callback, PVOID Parameter,
                                  DWORD DueTime, DWORD Period, ULONG Flags);
// CompletionEvent NULL: do not wait (FALSE with ERROR_IO_PENDING when the
// callback is running; the timer is deleted all the same);
// INVALID_HANDLE_VALUE: wait for a running callback; an event: set it once
// no callback of the timer runs any more.
BOOL WINAPI DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent);
// New due time and period from now on; a fired one-shot timer stays spent.
BOOL WINAPI ChangeTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, ULONG DueTime, ULONG Period);
}

// Multimedia timers (winmm), on the same queue thread. A callback may kill
// its own timer; timeKillEvent never waits for a running callback.
typedef void(CALLBACK* LPTIMECALLBACK)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIMERR_NOERROR 0u
#define MMSYSERR_INVALPARAM 11u

extern "C" {
// The timer's id, or 0 when the delay is 0 or no callback is given.
UINT WINAPI timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
UINT WINAPI timeKillEvent(UINT uTimerID);
}
