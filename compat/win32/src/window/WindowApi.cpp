// Windows: creation and destruction, the default procedure, lookups and
// enumeration in the machine-wide directory, properties and geometry.
#include <cstring>
#include <string>

#include "core/Liveness.h"
#include "core/Wide.h"
#include "win32/errors.h"
#include "win32/shellwindows.h"
#include "window/Classes.h"
#include "window/Directory.h"
#include "window/Foreign.h"
#include "window/ProcessState.h"
#include "window/Router.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

namespace {

Directory* Dir() {
    Directory* d = Directory::Get();
    if (!d) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return d;
}

bool Lookup(HWND hwnd, WindowInfo* info) {
    Directory* d = Dir();
    if (!d) return false;
    if (!d->Lookup(H(hwnd), info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Property names may be atoms; those are kept as "#<number>".
bool PropName(LPCWSTR name, std::u16string* out) {
    if (!name) return false;
    if (IS_INTRESOURCE(name)) {
        *out = Widen("#" + std::to_string(reinterpret_cast<uintptr_t>(name)));
        return true;
    }
    *out = std::u16string(WView(name));
    return !out->empty() && out->size() <= kPropNameLen;
}

int CopyText(const std::u16string& s, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    int n = static_cast<int>(std::min<size_t>(s.size(), static_cast<size_t>(maxCount - 1)));
    std::memcpy(buffer, s.data(), static_cast<size_t>(n) * 2);
    buffer[n] = 0;
    return n;
}

// Drops what the layer keeps of a window after its last message.
void Forget(const std::shared_ptr<LocalWindow>& w) {
    w->destroying = true;
    Directory::Get()->RemoveWindow(w->handle);
    ProcessState::Get().RemoveWindow(w->handle);
    w->queue->DropWindow(w->handle);
    if (w->cls) w->cls->windows.fetch_sub(1);
}

void DestroyTree(const std::shared_ptr<LocalWindow>& w, int depth) {
    // Children and owned windows of the same thread go first, as on the platform.
    if (depth < 64)
        for (auto& other : ProcessState::Get().WindowsOfThread(w->ownerTid)) {
            WindowInfo info;
            if (other == w || other->inDestroy || !Directory::Get()->Lookup(other->handle, &info)) continue;
            if (info.parent == w->handle) {
                other->inDestroy = true;
                DestroyTree(other, depth + 1);
            }
        }
    Router::CallLocal(*w, WM_DESTROY, 0, 0);
    Router::CallLocal(*w, WM_NCDESTROY, 0, 0);
    Forget(w);
}

const RECT kDesktopRect{0, 0, 1920, 1080};

} // namespace

extern "C" HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID param) {
    auto cls = className ? FindClass(className) : nullptr;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Directory* dir = Dir();
    if (!dir) return nullptr;
    uint32_t flags = 0;
    uint32_t parentHandle = 0;
    if (parent == HWND_MESSAGE) {
        flags |= kMessageOnly;
    } else if (parent) {
        if (!dir->Exists(H(parent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        parentHandle = H(parent);
        if (style & WS_CHILD) flags |= kChild;
    } else if (style & WS_CHILD) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    if (style & WS_VISIBLE) flags |= kVisible;
    auto queue = ProcessState::CurrentQueue();
    if (!queue) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto fix = [](int v) { return v == CW_USEDEFAULT ? 0 : v; };
    NewWindow nw{queue->Tid(),
                 queue->Slot(),
                 flags,
                 style,
                 exStyle,
                 parentHandle,
                 {fix(x), fix(y), fix(x) + fix(width), fix(y) + fix(height)},
                 cls->name,
                 WView(windowName)};
    uint32_t handle = dir->AddWindow(nw);
    if (!handle) {
        dir->ReclaimDead();
        handle = dir->AddWindow(nw);
        if (!handle) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    auto w = std::make_shared<LocalWindow>();
    w->handle = handle;
    w->ownerTid = queue->Tid();
    w->queue = queue;
    w->cls = cls;
    w->proc = cls->proc;
    w->instance = instance;
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    cls->windows.fetch_add(1);
    ProcessState::Get().AddWindow(w);

    CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    const HWND hwnd = W(handle);
    if (!Router::CallLocal(*w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        Router::CallLocal(*w, WM_NCDESTROY, 0, 0);
        Forget(w);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (Router::CallLocal(*w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (!w->destroying) {
            w->inDestroy = true;
            DestroyTree(w, 0);
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The procedure may have destroyed its window already.
    return w->destroying ? nullptr : hwnd;
}

extern "C" BOOL WINAPI DestroyWindow(HWND hwnd) {
    auto w = ProcessState::Get().Window(H(hwnd));
    if (!w || w->destroying) {
        Directory* dir = Directory::Get();
        SetLastError(dir && dir->Exists(H(hwnd)) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->ownerTid != ProcessState::ThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->inDestroy) return TRUE;
    w->inDestroy = true;
    DestroyTree(w, 0);
    return TRUE;
}

extern "C" LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETTEXT: return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthW(hwnd);
    case WM_SETICON:
    case WM_GETICON: {
        auto w = ProcessState::Get().Window(H(hwnd));
        if (!w) return 0;
        if (msg == WM_SETICON) {
            if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
            auto& slot = wParam == ICON_SMALL ? w->iconSmall : w->iconBig;
            return reinterpret_cast<LRESULT>(slot.exchange(reinterpret_cast<HICON>(lParam)));
        }
        switch (wParam) {
        case ICON_SMALL: return reinterpret_cast<LRESULT>(w->iconSmall.load());
        case ICON_BIG: return reinterpret_cast<LRESULT>(w->iconBig.load());
        case ICON_SMALL2: {
            // The small icon, else the class's, else the big one.
            HICON icon = w->iconSmall.load();
            if (!icon && w->cls) icon = w->cls->iconSmall;
            if (!icon) icon = w->iconBig.load();
            return reinterpret_cast<LRESULT>(icon);
        }
        default: return 0;
        }
    }
    default: return 0;
    }
}

extern "C" LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

extern "C" BOOL WINAPI IsWindow(HWND hwnd) {
    if (H(hwnd) == kDesktopHandle) return TRUE;
    if (ProcessState::Get().Window(H(hwnd))) return TRUE;
    Directory* dir = Directory::Get();
    Directory::Owner o;
    if (!dir || !dir->GetOwner(H(hwnd), &o)) return FALSE;
    if (o.pid == ProcessState::Get().Pid()) return TRUE;
    // A window of a process that ended is gone, whether or not anyone noticed.
    if (!ProcessAlive(o.pid, o.start)) {
        dir->RemoveProcess(o.pid, o.start);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND hwnd) {
    WindowInfo info;
    Directory* dir = Directory::Get();
    return dir && dir->Lookup(H(hwnd), &info) && (info.flags & kVisible) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    WindowInfo info;
    if (!Lookup(hwnd, &info)) return FALSE;
    const BOOL wasVisible = (info.flags & kVisible) ? TRUE : FALSE;
    uint32_t set = kVisible, clear = 0;
    int request = VALTOR_FOREIGN_SHOW;
    bool activate = false;
    switch (cmd) {
    case SW_HIDE:
        set = 0;
        clear = kVisible;
        request = VALTOR_FOREIGN_HIDE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case 11: // SW_FORCEMINIMIZE
        set |= kMinimized;
        clear = kMaximized;
        request = VALTOR_FOREIGN_MINIMIZE;
        break;
    case SW_SHOWMAXIMIZED:
        set |= kMaximized;
        clear = kMinimized;
        request = VALTOR_FOREIGN_MAXIMIZE;
        activate = true;
        break;
    case SW_RESTORE:
        clear = kMinimized | kMaximized;
        request = VALTOR_FOREIGN_RESTORE;
        activate = true;
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        clear = kMinimized | kMaximized;
        activate = true;
        break;
    case SW_SHOW: activate = true; break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    Directory::Get()->UpdateFlags(H(hwnd), set, clear);
    if (activate) Directory::Get()->Raise(H(hwnd), true);
    if (info.flags & kForeign) RequestForeign(H(hwnd), request);
    return wasVisible;
}

extern "C" BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    WindowInfo info;
    if (!Lookup(hwnd, &info) || (info.flags & (kMessageOnly | kChild))) {
        if (info.handle) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MoveForeground(H(hwnd), true);
    return TRUE;
}

extern "C" HWND WINAPI GetForegroundWindow(void) {
    Directory* dir = Directory::Get();
    return dir ? W(dir->Foreground()) : nullptr;
}

extern "C" HWND WINAPI GetDesktopWindow(void) { return W(kDesktopHandle); }

extern "C" HWND WINAPI GetShellWindow(void) {
    Directory* dir = Directory::Get();
    if (!dir) return nullptr;
    const std::u16string shellClass = u"Progman";
    return W(dir->Find(0, 0, &shellClass, nullptr));
}

extern "C" HWND WINAPI WindowFromPoint(POINT point) {
    Directory* dir = Directory::Get();
    if (!dir) return W(kDesktopHandle);
    for (uint32_t handle : dir->List(0)) {
        WindowInfo info;
        if (!dir->Lookup(handle, &info) || !(info.flags & kVisible)) continue;
        if (point.x >= info.rect[0] && point.x < info.rect[2] && point.y >= info.rect[1] && point.y < info.rect[3]) {
            return W(handle);
        }
    }
    return W(kDesktopHandle);
}

extern "C" HWND WINAPI GetParent(HWND hwnd) {
    WindowInfo info;
    if (!Lookup(hwnd, &info)) return nullptr;
    return W(info.parent);
}

extern "C" HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
    WindowInfo info;
    if (H(hwnd) == kDesktopHandle || !Lookup(hwnd, &info)) return nullptr;
    if (flags == GA_PARENT) return (info.flags & kChild) ? W(info.parent) : W(kDesktopHandle);
    if (flags != GA_ROOT && flags != GA_ROOTOWNER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint32_t current = H(hwnd);
    for (int depth = 0; depth < 64; ++depth) {
        const bool up = (info.flags & kChild) || (flags == GA_ROOTOWNER && info.parent);
        if (!up || !Directory::Get()->Lookup(info.parent, &info)) break;
        current = info.handle;
    }
    return W(current);
}

extern "C" BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (H(hwnd) == kDesktopHandle) {
        *rect = kDesktopRect;
        return TRUE;
    }
    WindowInfo info;
    if (!Lookup(hwnd, &info)) return FALSE;
    *rect = RECT{info.rect[0], info.rect[1], info.rect[2], info.rect[3]};
    return TRUE;
}

extern "C" BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowInfo info;
    if (!Lookup(hwnd, &info)) return FALSE;
    Directory* dir = Directory::Get();
    int32_t r[4] = {info.rect[0], info.rect[1], info.rect[2], info.rect[3]};
    if (!(flags & SWP_NOMOVE)) {
        const int32_t w = r[2] - r[0], h = r[3] - r[1];
        r[0] = x;
        r[1] = y;
        r[2] = x + w;
        r[3] = y + h;
    }
    if (!(flags & SWP_NOSIZE)) {
        r[2] = r[0] + cx;
        r[3] = r[1] + cy;
    }
    dir->SetRect(H(hwnd), r);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) {
            dir->UpdateFlags(H(hwnd), kTopmost, 0);
            dir->Raise(H(hwnd), true);
        } else if (insertAfter == HWND_NOTOPMOST) {
            dir->UpdateFlags(H(hwnd), 0, kTopmost);
            dir->Raise(H(hwnd), true);
        } else if (insertAfter == HWND_TOP) {
            dir->Raise(H(hwnd), true);
        } else if (insertAfter == HWND_BOTTOM) {
            dir->Raise(H(hwnd), false);
        }
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

extern "C" BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

extern "C" BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    // Nothing is painted by this layer; the window must exist all the same.
    if (!hwnd) return TRUE;
    WindowInfo info;
    return Lookup(hwnd, &info) ? TRUE : FALSE;
}

extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
    WindowInfo info;
    if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWLP_HWNDPARENT) {
        if (!Lookup(hwnd, &info)) return 0;
        if (index == GWLP_HWNDPARENT) return static_cast<LONG_PTR>(info.parent);
        if (index == GWL_EXSTYLE) return static_cast<LONG>(info.exStyle);
        uint32_t style = info.style & ~static_cast<uint32_t>(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        if (info.flags & kVisible) style |= WS_VISIBLE;
        if (info.flags & kMinimized) style |= WS_MINIMIZE;
        if (info.flags & kMaximized) style |= WS_MAXIMIZE;
        return static_cast<LONG>(style);
    }
    auto w = ProcessState::Get().Window(H(hwnd));
    if (!w) {
        // Other processes' procedures and data are theirs.
        SetLastError(Directory::Get() && Directory::Get()->Exists(H(hwnd)) ? ERROR_ACCESS_DENIED
                                                                           : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc.load());
    case GWLP_USERDATA: return w->userData.load();
    case GWLP_ID: return w->id.load();
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    default: break;
    }
    std::lock_guard<std::mutex> g(w->extraMu);
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

extern "C" LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    // Callers tell a zero previous value from failure by the last error.
    SetLastError(0);
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        uint32_t old = 0;
        Directory* dir = Directory::Get();
        if (!dir || !dir->SetStyle(H(hwnd), index == GWL_EXSTYLE, static_cast<uint32_t>(value), &old)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return static_cast<LONG>(old);
    }
    auto w = ProcessState::Get().Window(H(hwnd));
    if (!w) {
        SetLastError(Directory::Get() && Directory::Get()->Exists(H(hwnd)) ? ERROR_ACCESS_DENIED
                                                                           : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        if (!value || (w->foreign)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return reinterpret_cast<LONG_PTR>(w->proc.exchange(reinterpret_cast<WNDPROC>(value)));
    case GWLP_USERDATA: return w->userData.exchange(value);
    case GWLP_ID: return w->id.exchange(value);
    default: break;
    }
    std::lock_guard<std::mutex> g(w->extraMu);
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
}

extern "C" LONG WINAPI GetWindowLongW(HWND hwnd, int index) {
    if (index >= 0) {
        auto w = ProcessState::Get().Window(H(hwnd));
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        std::lock_guard<std::mutex> g(w->extraMu);
        if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

extern "C" LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
    if (index >= 0) {
        SetLastError(0);
        auto w = ProcessState::Get().Window(H(hwnd));
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        std::lock_guard<std::mutex> g(w->extraMu);
        if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

extern "C" int WINAPI GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
    WindowInfo info;
    if (!buffer || maxCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (H(hwnd) == kDesktopHandle) return CopyText(u"#32769", buffer, maxCount);
    if (!Lookup(hwnd, &info)) return 0;
    return CopyText(info.className, buffer, maxCount);
}

extern "C" int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    WindowInfo info;
    if (!Lookup(hwnd, &info)) {
        if (buffer && maxCount > 0) buffer[0] = 0;
        return 0;
    }
    return CopyText(info.title, buffer, maxCount);
}

extern "C" int WINAPI GetWindowTextLengthW(HWND hwnd) {
    WindowInfo info;
    return Lookup(hwnd, &info) ? static_cast<int>(info.title.size()) : 0;
}

extern "C" BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
    Directory* dir = Dir();
    if (!dir) return FALSE;
    if (!dir->SetTitle(H(hwnd), WView(text))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    WindowInfo info;
    if (!Lookup(hwnd, &info)) {
        if (processId) *processId = 0;
        return 0;
    }
    if (processId) *processId = info.ownerPid;
    return info.ownerTid;
}

extern "C" HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
    Directory* dir = Dir();
    if (!dir) return nullptr;
    std::u16string cls, title;
    if (className && IS_INTRESOURCE(className)) {
        auto c = FindClass(className);
        if (!c) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        cls = c->name;
    } else if (className) {
        cls = std::u16string(WView(className));
    }
    if (windowName) title = std::u16string(WView(windowName));
    dir->SweepIfDue();
    uint32_t scope = parent == HWND_MESSAGE                     ? Directory::kMessageParent
                     : (!parent || H(parent) == kDesktopHandle) ? 0
                                                                : H(parent);
    uint32_t found = dir->Find(scope, H(childAfter), className ? &cls : nullptr, windowName ? &title : nullptr);
    if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
    return W(found);
}

extern "C" HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    return FindWindowExW(nullptr, nullptr, className, windowName);
}

extern "C" BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    Directory* dir = Dir();
    if (!proc || !dir) {
        if (!proc) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dir->SweepIfDue();
    for (uint32_t h : dir->List(0)) {
        // A window destroyed by an earlier callback is skipped.
        if (!dir->Exists(h)) continue;
        if (!proc(W(h), lParam)) return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    std::u16string key;
    Directory* dir = Dir();
    if (!dir) return FALSE;
    if (!PropName(name, &key)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!dir->SetProp(H(hwnd), key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data)))) {
        SetLastError(dir->Exists(H(hwnd)) ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" HANDLE WINAPI GetPropW(HWND hwnd, LPCWSTR name) {
    std::u16string key;
    uint64_t value = 0;
    Directory* dir = Directory::Get();
    if (!dir || !PropName(name, &key) || !dir->GetProp(H(hwnd), key, &value)) return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

extern "C" HANDLE WINAPI RemovePropW(HWND hwnd, LPCWSTR name) {
    std::u16string key;
    uint64_t value = 0;
    Directory* dir = Directory::Get();
    if (!dir || !PropName(name, &key) || !dir->RemoveProp(H(hwnd), key, &value)) return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

extern "C" BOOL WINAPI IsHungAppWindow(HWND hwnd) {
    Directory::Owner o;
    Directory* dir = Directory::Get();
    if (!dir || !dir->GetOwner(H(hwnd), &o)) return FALSE;
    return dir->ThreadHung(o.threadSlot) ? TRUE : FALSE;
}
