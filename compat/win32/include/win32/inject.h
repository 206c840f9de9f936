#pragma once
// Raising, from a test, what the system would deliver from outside: user
// input, hot keys, and session, power, display and end-of-session
// notifications. Works from any process of the machine root; each
// notification reaches the windows that would get it from the system (see
// notifications.h), in every process.
//
//   ValtorInjectKey(VK_F9, 0x43, 0);                      // key down
//   ValtorInjectKey(VK_F9, 0x43, VALTOR_KEY_UP);          // key up
//   ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R');    // WM_HOTKEY to its owner
//   ValtorInjectSessionChange(WTS_SESSION_LOCK, 1);       // WM_WTSSESSION_CHANGE
//   ValtorInjectPowerBroadcast(PBT_APMSUSPEND, 0);        // WM_POWERBROADCAST
//   DWORD ac = 0; ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &ac, 4);
//   ValtorInjectDeviceChange(DBT_DEVICEARRIVAL, &KSCATEGORY_CAPTURE, u"\\\\?\\cam0");
//   ValtorInjectDisplayChange(32, 2560, 1440);            // WM_DISPLAYCHANGE
//   ValtorInjectEndSession(ENDSESSION_LOGOFF, 2000);      // WM_QUERYENDSESSION, then WM_ENDSESSION
//   ValtorInjectStall(hwnd, 30000);                      // hwnd's thread hangs 30 s in a handler
//
// Key and mouse input is queued machine-wide (the newest 1024 events are
// kept); the layer's input consumers (raw input, low-level hooks) read it:
//   ULONGLONG cursor = 0; ValtorInputEvent e;
//   while (ValtorReadInjectedInput(&cursor, &e, 0)) { ... }
#include <cstdint>

#include "win32/notifications.h"
#include "win32/window.h"

// The message ValtorInjectStall posts; its dispatch sleeps wParam
// milliseconds instead of calling the window procedure.
#define VALTOR_WM_STALL 0x03FE

#define VALTOR_INPUT_KEY 1
#define VALTOR_INPUT_MOUSE 2

// Key event flags.
#define VALTOR_KEY_UP 0x0001
#define VALTOR_KEY_EXTENDED 0x0002
// Mouse event flags.
#define VALTOR_MOUSE_ABSOLUTE 0x0001
// Mouse buttons (transitions, as raw input reports them).
#define VALTOR_MOUSE_LEFT_DOWN 0x0001
#define VALTOR_MOUSE_LEFT_UP 0x0002
#define VALTOR_MOUSE_RIGHT_DOWN 0x0004
#define VALTOR_MOUSE_RIGHT_UP 0x0008
#define VALTOR_MOUSE_MIDDLE_DOWN 0x0010
#define VALTOR_MOUSE_MIDDLE_UP 0x0020
#define VALTOR_MOUSE_WHEEL 0x0400

// One injected input event; fixed layout (shared by 32- and 64-bit processes).
struct ValtorInputEvent {
    uint64_t sequence; // 1, 2, 3, ... machine-wide
    uint32_t kind; // VALTOR_INPUT_KEY or VALTOR_INPUT_MOUSE
    uint32_t flags;
    uint16_t vk;
    uint16_t scanCode;
    uint32_t buttons;
    int32_t x;
    int32_t y;
    int32_t wheel;
    uint32_t time; // milliseconds, as GetTickCount
};
static_assert(sizeof(ValtorInputEvent) == 40, "shared layout");

extern "C" {
BOOL WINAPI ValtorInjectKey(WORD vk, WORD scanCode, DWORD flags);
BOOL WINAPI ValtorInjectMouse(LONG x, LONG y, DWORD buttons, LONG wheel, DWORD flags);
// Reads the next event after *cursor (0: the oldest kept) and advances it;
// waits up to timeoutMs for one. FALSE when none came.
BOOL WINAPI ValtorReadInjectedInput(ULONGLONG* cursor, ValtorInputEvent* out, DWORD timeoutMs);

// Posts WM_HOTKEY to whoever registered the combination (modifiers without
// MOD_NOREPEAT). FALSE (ERROR_HOTKEY_NOT_REGISTERED) if nobody did.
BOOL WINAPI ValtorInjectHotKey(UINT modifiers, UINT vk);
// Each returns how many windows got the notification.
// Posted to windows registered with WTSRegisterSessionNotification.
UINT WINAPI ValtorInjectSessionChange(DWORD reason, DWORD sessionId);
// Posted to every top-level window and to windows registered with
// RegisterSuspendResumeNotification.
UINT WINAPI ValtorInjectPowerBroadcast(DWORD event, LPARAM data);
// Posted to every top-level window.
UINT WINAPI ValtorInjectDisplayChange(DWORD bitsPerPixel, WORD width, WORD height);
// WM_POWERBROADCAST(PBT_POWERSETTINGCHANGE, POWERBROADCAST_SETTING*) sent to
// the windows registered for the setting.
UINT WINAPI ValtorInjectPowerSettingChange(const GUID* setting, const void* data, DWORD size);
// WM_DEVICECHANGE(event, DEV_BROADCAST_DEVICEINTERFACE_W*) sent to the windows
// registered for the interface class or for all classes.
UINT WINAPI ValtorInjectDeviceChange(DWORD event, const GUID* interfaceClass, LPCWSTR devicePath);
// Sends WM_QUERYENDSESSION(0, flags) to every top-level window (each may
// take timeoutMs), then WM_ENDSESSION(agreed, flags) to each. Returns TRUE
// when every window agreed.
BOOL WINAPI ValtorInjectEndSession(DWORD flags, DWORD timeoutMs);
// Makes the thread of a window (of any process) hang as a handler that never
// returns would: the dispatch of the posted stall blocks it for ms
// milliseconds (at most 10 minutes) without pumping messages, so sent
// messages time out and the thread counts as hung. FALSE
// (ERROR_INVALID_WINDOW_HANDLE) when there is no such window.
BOOL WINAPI ValtorInjectStall(HWND window, DWORD ms);
}
