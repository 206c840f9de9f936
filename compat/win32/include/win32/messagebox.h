#pragma once
// Message boxes. Nobody sits at the simulated machine: each box is recorded
// as one JSON line in shell/message-boxes (process, owner, text, caption,
// style and the answer given) and answered at once, with the next answer a
// test queued through ValtorQueueMessageBoxAnswer, else with the box's
// answer that changes nothing (OK for MB_OK, No for Yes/No, Cancel where the
// box has it, Abort for Abort/Retry/Ignore).
#include "win32/window.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON2 0x00000100u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

extern "C" {
// 0 with ERROR_INVALID_PARAMETER for an unknown button set, with
// ERROR_INVALID_WINDOW_HANDLE for an owner that is not a window.
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Test side: the answer of the next message box of any process of the
// machine root, first queued first used. An answer the box does not offer
// is used up all the same and the box gets its default.
BOOL WINAPI ValtorQueueMessageBoxAnswer(int answer);
}
