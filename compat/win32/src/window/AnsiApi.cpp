// The narrow forms of the window calls, over the wide ones: names and text
// are widened on the way in and narrowed on the way out.
#include <string>
#include <vector>

#include "core/Wide.h"
#include "win32/errors.h"
#include "window/AnsiText.h"
#include "window/Classes.h"

using namespace win32;
using namespace win32::window;

namespace {

// A narrow name, class atom or resource id as the wide calls take it: an
// atom passes as it is, null stays null.
class WideName {
public:
    explicit WideName(LPCSTR s) : text_(s && !IS_INTRESOURCE(s) ? Widen(s) : std::u16string()), source_(s) {}
    LPCWSTR Get() const {
        if (!source_) return nullptr;
        return IS_INTRESOURCE(source_) ? reinterpret_cast<LPCWSTR>(source_) : text_.c_str();
    }

private:
    std::u16string text_;
    LPCSTR source_;
};

// The whole text of a window through its WM_GETTEXT, as a narrow caller
// asks for it.
template <class Send> std::string TextBySend(Send send) {
    const LRESULT length = send(WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::vector<WCHAR> wide(static_cast<size_t>(length) + 1, 0);
    const LRESULT got = send(WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()));
    return Narrow(std::u16string_view(wide.data(), got > 0 ? static_cast<size_t>(got) : 0));
}

// A message with narrow text sent on through a wide send.
template <class Send> LRESULT SendNarrow(Send send, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: {
        if (!lParam) break;
        const std::u16string text = Widen(reinterpret_cast<LPCSTR>(lParam));
        return send(msg, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_GETTEXT:
        if (!lParam) break;
        return CopyNarrow(TextBySend(send), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(TextBySend(send).size());
    default: break;
    }
    return send(msg, wParam, lParam);
}

// The title as GetWindowTextW reads it (empty for what is not a window).
std::string NarrowTitle(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return std::string();
    std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
    const int n = GetWindowTextW(hwnd, text.data(), length + 1);
    return Narrow(std::u16string_view(text.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

WNDCLASSEXW WideClass(const WNDCLASSEXA& a, LPCWSTR className) {
    // The menu name is not kept by the layer; it only has to be valid.
    return WNDCLASSEXW{sizeof(WNDCLASSEXW), a.style,     a.lpfnWndProc, a.cbClsExtra,
                       a.cbWndExtra,        a.hInstance, a.hIcon,       a.hCursor,
                       a.hbrBackground,     nullptr,     className,     a.hIconSm};
}

} // namespace

extern "C" {

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const WideName name(wc->lpszClassName);
    const WNDCLASSEXW wide = WideClass(*wc, name.Get());
    return RegisterWindowClass(&wide, true);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                         wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                         wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    return UnregisterClassW(WideName(className).Get(), instance);
}

BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc) {
    WNDCLASSEXW wide{};
    if (!wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    const BOOL atom = GetClassInfoExW(instance, WideName(className).Get(), &wide);
    if (!atom) return FALSE;
    *wc = WNDCLASSEXA{sizeof(WNDCLASSEXA), wide.style,     wide.lpfnWndProc, wide.cbClsExtra,
                      wide.cbWndExtra,     wide.hInstance, wide.hIcon,       wide.hCursor,
                      wide.hbrBackground,  nullptr,        className,        wide.hIconSm};
    return atom;
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageW(instance, WideName(name).Get(), type, cx, cy, flags);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadIconW(instance, WideName(name).Get()); }

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) { return LoadCursorW(instance, WideName(name).Get()); }

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(exStyle, WideName(className).Get(), WideName(windowName).Get(), style, x, y, width, height,
                           parent, menu, instance, param);
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: return SetWindowTextA(hwnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT: return GetWindowTextA(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthA(hwnd);
    // The narrow CREATESTRUCTA is not read by the default answer.
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) { return GetWindowLongPtrW(hwnd, index); }
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    return SetWindowLongPtrW(hwnd, index, value);
}
LONG WINAPI GetWindowLongA(HWND hwnd, int index) { return GetWindowLongW(hwnd, index); }
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) { return SetWindowLongW(hwnd, index, value); }

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WCHAR name[257];
    const int n = GetClassNameW(hwnd, name, 257);
    if (n == 0) return 0;
    return CopyNarrow(Narrow(std::u16string_view(name, static_cast<size_t>(n))), buffer, maxCount);
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return CopyNarrow(NarrowTitle(hwnd), buffer, maxCount);
}

int WINAPI GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(NarrowTitle(hwnd).size()); }

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    return SetWindowTextW(hwnd, text ? Widen(text).c_str() : nullptr);
}

HWND WINAPI FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    return FindWindowExW(parent, childAfter, WideName(className).Get(), WideName(windowName).Get());
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    return FindWindowExA(nullptr, nullptr, className, windowName);
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) { return SetPropW(hwnd, WideName(name).Get(), data); }
HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) { return GetPropW(hwnd, WideName(name).Get()); }
HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) { return RemovePropW(hwnd, WideName(name).Get()); }

UINT WINAPI RegisterWindowMessageA(LPCSTR name) { return RegisterWindowMessageW(WideName(name).Get()); }

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return GetMessageW(msg, hwnd, filterMin, filterMax);
}
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    return PeekMessageW(msg, hwnd, filterMin, filterMax, removeMsg);
}
LRESULT WINAPI DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }
BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, msg, wParam, lParam);
}
BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(threadId, msg, wParam, lParam);
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendNarrow([&](UINT m, WPARAM w, LPARAM l) { return SendMessageW(hwnd, m, w, l); }, msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                                   PDWORD_PTR result) {
    // The call's own answer (0 for a failure or timeout) is kept apart from
    // the window's result, which the narrow conversion may rewrite.
    LRESULT ok = 1;
    const LRESULT answer = SendNarrow(
        [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            DWORD_PTR r = 0;
            if (!ok) return 0;
            ok = SendMessageTimeoutW(hwnd, m, w, l, flags, timeoutMs, &r);
            return ok ? static_cast<LRESULT>(r) : 0;
        },
        msg, wParam, lParam);
    if (ok && result) *result = static_cast<DWORD_PTR>(answer);
    return ok;
}

BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendNotifyMessageW(hwnd, msg, wParam, lParam);
}

} // extern "C"
