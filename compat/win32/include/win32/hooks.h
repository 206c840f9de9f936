#pragma once
// Low-level keyboard and mouse hooks (WH_KEYBOARD_LL, WH_MOUSE_LL): global
// only, called on the installing thread for each key or mouse event raised
// through the injection interface (win32/inject.h) after the hook went in,
// while that thread gets or peeks at its messages.
//
// The simulated machine has no input chain to cut: each hook sees every
// event whatever another hook answers, CallNextHookEx answers 0 (the end of
// the chain), and a hook that swallows an event (answers non-zero) keeps it
// from no other reader of the layer (raw input, the cursor position).
#include "win32/window.h"

VALTOR_DECLARE_HANDLE(HHOOK);

typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

#define WH_KEYBOARD_LL 13
#define WH_MOUSE_LL 14

#define HC_ACTION 0

// KBDLLHOOKSTRUCT flags.
#define LLKHF_EXTENDED 0x00000001u
#define LLKHF_INJECTED 0x00000010u
#define LLKHF_ALTDOWN 0x00000020u
#define LLKHF_UP 0x00000080u

struct KBDLLHOOKSTRUCT {
    DWORD vkCode;
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
typedef KBDLLHOOKSTRUCT* PKBDLLHOOKSTRUCT;

// Screen position after the event; mouseData carries the wheel delta in its
// high word for WM_MOUSEWHEEL.
struct MSLLHOOKSTRUCT {
    POINT pt;
    DWORD mouseData;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
typedef MSLLHOOKSTRUCT* PMSLLHOOKSTRUCT;

extern "C" {
// Null with ERROR_INVALID_HOOK_FILTER for other kinds, ERROR_INVALID_FILTER_PROC
// without a procedure, ERROR_GLOBAL_ONLY_HOOK with a thread id.
HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
// FALSE with ERROR_INVALID_HOOK_HANDLE for a hook that is not installed.
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
}
