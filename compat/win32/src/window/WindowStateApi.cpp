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

struct FrameSizes {
    int32_t border;
    int32_t caption;
};

FrameSizes FrameOf(DWORD style) {
    FrameSizes f{0, 0};
    if (style & WS_THICKFRAME) {
        f.border = kThickFrame;
    } else if (style & (WS_BORDER | WS_DLGFRAME)) {
        f.border = kThinBorder;
    }
    if ((style & WS_CAPTION) == WS_CAPTION) f.caption = kCaption;
    return f;
}

// The client area within the window's rectangle, as offsets from its corner.
RECT ClientWithin(const WindowInfo& info) {
    const FrameSizes f = FrameOf(info.style);
    const int32_t width = info.rect[2] - info.rect[0] - 2 * f.border;
    const int32_t height = info.rect[3] - info.rect[1] - 2 * f.border - f.caption;
    const int32_t top = f.border + f.caption;
    return RECT{f.border, top, f.border + (width > 0 ? width : 0), top + (height > 0 ? height : 0)};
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
    const RECT within = ClientWithin(info);
    *rect = RECT{0, 0, within.right - within.left, within.bottom - within.top};
    return TRUE;
}

BOOL WINAPI GetWindowInfo(HWND hwnd, PWINDOWINFO out) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowInfo info;
    if (!Find(hwnd, &info)) return FALSE;
    const RECT within = ClientWithin(info);
    const FrameSizes f = FrameOf(info.style);
    out->rcWindow = RECT{info.rect[0], info.rect[1], info.rect[2], info.rect[3]};
    out->rcClient = RECT{info.rect[0] + within.left, info.rect[1] + within.top, info.rect[0] + within.right,
                         info.rect[1] + within.bottom};
    out->dwStyle = info.style;
    out->dwExStyle = info.exStyle;
    out->dwWindowStatus = GetForegroundWindow() == hwnd ? WS_ACTIVECAPTION : 0;
    out->cxWindowBorders = static_cast<UINT>(f.border);
    out->cyWindowBorders = static_cast<UINT>(f.border);
    out->atomWindowType = 0;
    out->wCreatorVersion = 0x0400;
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
