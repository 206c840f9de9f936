#pragma once
// Windows of another toolkit (the settings application's Qt windows) as
// top-level windows of the layer: each gets a window handle that EnumWindows,
// FindWindowW, GetPropW/SetPropW, GetWindowTextW and IsWindowVisible see from
// every process, and that ShowWindow, SetForegroundWindow, PostMessageW and
// SendMessageW reach.
//
//   static void OnRequest(void* ctx, HWND, int request) {
//     // runs on the layer's thread: hand it to the GUI thread
//     QMetaObject::invokeMethod(static_cast<QWindow*>(ctx), [=] { ... }, Qt::QueuedConnection);
//   }
//   ValtorForeignWindowDesc d{};
//   d.cbSize = sizeof d;
//   d.className = u"Qt5QWindowIcon";
//   d.title = u"Settings";
//   d.visible = TRUE;
//   d.onRequest = OnRequest;
//   d.context = window;
//   HWND h = ValtorRegisterForeignWindow(&d);
//   SetPropW(h, u"UIComponentId", (HANDLE)12);
//   ...  ValtorSetForeignWindowState(h, FALSE, FALSE);  // the toolkit hid it
//   ValtorUnregisterForeignWindow(h);                     // before the window goes
//
// Callbacks run on one thread of the layer per process (never the caller's
// GUI thread), one at a time. After ValtorUnregisterForeignWindow returns no
// callback runs for that window any more.
#include "win32/window.h"

enum ValtorForeignRequest {
    VALTOR_FOREIGN_SHOW = 1, // ShowWindow: SW_SHOW, SW_SHOWNORMAL, SW_SHOWNA, SW_SHOWNOACTIVATE
    VALTOR_FOREIGN_HIDE = 2, // ShowWindow(SW_HIDE)
    VALTOR_FOREIGN_RESTORE = 3, // ShowWindow(SW_RESTORE)
    VALTOR_FOREIGN_MINIMIZE = 4, // ShowWindow(SW_MINIMIZE, SW_SHOWMINIMIZED, ...)
    VALTOR_FOREIGN_MAXIMIZE = 5, // ShowWindow(SW_MAXIMIZE)
    VALTOR_FOREIGN_FOREGROUND = 6, // SetForegroundWindow
    VALTOR_FOREIGN_CLOSE = 7, // WM_CLOSE reached the window (no message callback took it)
    VALTOR_FOREIGN_DEACTIVATE = 8, // the foreground went to another window
};

// A request for the toolkit; the layer has already updated what other
// processes see (visibility, foreground).
//
// Activation: when the foreground moves (SetForegroundWindow from any process,
// or ValtorSetForeignWindowActive), a foreign window that loses it gets
// WM_ACTIVATE (WA_INACTIVE, lParam: the new foreground) at its message
// callback and then VALTOR_FOREIGN_DEACTIVATE at its request callback; a
// foreign window that gains it gets WM_ACTIVATE (WA_ACTIVE, lParam: the old
// foreground), after its VALTOR_FOREIGN_FOREGROUND request when another
// process asked for it.
typedef void (*ValtorForeignRequestProc)(void* context, HWND hwnd, int request);
// Messages posted or sent to the window; null: the default processing.
typedef LRESULT (*ValtorForeignMessageProc)(void* context, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct ValtorForeignWindowDesc {
    DWORD cbSize;
    LPCWSTR className; // required
    LPCWSTR title; // may be null
    BOOL visible;
    RECT rect;
    ValtorForeignRequestProc onRequest; // may be null
    ValtorForeignMessageProc onMessage; // may be null
    void* context;
};

extern "C" {
// Returns the window's handle, or null (last error set).
HWND WINAPI ValtorRegisterForeignWindow(const ValtorForeignWindowDesc* desc);
BOOL WINAPI ValtorUnregisterForeignWindow(HWND hwnd);
// The toolkit reports a change it made itself.
BOOL WINAPI ValtorSetForeignWindowState(HWND hwnd, BOOL visible, BOOL minimized);
// The toolkit activated one of its windows itself: it becomes the foreground
// and the window that had it is told, with no foreground request back.
BOOL WINAPI ValtorSetForeignWindowActive(HWND hwnd);
}
