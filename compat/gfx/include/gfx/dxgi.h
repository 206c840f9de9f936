#pragma once
// DXGI as the recording host uses it: a factory whose adapters are the GPUs
// of machine.json, each with one output per desktop it drives (the output's
// device name is the desktop's GDI name "\\.\DISPLAYn").
#include <windows.h>

#include <cstdint>

extern "C" {

enum DXGI_FORMAT : uint32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_NV12 = 103,
};

enum DXGI_MODE_ROTATION : uint32_t { DXGI_MODE_ROTATION_UNSPECIFIED = 0, DXGI_MODE_ROTATION_IDENTITY = 1 };

#define DXGI_ERROR_NOT_FOUND static_cast<HRESULT>(0x887A0002u)
#define DXGI_ERROR_INVALID_CALL static_cast<HRESULT>(0x887A0001u)

struct DXGI_ADAPTER_DESC {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
};

struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

struct IDXGIOutput : IUnknown {
    virtual HRESULT WINAPI GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
};

struct IDXGIAdapter : IUnknown {
    virtual HRESULT WINAPI EnumOutputs(UINT output, IDXGIOutput** result) = 0;
    virtual HRESULT WINAPI GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};

struct IDXGIFactory : IUnknown {
    virtual HRESULT WINAPI EnumAdapters(UINT adapter, IDXGIAdapter** result) = 0;
};

// The adapter behind a device (asked of a Direct3D 11 device).
struct IDXGIDevice : IUnknown {
    virtual HRESULT WINAPI GetAdapter(IDXGIAdapter** adapter) = 0;
};

inline const IID IID_IDXGIDevice = {0x54EC77FA, 0x1377, 0x44E6, {0x8C, 0x32, 0x88, 0xFD, 0x5F, 0x44, 0xC8, 0x4C}};
inline const IID IID_IDXGIFactory = {0x7B7166EC, 0x21C7, 0x44AE, {0xB2, 0x1A, 0xC9, 0xAE, 0x32, 0x1A, 0xE3, 0x69}};
inline const IID IID_IDXGIAdapter = {0x2411E7E1, 0x12AC, 0x4CCF, {0xBD, 0x14, 0x97, 0x98, 0xE8, 0x53, 0x4D, 0xC0}};
inline const IID IID_IDXGIOutput = {0xAE02EEDB, 0xC735, 0x4690, {0x8D, 0x52, 0x5A, 0x8D, 0xC2, 0x02, 0x13, 0xAA}};

// The adapters as machine.json lists them when the factory is made; an
// adapter's LUID is its index plus one.
HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory);
}
