// Installing and removing the low-level keyboard and mouse hooks.
#include "hook/LowLevelHooks.h"
#include "win32/errors.h"
#include "win32/thread.h"

using win32::hook::LowLevelHooks;

extern "C" HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (idHook != WH_KEYBOARD_LL && idHook != WH_MOUSE_LL) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!proc) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    if (threadId != 0) {
        SetLastError(ERROR_GLOBAL_ONLY_HOOK);
        return nullptr;
    }
    // The calls arrive through the installing thread's queue.
    MSG unused;
    PeekMessageW(&unused, nullptr, 0, 0, PM_NOREMOVE);
    return LowLevelHooks::Get().Install(idHook, proc, GetCurrentThreadId());
}

extern "C" BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    if (!LowLevelHooks::Get().Remove(hook)) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" LRESULT WINAPI CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }
