#pragma once
// Display settings and the display configuration of the simulated machine:
// the current mode of each desktop by its GDI name, and the active paths
// with their output technology. Both come from machine.json through the
// topology the display library also serves (machine/DisplayTopology.h).
#include "win32/base.h"
#include "win32/errors.h"

#define ENUM_CURRENT_SETTINGS (static_cast<DWORD>(-1))
#define ENUM_REGISTRY_SETTINGS (static_cast<DWORD>(-2))

#define DM_DISPLAYORIENTATION 0x00000080u
#define DM_POSITION 0x00000020u
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFREQUENCY 0x00400000u

#define DMDO_DEFAULT 0u
#define DMDO_90 1u
#define DMDO_180 2u
#define DMDO_270 3u

struct POINTL {
    LONG x;
    LONG y;
};

struct DEVMODEW {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
typedef DEVMODEW* LPDEVMODEW;
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");

// Display configuration.
#define QDC_ALL_PATHS 0x00000001u
#define QDC_ONLY_ACTIVE_PATHS 0x00000002u
#define DISPLAYCONFIG_PATH_ACTIVE 0x00000001u
#define DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE 1u
#define DISPLAYCONFIG_MODE_INFO_TYPE_TARGET 2u
#define DISPLAYCONFIG_PATH_MODE_IDX_INVALID 0xFFFFFFFFu

#define DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME 1u
#define DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_BASE_TYPE 6u

#define DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI 5u
#define DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL 10u
#define DISPLAYCONFIG_OUTPUT_TECHNOLOGY_MIRACAST 15u
#define DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER 0xFFFFFFFFu

struct DISPLAYCONFIG_RATIONAL {
    UINT32 Numerator;
    UINT32 Denominator;
};

struct DISPLAYCONFIG_PATH_SOURCE_INFO {
    LUID adapterId;
    UINT32 id;
    UINT32 modeInfoIdx;
    UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_TARGET_INFO {
    LUID adapterId;
    UINT32 id;
    UINT32 modeInfoIdx;
    UINT32 outputTechnology;
    UINT32 rotation;
    UINT32 scaling;
    DISPLAYCONFIG_RATIONAL refreshRate;
    UINT32 scanLineOrdering;
    BOOL targetAvailable;
    UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_INFO {
    DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
    DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
    UINT32 flags;
};
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72, "DISPLAYCONFIG_PATH_INFO is 72 bytes");

struct DISPLAYCONFIG_SOURCE_MODE {
    UINT32 width;
    UINT32 height;
    UINT32 pixelFormat;
    POINTL position;
};

struct DISPLAYCONFIG_MODE_INFO {
    UINT32 infoType;
    UINT32 id;
    LUID adapterId;
    union {
        DISPLAYCONFIG_SOURCE_MODE sourceMode;
        BYTE targetMode[48];
    };
};
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64, "DISPLAYCONFIG_MODE_INFO is 64 bytes");

struct DISPLAYCONFIG_DEVICE_INFO_HEADER {
    UINT32 type;
    UINT32 size;
    LUID adapterId;
    UINT32 id;
};

struct DISPLAYCONFIG_TARGET_BASE_TYPE {
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    UINT32 baseOutputTechnology;
};
static_assert(sizeof(DISPLAYCONFIG_TARGET_BASE_TYPE) == 24, "DISPLAYCONFIG_TARGET_BASE_TYPE is 24 bytes");

struct DISPLAYCONFIG_SOURCE_DEVICE_NAME {
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    WCHAR viewGdiDeviceName[32];
};

extern "C" {

BOOL WINAPI EnumDisplaySettingsW(LPCWSTR lpszDeviceName, DWORD iModeNum, LPDEVMODEW lpDevMode);
LONG WINAPI GetDisplayConfigBufferSizes(UINT32 flags, UINT32* numPathArrayElements, UINT32* numModeInfoArrayElements);
LONG WINAPI QueryDisplayConfig(UINT32 flags, UINT32* numPathArrayElements, DISPLAYCONFIG_PATH_INFO* pathArray,
                               UINT32* numModeInfoArrayElements, DISPLAYCONFIG_MODE_INFO* modeInfoArray,
                               UINT32* currentTopologyId);
LONG WINAPI DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* requestPacket);

} // extern "C"
