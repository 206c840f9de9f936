// Monitors from machine.json, the screen device context, per-monitor DPI and
// what windows ask of the desktop composition.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "gdi/DisplayDcs.h"
#include "gdi/WindowDcs.h"
#include "system/MachineFacts.h"
#include "win32/errors.h"
#include "win32/window.h"

namespace {

using win32::system::MonitorFacts;
using win32::system::ReadMonitorFacts;

// Monitor handles carry their index in machine.json's display list.
constexpr uintptr_t kMonitorTag = 0x4D000000u;
constexpr uintptr_t kScreenDc = 0x5C000001u;

HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(kMonitorTag | (index + 1)); }

bool MonitorIndex(HMONITOR monitor, const std::vector<MonitorFacts>& monitors, size_t* index) {
    const auto value = reinterpret_cast<uintptr_t>(monitor);
    if ((value & ~uintptr_t(0xFFFF)) != kMonitorTag || (value & 0xFFFF) == 0) return false;
    *index = (value & 0xFFFF) - 1;
    return *index < monitors.size();
}

RECT MonitorRect(const MonitorFacts& m) { return RECT{m.x, m.y, m.x + m.width, m.y + m.height}; }

int64_t DistanceSquared(const MonitorFacts& m, POINT p) {
    const int64_t dx = p.x < m.x ? m.x - p.x : (p.x >= m.x + m.width ? p.x - (m.x + m.width - 1) : 0);
    const int64_t dy = p.y < m.y ? m.y - p.y : (p.y >= m.y + m.height ? p.y - (m.y + m.height - 1) : 0);
    return dx * dx + dy * dy;
}

size_t PrimaryIndex(const std::vector<MonitorFacts>& monitors) {
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) return i;
    return 0;
}

HMONITOR FromPoint(POINT pt, DWORD flags) {
    const std::vector<MonitorFacts> monitors = ReadMonitorFacts();
    size_t nearest = 0;
    int64_t best = -1;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const int64_t d = DistanceSquared(monitors[i], pt);
        if (d == 0) return MonitorHandle(i);
        if (best < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    if (flags == MONITOR_DEFAULTTONEAREST) return MonitorHandle(nearest);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorHandle(PrimaryIndex(monitors));
    return nullptr;
}

std::mutex g_compositionLock;
std::map<HWND, ValtorWindowComposition>& Compositions() {
    static auto* table = new std::map<HWND, ValtorWindowComposition>;
    return *table;
}

// Runs the change on the window's record; E_INVALIDARG for no window.
template <class Change> HRESULT ChangeComposition(HWND hwnd, Change change) {
    if (!IsWindow(hwnd)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(g_compositionLock);
    change(Compositions()[hwnd]);
    return S_OK;
}

} // namespace

extern "C" HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) { return FromPoint(pt, flags); }

extern "C" HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return FromPoint(POINT{rect->left + (rect->right - rect->left) / 2, rect->top + (rect->bottom - rect->top) / 2},
                     flags);
}

extern "C" HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT rect{};
    if (!GetWindowRect(hwnd, &rect)) {
        if (flags == MONITOR_DEFAULTTONULL) return nullptr;
        const std::vector<MonitorFacts> monitors = ReadMonitorFacts();
        return MonitorHandle(PrimaryIndex(monitors));
    }
    return MonitorFromRect(&rect, flags);
}

namespace {

// Both forms: the longer record (Ex) also gets the desktop's GDI name.
template <typename Ex> BOOL MonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
    const std::vector<MonitorFacts> monitors = ReadMonitorFacts();
    size_t index = 0;
    if (!info || info->cbSize < sizeof(MONITORINFO) || !MonitorIndex(monitor, monitors, &index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const MonitorFacts& m = monitors[index];
    info->rcMonitor = MonitorRect(m);
    info->rcWork = info->rcMonitor;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize >= sizeof(Ex)) {
        auto& name = static_cast<Ex*>(info)->szDevice;
        const size_t n = std::min(m.gdiName.size(), size_t(CCHDEVICENAME - 1));
        std::copy_n(m.gdiName.begin(), n, name);
        name[n] = 0;
    }
    return TRUE;
}

} // namespace

extern "C" BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
    return MonitorInfo<MONITORINFOEXW>(monitor, info);
}

extern "C" BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
    return MonitorInfo<MONITORINFOEXA>(monitor, info);
}

extern "C" BOOL WINAPI EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
    if (dc || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<MonitorFacts> monitors = ReadMonitorFacts();
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT r = MonitorRect(monitors[i]);
        if (clip) {
            r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                     std::min(r.bottom, clip->bottom)};
            if (r.right <= r.left || r.bottom <= r.top) continue;
        }
        if (!proc(MonitorHandle(i), nullptr, &r, data)) break;
    }
    return TRUE;
}

