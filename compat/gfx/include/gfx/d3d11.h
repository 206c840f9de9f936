#pragma once
// Direct3D 11 as the recording host uses it: devices on DXGI adapters (or a
// software device), textures in host memory (four-byte formats and NV12),
// mapping, region copies and multithread protection. A hardware device on
// one of the maker's adapters loads the driver's extension library
// "vkqdxx64.dll" into the process, as the runtime does.
#include <windows.h>

#include <cstdint>

#include "gfx/dxgi.h"

extern "C" {

enum D3D_DRIVER_TYPE : uint32_t {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : uint32_t { D3D_FEATURE_LEVEL_11_0 = 0xB000, D3D_FEATURE_LEVEL_11_1 = 0xB100 };

enum D3D11_USAGE : uint32_t {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

enum D3D11_MAP : uint32_t { D3D11_MAP_READ = 1, D3D11_MAP_WRITE = 2, D3D11_MAP_READ_WRITE = 3 };

#define D3D11_SDK_VERSION 7
#define D3D11_CPU_ACCESS_WRITE 0x10000u
#define D3D11_CPU_ACCESS_READ 0x20000u
#define D3D11_BIND_SHADER_RESOURCE 0x8u
#define D3D11_BIND_RENDER_TARGET 0x20u
#define D3D11_BIND_UNORDERED_ACCESS 0x80u
#define D3D11_RESOURCE_MISC_SHARED 0x2u

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct ID3D11Resource : IUnknown {};

struct ID3D11Texture2D : ID3D11Resource {
    virtual void WINAPI GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

struct ID3D11DeviceContext : IUnknown {
    virtual HRESULT WINAPI Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                               D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void WINAPI Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void WINAPI CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                              UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                              const D3D11_BOX* box) = 0;
};

struct ID3D11Device : IUnknown {
    virtual HRESULT WINAPI CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                           ID3D11Texture2D** texture) = 0;
    virtual void WINAPI GetImmediateContext(ID3D11DeviceContext** context) = 0;
    virtual D3D_FEATURE_LEVEL WINAPI GetFeatureLevel() = 0;
};

struct ID3D10Multithread : IUnknown {
    virtual void WINAPI Enter() = 0;
    virtual void WINAPI Leave() = 0;
    virtual BOOL WINAPI SetMultithreadProtected(BOOL protect) = 0;
    virtual BOOL WINAPI GetMultithreadProtected() = 0;
};

inline const IID IID_ID3D11Device = {0xDB6F6DDB, 0xAC77, 0x4E88, {0x82, 0x53, 0x81, 0x9D, 0xF9, 0xBB, 0xF1, 0x40}};
inline const IID IID_ID3D11DeviceContext = {
    0xC0BFA96C, 0xE089, 0x44FB, {0x8E, 0xAF, 0x26, 0xF8, 0x79, 0x61, 0x90, 0xDA}};
inline const IID IID_ID3D11Resource = {0xDC8E63F3, 0xD12B, 0x4952, {0xB4, 0x7B, 0x5E, 0x45, 0x02, 0x6A, 0x86, 0x2D}};
inline const IID IID_ID3D11Texture2D = {0x6F15AAF2, 0xD208, 0x4E89, {0x9A, 0xB4, 0x48, 0x95, 0x35, 0xD3, 0x4F, 0x9C}};
inline const IID IID_ID3D10Multithread = {0x9B7E4E00, 0x342C, 0x4106, {0xA1, 0x9F, 0x4F, 0x27, 0x04, 0xF6, 0x89, 0xF0}};

// adapter: required for D3D_DRIVER_TYPE_UNKNOWN, refused with any other
// type. Software devices need no adapter. The first supported level of the
// list is taken (11.1 and 11.0 are).
HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                 ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
}

namespace gfx {
// The DXGI adapter index a device was made on; -1 for a software device or
// another object.
int DeviceAdapterIndex(ID3D11Device* device);
} // namespace gfx
