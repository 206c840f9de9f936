#include "core/RegionCaptureTarget.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include <windows.h>

#include "core/ServiceLocator.h"
#include "core/SystemServices.h"

namespace Core {

namespace {

// Shared by every target of the process: the search runs on a timer thread
// and leaves its result here for the capture thread's next call.
std::atomic<uint32_t> g_foundWindow{0};
std::atomic<UINT> g_searchTimer{0};
std::mutex g_classMutex;
std::u16string g_className;

HWND ToHwnd(uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }

// A failed query counts as not cloaked.
bool IsCloaked(HWND window) {
    DWORD cloaked = 0;
    return DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)) == S_OK && cloaked != 0;
}

std::u16string ClassNameOf(HWND window) {
    char16_t name[261] = {};
    int n = GetClassNameW(window, name, 261);
    return n > 0 ? std::u16string(name, static_cast<size_t>(n)) : std::u16string();
}

WINDOWPLACEMENT PlacementOf(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement)) placement.showCmd = SW_SHOWNORMAL;
    return placement;
}

bool IsMinimised(HWND window) { return PlacementOf(window).showCmd == SW_SHOWMINIMIZED || IsIconic(window); }

bool IsMaximised(HWND window) { return PlacementOf(window).showCmd == SW_SHOWMAXIMIZED || IsIconic(window); }

BOOL CALLBACK SearchOne(HWND window, LPARAM) {
    std::u16string wanted;
    {
        std::lock_guard<std::mutex> guard(g_classMutex);
        wanted = g_className;
    }
    if (wanted.empty() || ClassNameOf(window) != wanted || IsCloaked(window)) return TRUE;
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    g_foundWindow = value;
    ServiceLocator::GetConfigurations()->SetRegionCaptureHandle(static_cast<int32_t>(value));
    return FALSE;
}

void CALLBACK SearchLater(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    timeKillEvent(id);
    g_searchTimer = 0;
    EnumWindows(&SearchOne, 0);
}

// The monitor's horizontal DPI over 96. The monitor and DPI calls are looked
// up at run time: shcore's DPI call exists only on newer systems, and a
// system that answers none of them gives 1.0.
double DisplayScaleAt(POINT centre) {
    HMODULE user32 = GetModuleHandleW(u"user32.dll");
    using MonitorFromPointFn = HMONITOR(WINAPI*)(POINT, DWORD);
    auto monitorFromPoint = user32 ? reinterpret_cast<MonitorFromPointFn>(
                                         reinterpret_cast<void (*)()>(GetProcAddress(user32, "MonitorFromPoint")))
                                   : nullptr;
    HMODULE shcore = LoadLibraryW(u"shcore.dll");
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto getDpi = shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                               reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")))
                         : nullptr;
    if (monitorFromPoint && getDpi) {
        UINT dpiX = 0, dpiY = 0;
        HMONITOR monitor = monitorFromPoint(centre, 2 /* nearest */);
        if (monitor && getDpi(monitor, 0 /* effective */, &dpiX, &dpiY) == S_OK && dpiX > 0) return dpiX / 96.0;
    }
    using GetDCFn = HDC(WINAPI*)(HWND);
    using ReleaseDCFn = int(WINAPI*)(HWND, HDC);
    using GetDeviceCapsFn = int(WINAPI*)(HDC, int);
    auto getDC =
        user32 ? reinterpret_cast<GetDCFn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDC"))) : nullptr;
    auto releaseDC =
        user32 ? reinterpret_cast<ReleaseDCFn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "ReleaseDC")))
               : nullptr;
    auto getDeviceCaps =
        user32
            ? reinterpret_cast<GetDeviceCapsFn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDeviceCaps")))
            : nullptr;
    if (getDC && releaseDC && getDeviceCaps) {
        if (HDC screen = getDC(nullptr)) {
            int logical = getDeviceCaps(screen, 88 /* LOGPIXELSX */);
            releaseDC(nullptr, screen);
            if (logical > 0) return logical / 96.0;
        }
    }
    return 1.0;
}

} // namespace

