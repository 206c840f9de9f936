#pragma once
// Raw input: devices registered per process, WM_INPUT to the registered
// window, and the records read with GetRawInputData and GetRawInputBuffer.
// The records have the layout of the process's own bitness (the header is
// 16 bytes in a 32-bit process, 24 in a 64-bit one). Input comes from the
// layer's injection interface (win32/inject.h).
//
// The two readers have a patchable entry (5 spare bytes before the function
// and 2 at its start) so that a detour can redirect every caller in the
// process atomically.
#include "win32/window.h"

VALTOR_DECLARE_HANDLE(HRAWINPUT);

#define RIM_TYPEMOUSE 0
#define RIM_TYPEKEYBOARD 1
#define RIM_TYPEHID 2

#define RIM_INPUT 0
#define RIM_INPUTSINK 1

#define RID_INPUT 0x10000003u
#define RID_HEADER 0x10000005u

#define RIDEV_REMOVE 0x00000001u
#define RIDEV_EXCLUDE 0x00000010u
#define RIDEV_PAGEONLY 0x00000020u
#define RIDEV_NOLEGACY 0x00000030u
#define RIDEV_INPUTSINK 0x00000100u
#define RIDEV_CAPTUREMOUSE 0x00000200u
#define RIDEV_NOHOTKEYS 0x00000200u
#define RIDEV_APPKEYS 0x00000400u
#define RIDEV_EXINPUTSINK 0x00001000u
#define RIDEV_DEVNOTIFY 0x00002000u

// Generic desktop page and its mouse and keyboard usages.
#define HID_USAGE_PAGE_GENERIC ((USHORT)0x01)
#define HID_USAGE_GENERIC_MOUSE ((USHORT)0x02)
#define HID_USAGE_GENERIC_KEYBOARD ((USHORT)0x06)

#define MOUSE_MOVE_RELATIVE 0x00
#define MOUSE_MOVE_ABSOLUTE 0x01

#define RI_MOUSE_LEFT_BUTTON_DOWN 0x0001
#define RI_MOUSE_LEFT_BUTTON_UP 0x0002
#define RI_MOUSE_RIGHT_BUTTON_DOWN 0x0004
#define RI_MOUSE_RIGHT_BUTTON_UP 0x0008
#define RI_MOUSE_MIDDLE_BUTTON_DOWN 0x0010
#define RI_MOUSE_MIDDLE_BUTTON_UP 0x0020
#define RI_MOUSE_WHEEL 0x0400

#define RI_KEY_MAKE 0
#define RI_KEY_BREAK 1
#define RI_KEY_E0 2

struct RAWINPUTDEVICE {
    USHORT usUsagePage;
    USHORT usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};
typedef RAWINPUTDEVICE* PRAWINPUTDEVICE;
typedef const RAWINPUTDEVICE* PCRAWINPUTDEVICE;

struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};
typedef RAWINPUTHEADER* PRAWINPUTHEADER;

struct RAWMOUSE {
    USHORT usFlags;
    union {
        ULONG ulButtons;
        struct {
            USHORT usButtonFlags;
            USHORT usButtonData;
        };
    };
    ULONG ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
};

struct RAWKEYBOARD {
    USHORT MakeCode;
    USHORT Flags;
    USHORT Reserved;
    USHORT VKey;
    UINT Message;
    ULONG ExtraInformation;
};

struct RAWHID {
    DWORD dwSizeHid;
    DWORD dwCount;
    BYTE bRawData[1];
};

struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
        RAWHID hid;
    } data;
};
typedef RAWINPUT* PRAWINPUT;
typedef RAWINPUT* LPRAWINPUT;

static_assert(sizeof(RAWINPUTHEADER) == (sizeof(void*) == 4 ? 16 : 24), "header of the process's bitness");
static_assert(sizeof(RAWMOUSE) == 24 && sizeof(RAWKEYBOARD) == 16, "device records");

// Records in a GetRawInputBuffer block start on pointer-size boundaries.
#define RAWINPUT_ALIGN(x) (((x) + sizeof(ULONG_PTR) - 1) & ~(sizeof(ULONG_PTR) - 1))
#define NEXTRAWINPUTBLOCK(ptr) ((PRAWINPUT)RAWINPUT_ALIGN((ULONG_PTR)((PBYTE)(ptr) + (ptr)->header.dwSize)))

#define GET_RAWINPUT_CODE_WPARAM(wParam) ((wParam)&0xff)

extern "C" {
BOOL WINAPI RegisterRawInputDevices(PCRAWINPUTDEVICE pRawInputDevices, UINT uiNumDevices, UINT cbSize);
UINT WINAPI GetRawInputData(HRAWINPUT hRawInput, UINT uiCommand, LPVOID pData, PUINT pcbSize, UINT cbSizeHeader);
UINT WINAPI GetRawInputBuffer(PRAWINPUT pData, PUINT pcbSize, UINT cbSizeHeader);
}
