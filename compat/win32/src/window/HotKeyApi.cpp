// Global hot keys: machine-wide, one owner per key combination.
#include "win32/errors.h"
#include "window/Directory.h"
#include "window/ProcessState.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

extern "C" BOOL WINAPI RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    Directory* dir = Directory::Get();
    // A key code of 0 is accepted: the combination is then the modifiers
    // alone, which no key press completes (programs offer mouse-button
    // hotkeys this way and fall back to raw input when they must).
    if (!dir || (modifiers & ~static_cast<UINT>(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT)) ||
        vk > 0xFE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t tid = ProcessState::ThreadId();
    if (hwnd) {
        auto w = ProcessState::Get().Window(H(hwnd));
        if (!w || w->destroying) {
            SetLastError(dir->Exists(H(hwnd)) ? ERROR_WINDOW_OF_OTHER_THREAD : ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->ownerTid != tid) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return FALSE;
        }
    } else if (!ProcessState::CurrentQueue()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    HotKeyRecord r{H(hwnd),
                   id,
                   modifiers & ~static_cast<UINT>(MOD_NOREPEAT),
                   vk,
                   ProcessState::Get().Pid(),
                   tid,
                   ProcessState::Get().Start()};
    uint32_t err = dir->AddHotKey(r);
    if (err) {
        // A combination held by a process that ended is free again.
        dir->ReclaimDead();
        err = dir->AddHotKey(r);
    }
    if (err) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI UnregisterHotKey(HWND hwnd, int id) {
    Directory* dir = Directory::Get();
    if (!dir || !dir->RemoveHotKey(H(hwnd), ProcessState::Get().Pid(), ProcessState::ThreadId(), id)) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    return TRUE;
}