extern "C" HRESULT WINAPI GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY) {
    if (!dpiX || !dpiY) return E_INVALIDARG;
    if (type != MDT_EFFECTIVE_DPI && type != MDT_ANGULAR_DPI && type != MDT_RAW_DPI) return E_INVALIDARG;
    const std::vector<MonitorFacts> monitors = ReadMonitorFacts();
    size_t index = 0;
    if (!MonitorIndex(monitor, monitors, &index)) return E_INVALIDARG;
    *dpiX = *dpiY = monitors[index].dpi;
    return S_OK;
}

// The screen's context for no window, else the window's own, which draws
// into its client area.
extern "C" HDC WINAPI GetDC(HWND hwnd) {
    if (!hwnd) return reinterpret_cast<HDC>(kScreenDc);
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return win32::gdi::WindowDcs::Instance().Get(hwnd);
}

extern "C" int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
    if (reinterpret_cast<uintptr_t>(dc) == kScreenDc) return 1;
    return win32::gdi::WindowDcs::Instance().Release(hwnd, dc) ? 1 : 0;
}

extern "C" int WINAPI GetDeviceCaps(HDC dc, int index) {
    const std::vector<MonitorFacts> monitors = ReadMonitorFacts();
    const MonitorFacts* m = nullptr;
    std::string desktop;
    HWND window = nullptr;
    // A window's context describes the primary display, as the screen's does.
    if (reinterpret_cast<uintptr_t>(dc) == kScreenDc || win32::gdi::WindowDcs::Instance().WindowOf(dc, &window)) {
        m = &monitors[PrimaryIndex(monitors)];
    } else if (win32::gdi::DisplayDcs::Instance().NameOf(dc, &desktop)) {
        // A desktop that has gone since the context was made has no facts.
        for (const MonitorFacts& candidate : monitors)
            if (candidate.gdiName == desktop) m = &candidate;
    }
    if (!m) return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return static_cast<int>(m->dpi);
    case HORZRES: return m->width;
    case VERTRES: return m->height;
    default: return 0;
    }
}

// From 6.2 on composition cannot be turned off.
extern "C" HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
    if (!enabled) return E_INVALIDARG;
    const win32::system::OsFacts os = win32::system::ReadOsFacts();
    const bool always = os.major > 6 || (os.major == 6 && os.minor >= 2);
    *enabled = always || os.composition ? TRUE : FALSE;
    return S_OK;
}

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size) {
    if (attribute != DWMWA_NCRENDERING_POLICY) return E_INVALIDARG;
    if (!value || size != sizeof(int32_t)) return E_INVALIDARG;
    const int32_t policy = *static_cast<const int32_t*>(value);
    if (policy < DWMNCRP_USEWINDOWSTYLE || policy > DWMNCRP_ENABLED) return E_INVALIDARG;
    return ChangeComposition(hwnd, [&](ValtorWindowComposition& c) { c.ncRenderingPolicy = policy; });
}

extern "C" HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND hwnd, const MARGINS* margins) {
    if (!margins) return E_INVALIDARG;
    return ChangeComposition(hwnd, [&](ValtorWindowComposition& c) { c.frameExtension = *margins; });
}

extern "C" HRESULT WINAPI DwmEnableBlurBehindWindow(HWND hwnd, const DWM_BLURBEHIND* blur) {
    if (!blur) return E_INVALIDARG;
    return ChangeComposition(hwnd, [&](ValtorWindowComposition& c) {
        if (blur->dwFlags & DWM_BB_ENABLE) c.blurBehind = blur->fEnable ? 1 : 0;
    });
}

extern "C" BOOL WINAPI SetWindowCompositionAttribute(HWND hwnd, WINDOWCOMPOSITIONATTRIBDATA* data) {
    if (!data || data->Attrib != WCA_ACCENT_POLICY || !data->pvData || data->cbData < sizeof(ACCENT_POLICY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int32_t state = static_cast<const ACCENT_POLICY*>(data->pvData)->AccentState;
    if (ChangeComposition(hwnd, [&](ValtorWindowComposition& c) { c.accentState = state; }) != S_OK) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI ValtorGetWindowComposition(HWND hwnd, ValtorWindowComposition* out) {
    if (!out || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_compositionLock);
    auto it = Compositions().find(hwnd);
    *out = it == Compositions().end() ? ValtorWindowComposition{} : it->second;
    return TRUE;
}
