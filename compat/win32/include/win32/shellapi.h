#pragma once
// Icons in the notification area. The shell of the machine root keeps one
// record per icon in shell/notify-icons/ (a JSON file per window and icon id)
// and appends every balloon to shell/balloons (one JSON line each), so other
// processes and tests see what a program shows. What a user does with an
// icon comes through ValtorInjectNotifyIconInput: the icon's callback message
// is posted to its window as the shell would.
#include "win32/window.h"

// Shell_NotifyIconW messages.
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004

// Valid members of NOTIFYICONDATAW.
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
#define NIF_GUID 0x00000020
#define NIF_REALTIME 0x00000040
#define NIF_SHOWTIP 0x00000080

// Balloon icons.
#define NIIF_NONE 0x00000000
#define NIIF_INFO 0x00000001
#define NIIF_WARNING 0x00000002
#define NIIF_ERROR 0x00000003
#define NIIF_USER 0x00000004
#define NIIF_NOSOUND 0x00000010
#define NIIF_LARGE_ICON 0x00000020

#define NOTIFYICON_VERSION 3
#define NOTIFYICON_VERSION_4 4

// Notices in the low word of the callback's lParam (version 4) or in lParam.
#define NIN_SELECT (WM_USER + 0)
#define NIN_KEYSELECT (WM_USER + 1)
#define NIN_BALLOONSHOW (WM_USER + 2)
#define NIN_BALLOONHIDE (WM_USER + 3)
#define NIN_BALLOONTIMEOUT (WM_USER + 4)
#define NIN_BALLOONUSERCLICK (WM_USER + 5)

#ifndef WM_MOUSEMOVE
#define WM_MOUSEMOVE 0x0200
#endif
#ifndef WM_LBUTTONDBLCLK
#define WM_LBUTTONDBLCLK 0x0203
#endif
#ifndef WM_RBUTTONDBLCLK
#define WM_RBUTTONDBLCLK 0x0206
#endif
#ifndef WM_CONTEXTMENU
#define WM_CONTEXTMENU 0x007B
#endif

struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;
static_assert(sizeof(NOTIFYICONDATAW) == (sizeof(void*) == 8 ? 976 : 956), "layout");

// What the shell keeps of one icon.
struct ValtorNotifyIcon {
    DWORD pid; // the process that added it
    UINT callbackMessage; // 0 without NIF_MESSAGE
    UINT version; // 0 until NIM_SETVERSION
    BOOL hasIcon;
    WCHAR tip[128];
};

extern "C" {
// Adds, changes or removes the icon named by hWnd and uID. The window must
// exist; NIM_ADD fails when the icon exists, the others when it does not.
BOOL WINAPI Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);

// Test side: reads the shell's record of an icon of a live window. FALSE
// when there is none.
BOOL WINAPI ValtorFindNotifyIcon(HWND hWnd, UINT uID, ValtorNotifyIcon* out);
// Posts the icon's callback message for a user action (WM_LBUTTONDBLCLK,
// WM_RBUTTONDOWN, NIN_BALLOONUSERCLICK, ...) at the point x, y, in the form of
// the icon's version: version 4 carries the action in the low word of lParam
// and the icon id in the high word, the point in wParam; earlier versions the
// id in wParam and the action in lParam. FALSE when the icon does not exist
// or has no callback message.
BOOL WINAPI ValtorInjectNotifyIconInput(HWND hWnd, UINT uID, UINT action, int x, int y);
}