int32_t RegionCaptureTarget::TrimMaximisedBottom(int32_t bottom, double scale) {
    return static_cast<int32_t>(bottom - 7 * scale);
}

HWND RegionCaptureTarget::TargetWindow() {
    if (target_ == 0) {
        uint32_t found = g_foundWindow.exchange(0);
        if (found != 0) target_ = static_cast<int32_t>(found);
    }
    return ToHwnd(static_cast<uint32_t>(target_));
}

bool RegionCaptureTarget::IsGone(HWND window) const {
    return !tracking_ || !IsWindow(window) || !IsWindowVisible(window) || IsCloaked(window);
}

void RegionCaptureTarget::Reset() {
    tracking_ = true;
    g_foundWindow = 0;
    Configurations* store = ServiceLocator::GetConfigurations();
    frameMode_ = store->GetInt(Configurations::kBorderlessEnabled);
    target_ = store->GetRegionCaptureHandle();
    resumeSupported_ = store->GetRegionCaptureResumeSupport();
    if (target_ == 0) frameMode_ = 0;
    std::lock_guard<std::mutex> guard(g_classMutex);
    g_className = target_ != 0 ? ClassNameOf(ToHwnd(static_cast<uint32_t>(target_))) : std::u16string();
}

RegionRect RegionCaptureTarget::GetCaptureRect(const DesktopInfo& desktop) {
    HWND window = TargetWindow();
    RegionRect result{0, 0, 0, 0};
    if (IsGone(window) || IsMinimised(window)) {
        rect_ = result;
        return result;
    }
    {
        RECT r{0, 0, 0, 0};
        if (frameMode_ == 0) {
            if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof(r)) != S_OK)
                GetWindowRect(window, &r);
        } else if (frameMode_ == 1) {
            RECT outer{}, client{};
            GetWindowRect(window, &outer);
            GetClientRect(window, &client);
            int32_t border = ((outer.right - outer.left) - (client.right - client.left)) / 2;
            r = RECT{outer.left + border, outer.bottom - (client.bottom - client.top) - border, outer.right - border,
                     outer.bottom - border};
        }
        result.left = std::max(r.left - desktop.x, 0);
        result.top = std::max(r.top - desktop.y, 0);
        result.right = std::min(r.right - desktop.x, desktop.width);
        result.bottom = std::min(r.bottom - desktop.y, desktop.height);
        if (IsMaximised(window) && ServiceLocator::GetSystemServices()->GetOSType() == 1) {
            POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            result.bottom = TrimMaximisedBottom(result.bottom, DisplayScaleAt(centre));
        }
    }
    if (result.left != rect_.left || result.top != rect_.top || result.right != rect_.right ||
        result.bottom != rect_.bottom) {
        ServiceLocator::GetConfigurations()->SetRegionCaptureRect(result);
    }
    rect_ = result;
    return result;
}

bool RegionCaptureTarget::Track(bool skip, const DesktopInfo& desktop) {
    if (skip) return true;
    HWND window = TargetWindow();
    if (IsGone(window)) {
        target_ = 0;
        // One search is pending at a time: each frame of a gone window would
        // otherwise start a timer of its own.
        UINT expected = 0;
        if (resumeSupported_ && g_searchTimer.load() == 0) {
            UINT id = timeSetEvent(2000, 1, &SearchLater, 0, TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
            if (id != 0 && !g_searchTimer.compare_exchange_strong(expected, id)) timeKillEvent(id);
        }
        return true;
    }
    if (IsMinimised(window)) return true;
    if (IsMaximised(window)) {
        RECT r{};
        GetWindowRect(window, &r);
        int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        bool inside =
            cx > desktop.x && cx < desktop.x + desktop.width && cy > desktop.y && cy < desktop.y + desktop.height;
        return !inside;
    }
    return false;
}

} // namespace Core
