// Window classes: registered per process, as on the platform.
#include <algorithm>

#include "core/Wide.h"
#include "win32/errors.h"
#include "window/Classes.h"
#include "window/ProcessState.h"

using namespace win32;
using namespace win32::window;

namespace win32::window {

// The name is either a string or an atom carried in the pointer value; IS_INTRESOURCE tells them
// apart, so an atom is never read as text. A null name counts as atom 0, which no class is given,
// and finds nothing. The shared_ptr keeps the class usable after the lock is released, even if it
// is unregistered meanwhile. The last error is left to the caller.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
    ProcessState& ps = ProcessState::Get();
    std::lock_guard<std::mutex> g(ps.classMu);
    for (auto& c : ps.classes) {
        if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                 : EqualsNoCase(c->name, WView(name)))
            return c;
    }
    return nullptr;
}

ATOM RegisterWindowClass(const WNDCLASSEXW* wc, bool ansi) {
    // The pointer test has to come before WLen, which would otherwise read an atom as an address.
    // Names of 1 to 255 units pass.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
        !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbWndExtra > 40000 ||
        WLen(wc->lpszClassName) == 0 || WLen(wc->lpszClassName) > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ProcessState& ps = ProcessState::Get();
    // Held from the duplicate check to push_back, so two threads cannot both register one name.
    std::lock_guard<std::mutex> g(ps.classMu);
    std::u16string_view name = WView(wc->lpszClassName);
    for (auto& c : ps.classes)
        if (EqualsNoCase(c->name, name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    // Unregistering gives no atom back, so the counter only moves on. 0 means it has run out, and
    // 0 is also the failure result, so no class may get it.
    if (ps.nextAtom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    // A copy, as the caller's buffer need not outlive the call.
    c->name = std::u16string(name);
    c->atom = ps.nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->ansi = ansi;
    ps.classes.push_back(c);
    return c->atom;
}

} // namespace win32::window

extern "C" ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) { return RegisterWindowClass(wc, false); }

extern "C" ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Filled by position, so the order has to follow WNDCLASSEXW; the closing nullptr is the small
    // icon, which the older structure lacks.
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

extern "C" BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ProcessState& ps = ProcessState::Get();
    std::lock_guard<std::mutex> g(ps.classMu);
    for (auto it = ps.classes.begin(); it != ps.classes.end(); ++it) {
        const auto& c = *it;
        if (IS_INTRESOURCE(className) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))
                                      : EqualsNoCase(c->name, WView(className))) {
            if (c->windows.load() > 0) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
            // Drops only the list's reference; a holder from FindClass keeps the object. The
            // reference c dangles from here on, hence the immediate return.
            ps.classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

extern "C" BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
    // A null argument is reported like an unknown class.
    auto c = className && wc ? FindClass(className) : nullptr;
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style,      c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                      c->cursor,           c->background, nullptr, className,   c->iconSmall};
    // The atom is never 0 for a registered class, so it also serves as TRUE.
    return c->atom;
}

extern "C" HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) { return LoadIconW(instance, name); }
