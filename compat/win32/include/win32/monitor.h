#pragma once
// Monitors, screen device contexts, desktop composition and per-monitor DPI.
// The monitors are the displays of machine.json (position, current mode and
// an optional "dpi", 96 when absent); the work area is the whole monitor.
// Composition is always on; what a window asks of it is kept per window and
// can be read back with ValtorGetWindowComposition.
#include "win32/base.h"
#include "win32/display.h"

// Non-client messages and hit-test codes of windows that draw their own frame.
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_DWMCOMPOSITIONCHANGED 0x031E
#define HTCLIENT 1
#define HTCAPTION 2
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17

#define MONITOR_DEFAULTTONULL 0x00000000u
#define MONITOR_DEFAULTTOPRIMARY 0x00000001u
#define MONITOR_DEFAULTTONEAREST 0x00000002u
#define MONITORINFOF_PRIMARY 0x00000001u

#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define HORZRES 8
#define VERTRES 10

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;

// The longer records also name the monitor's desktop by its GDI name
// ("\\.\DISPLAY1"), the name CreateDCA takes.
#define CCHDEVICENAME 32
struct MONITORINFOEXA : MONITORINFO {
    CHAR szDevice[CCHDEVICENAME];
};
struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[CCHDEVICENAME];
};

enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2, MDT_DEFAULT = MDT_EFFECTIVE_DPI };

// Desktop window manager.
#define DWMWA_NCRENDERING_POLICY 2
#define DWMNCRP_USEWINDOWSTYLE 0
#define DWMNCRP_DISABLED 1
#define DWMNCRP_ENABLED 2
#define DWM_BB_ENABLE 0x00000001u
#define DWM_BB_BLURREGION 0x00000002u
#define DWM_BB_TRANSITIONONMAXIMIZED 0x00000004u

struct MARGINS {
    int cxLeftWidth;
    int cxRightWidth;
    int cyTopHeight;
    int cyBottomHeight;
};

VALTOR_DECLARE_HANDLE(HRGN);

struct DWM_BLURBEHIND {
    DWORD dwFlags;
    BOOL fEnable;
    HRGN hRgnBlur;
    BOOL fTransitionOnMaximized;
};

// The undocumented accent call of user32, looked up at run time.
#define WCA_ACCENT_POLICY 19
#define ACCENT_DISABLED 0
#define ACCENT_ENABLE_BLURBEHIND 3

struct ACCENT_POLICY {
    int32_t AccentState;
    int32_t AccentFlags;
    int32_t GradientColor;
    int32_t AnimationId;
};

struct WINDOWCOMPOSITIONATTRIBDATA {
    DWORD Attrib;
    void* pvData;
    SIZE_T cbData;
};

// What a window asked of the composition, for tests and tools.
struct ValtorWindowComposition {
    int32_t ncRenderingPolicy; // DWMNCRP_*, 0 until set
    MARGINS frameExtension; // zero until extended
    int32_t blurBehind; // DwmEnableBlurBehindWindow's enable
    int32_t accentState; // ACCENT_*
};

// Called per monitor with its rectangle (the part within the clip); FALSE
// stops the walk.
typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

extern "C" {
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags);
// cbSize tells MONITORINFO from the longer record.
BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
// The monitors meeting clip (every one without a clip), in machine.json's
// order; only the whole virtual screen (a null context) is walked.
BOOL WINAPI EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
// shcore.
HRESULT WINAPI GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);
// The screen device context (of the primary monitor) for no window; for a
// window, the window's own context (one per window while any GetDC of it is
// unreleased), which draws into its client area (win32/gdi.h) and describes
// the primary monitor. Null with ERROR_INVALID_WINDOW_HANDLE for a window
// that is not there.
HDC WINAPI GetDC(HWND hwnd);
// 1 when the context was the screen's or one GetDC of the window's.
int WINAPI ReleaseDC(HWND hwnd, HDC dc);
// The screen context describes the primary monitor, a display context of
// CreateDCA its own desktop's monitor.
int WINAPI GetDeviceCaps(HDC dc, int index);
// dwmapi.
HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled);
HRESULT WINAPI DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size);
HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND hwnd, const MARGINS* margins);
HRESULT WINAPI DwmEnableBlurBehindWindow(HWND hwnd, const DWM_BLURBEHIND* blur);
BOOL WINAPI SetWindowCompositionAttribute(HWND hwnd, WINDOWCOMPOSITIONATTRIBDATA* data);
BOOL WINAPI ValtorGetWindowComposition(HWND hwnd, ValtorWindowComposition* out);
}

// Two entries of the window-manager library have no name and are reached by
// ordinal (GetProcAddress with MAKEINTRESOURCEA): the shared surface a window
// is redirected into, and the report of an update drawn into it. The GPU
// surfaces belong to the kernel-mode graphics layer, which provides them
// when loaded (ValtorSetRedirectionSurfaceProvider); without it both answer
// E_NOTIMPL for a valid window (E_INVALIDARG for another, E_POINTER for a
// missing output).
#define DWM_ORDINAL_GET_REDIRECTION_SURFACE 100
#define DWM_ORDINAL_UPDATE_REDIRECTION_SURFACE 101
// (window, adapter LUID, reserved 0, flags, out word, out share handle, out update value)
typedef HRESULT(WINAPI* DwmGetRedirectionSurfaceProc)(HWND, LUID, void*, DWORD, DWORD*, HANDLE*, ULONGLONG*);
// (window, update value, reserved 0, reserved 0, updated rectangle in window coordinates)
typedef HRESULT(WINAPI* DwmUpdateRedirectionSurfaceProc)(HWND, ULONGLONG, void*, void*, const RECT*);

// What the kernel-mode graphics layer does for the two entries: hand out the
// window's surface (flags, out share handle word, out update value) and show
// an update of it. The window is checked before either is called.
typedef HRESULT (*ValtorRedirectionSurfaceGet)(HWND, DWORD, DWORD*, ULONGLONG*);
typedef HRESULT (*ValtorRedirectionSurfaceUpdate)(HWND, ULONGLONG, const RECT*);
extern "C" void ValtorSetRedirectionSurfaceProvider(ValtorRedirectionSurfaceGet get,
                                                    ValtorRedirectionSurfaceUpdate update);
