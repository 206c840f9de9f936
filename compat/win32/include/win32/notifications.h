#pragma once
// Registrations for what the system announces to windows: session changes,
// suspend and resume, power-setting changes and device-interface arrivals
// and removals. Only registered windows receive session, power-setting and
// device notices; suspend and resume reach every top-level window and, when
// registered, message-only windows too. Tests raise them through inject.h.
#include "win32/window.h"

// WTSRegisterSessionNotification flags.
#define NOTIFY_FOR_THIS_SESSION 0
#define NOTIFY_FOR_ALL_SESSIONS 1

// Recipient kinds.
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001
#define DEVICE_NOTIFY_CALLBACK 0x00000002
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

// WM_DEVICECHANGE events and device types.
#define DBT_DEVNODES_CHANGED 0x0007
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
typedef DEV_BROADCAST_HDR* PDEV_BROADCAST_HDR;

struct DEV_BROADCAST_DEVICEINTERFACE_W {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1]; // the device path runs on past the record
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "layout");

struct POWERBROADCAST_SETTING {
    GUID PowerSetting;
    DWORD DataLength;
    UCHAR Data[1]; // DataLength bytes
};

inline constexpr GUID GUID_POWERSCHEME_PERSONALITY = {
    0x245d8541, 0x3943, 0x4422, {0xb0, 0x25, 0x13, 0xa7, 0x84, 0xf6, 0x79, 0xb7}};
inline constexpr GUID GUID_ACDC_POWER_SOURCE = {
    0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
inline constexpr GUID GUID_DEVINTERFACE_DISPLAY_ADAPTER = {
    0x5b45201d, 0xf2f2, 0x4f3b, {0x85, 0xbb, 0x30, 0xff, 0x1f, 0x95, 0x35, 0x99}};
inline constexpr GUID KSCATEGORY_CAPTURE = {
    0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

extern "C" {
BOOL WINAPI WTSRegisterSessionNotification(HWND hWnd, DWORD dwFlags);
BOOL WINAPI WTSUnRegisterSessionNotification(HWND hWnd);
// Only window recipients (DEVICE_NOTIFY_WINDOW_HANDLE) are supported.
HPOWERNOTIFY WINAPI RegisterSuspendResumeNotification(HANDLE hRecipient, DWORD Flags);
BOOL WINAPI UnregisterSuspendResumeNotification(HPOWERNOTIFY Handle);
HPOWERNOTIFY WINAPI RegisterPowerSettingNotification(HANDLE hRecipient, const GUID* PowerSettingGuid, DWORD Flags);
BOOL WINAPI UnregisterPowerSettingNotification(HPOWERNOTIFY Handle);
// The filter is a DEV_BROADCAST_DEVICEINTERFACE_W; with
// DEVICE_NOTIFY_ALL_INTERFACE_CLASSES its class is not looked at.
HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle);
}
