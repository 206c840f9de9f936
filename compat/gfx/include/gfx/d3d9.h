#pragma once
// Direct3D 9Ex as the recording host uses it: one adapter per desktop of
// machine.json (its GDI name "\\.\DISPLAYn", the GPU's name and ids, the
// desktop's mode) and devices created on them. The devices render nothing;
// they stand for the sharing partner the media runtime and OpenCL expect,
// and make the off-screen surfaces OpenCL shares (gfx/SharedSurface.h).
#include <windows.h>

#include <cstdint>

extern "C" {

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_NV12 = 0x3231564Eu, // 'N' 'V' '1' '2'
    D3DFMT_YUY2 = 0x32595559u, // 'Y' 'U' 'Y' '2'
    D3DFMT_UYVY = 0x59565955u, // 'U' 'Y' 'V' 'Y'
};

// A stretch copy samples the nearest source pixel whatever filter is asked.
enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_SURFACE = 1 };
// Render states are kept as set; none changes what the device does.
enum D3DRENDERSTATETYPE : uint32_t { D3DRS_POINTSIZE = 154 };

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

#define D3D_SDK_VERSION 32
#define D3DCREATE_FPU_PRESERVE 0x00000002u
#define D3DCREATE_MULTITHREADED 0x00000004u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_NOWINDOWCHANGES 0x00000800u
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
#define D3DPRESENTFLAG_VIDEO 0x00000010u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

#define D3DLOCK_READONLY 0x00000010u

#define D3DERR_NOTAVAILABLE static_cast<HRESULT>(0x8876086Au)
#define D3DERR_INVALIDCALL static_cast<HRESULT>(0x8876086Cu)

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// The leading members of the capability record; the rest is not simulated.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD Reserved[68];
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DDISPLAYMODEEX;

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// An off-screen plain surface: X8R8G8B8, A8R8G8B8, YUY2 or UYVY (even
// width, two bytes a pixel) or NV12 (even sizes, its chroma rows after the
// luma rows when locked). Locking takes the whole
// surface; a rectangle is refused.
struct IDirect3DSurface9 : IUnknown {
    virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT WINAPI UnlockRect() = 0;
};

struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};

struct IDirect3D9;

struct IDirect3DDevice9 : IUnknown {
    virtual HRESULT WINAPI GetDirect3D(IDirect3D9** direct3D) = 0;
    virtual HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // sharedHandle, when given, must hold null and receives the surface's
    // handle for sharing (default pool only).
    virtual HRESULT WINAPI CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                       IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    // Copies a rectangle of `source` (null: all of it) into one of
    // `destination`, stretched to its size; a YUV source (studio-range
    // BT.601) becomes opaque ARGB. The destination is X8R8G8B8 or A8R8G8B8
    // and no YUV source takes part in an overlapping copy to itself.
    virtual HRESULT WINAPI StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                       IDirect3DSurface9* destination, const RECT* destinationRect,
                                       D3DTEXTUREFILTERTYPE filter) = 0;
};

struct IDirect3DDevice9Ex : IDirect3DDevice9 {};

struct IDirect3D9 : IUnknown {
    virtual UINT WINAPI GetAdapterCount() = 0;
    virtual HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // S_OK when StretchRect copies `source` surfaces into `target` ones on
    // this adapter, else D3DERR_NOTAVAILABLE.
    virtual HRESULT WINAPI CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                                       D3DFORMAT target) = 0;
};

struct IDirect3D9Ex : IDirect3D9 {
    virtual HRESULT WINAPI CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                          D3DPRESENT_PARAMETERS* presentation, D3DDISPLAYMODEEX* fullScreenMode,
                                          IDirect3DDevice9Ex** device) = 0;
};

extern const IID IID_IDirect3D9;
extern const IID IID_IDirect3D9Ex;
extern const IID IID_IDirect3DDevice9;
extern const IID IID_IDirect3DDevice9Ex;
extern const IID IID_IDirect3DSurface9;

// D3DERR_NOTAVAILABLE for another SDK version or no machine to read.
HRESULT WINAPI Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3D);
}
