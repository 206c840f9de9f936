// Window geometry and show state as programs query it: client area,
// minimised and maximised state, placement, and the composition's view of a
// window.
#include "win32/errors.h"
#include "window/Directory.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

namespace {

constexpr int32_t kThickFrame = 8;
constexpr int32_t kThinBorder = 1;
constexpr int32_t kCaption = 23;

bool Find(HWND hwnd, WindowInfo* info) {
    Directory* d = Directory::Get();
    if (!d || !d->Lookup(H(hwnd), info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowInfo info;
    if (!Find(hwnd, &info)) return FALSE;
    int32_t border = 0, caption = 0;
    if (info.style & WS_THICKFRAME) {
        border = kThickFrame;
    } else if (info.style & (WS_BORDER | WS_DLGFRAME)) {
        border = kThinBorder;
    }
    if ((info.style & WS_CAPTION) == WS_CAPTION) caption = kCaption;
    int32_t width = info.rect[2] - info.rect[0] - 2 * border;
    int32_t height = info.rect[3] - info.rect[1] - 2 * border - caption;
    *rect = RECT{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    return TRUE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    WindowInfo info;
    return Find(hwnd, &info) && (info.flags & kMinimized) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    WindowInfo info;
    return Find(hwnd, &info) && (info.flags & kMaximized) ? TRUE : FALSE;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowInfo info;
    if (!Find(hwnd, &info)) return FALSE;
    placement->flags = 0;
    placement->showCmd = (info.flags & kMinimized)   ? SW_SHOWMINIMIZED
                         : (info.flags & kMaximized) ? SW_SHOWMAXIMIZED
                                                     : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = RECT{info.rect[0], info.rect[1], info.rect[2], info.rect[3]};
    return TRUE;
}

HRESULT WINAPI DwmGetWindowAttribute(HWND hwnd, DWORD attribute, PVOID value, DWORD size) {
    if (!value) return E_POINTER;
    WindowInfo info;
    if (!Find(hwnd, &info)) return E_HANDLE;
    switch (attribute) {
    case DWMWA_EXTENDED_FRAME_BOUNDS:
        if (size != sizeof(RECT)) return E_INVALIDARG;
        *static_cast<RECT*>(value) = RECT{info.rect[0], info.rect[1], info.rect[2], info.rect[3]};
        return S_OK;
    case DWMWA_CLOAKED:
        if (size != sizeof(DWORD)) return E_INVALIDARG;
        *static_cast<DWORD*>(value) = 0;
        return S_OK;
    default: return E_INVALIDARG;
    }
}

} // extern "C"
