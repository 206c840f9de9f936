#pragma once
// The maker's Direct3D 11 driver extension ("vkqdxx64.dll", loaded by the
// runtime with a hardware device on the maker's adapter), as its callers
// see it: QvxDxExtCreate11 gives the root object, whose interface 28 drives
// the display's picture-in-picture plane. On this machine the plane is a CPU
// plane; QvxDxExtSim_Plane tells tests what was presented on it. Whether a
// GPU offers the plane comes from its machine.json entry ("pipPlane" and
// "pipRgba", 1 when absent).
#include <cstdint>

#include "gfx/d3d11.h"

extern "C" {

struct QvxDxExtVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t reserved;
};

// 32 bytes: byte 12 bit 0, the plane takes DXGI_FORMAT_R8G8B8A8_UNORM;
// byte 16 bit 0, a plane exists.
struct QvxPipCaps {
    uint8_t bytes[32];
};

struct QvxPipSwapChainDesc {
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t mode;
    uint32_t flags;
};
static_assert(sizeof(QvxPipSwapChainDesc) == 20, "record layout");

struct QvxPipRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// mode 0 shows the source rectangle of the back buffer at the destination
// rectangle; mode 2 probes the plane (no rectangles).
struct QvxPipPresent {
    uint32_t one;
    uint32_t mode;
    float opacity;
    uint32_t reserved;
    const QvxPipRect* source;
    const QvxPipRect* destination;
};
static_assert(sizeof(QvxPipPresent) == 32, "record layout");

// Its first two operations: the back buffer (counted) and present (0 shown).
struct IQvxPipSwapChain {
    virtual HRESULT WINAPI GetBuffer(ID3D11Texture2D** buffer) = 0;
    virtual HRESULT WINAPI Present(const QvxPipPresent* present) = 0;
};

struct IQvxDxExtPip : IUnknown {
    virtual uint32_t WINAPI GetInterfaceId() = 0;
    virtual HRESULT WINAPI QueryCaps(QvxPipCaps* caps) = 0;
    virtual HRESULT WINAPI CreateSwapChain(IDXGIOutput* output, const QvxPipSwapChainDesc* desc,
                                           IQvxPipSwapChain** swapChain) = 0;
    virtual HRESULT WINAPI DestroySwapChain(IQvxPipSwapChain* swapChain) = 0;
};

struct IQvxDxExt : IUnknown {
    virtual HRESULT WINAPI GetVersion(QvxDxExtVersion* version) = 0;
    // Not counted: lives as long as the root object.
    virtual IUnknown* WINAPI GetExtInterface(uint32_t id) = 0;
};

constexpr uint32_t kQvxDxExtPipInterface = 28;

typedef HRESULT(WINAPI* PFNQVXDXEXTCREATE11)(ID3D11Device* device, IQvxDxExt** extension);

// What the plane showed last, for tests.
struct QvxPipPlaneState {
    uint64_t presents; // frames shown
    uint64_t probes; // mode-2 presents
    int32_t swapChains; // alive now
    QvxPipRect destination;
    float opacity;
    uint32_t width; // of the source rectangle
    uint32_t height;
    char16_t output[32]; // the device name of the swap chain's output
};
typedef int(WINAPI* PFNQVXDXEXTSIMPLANE)(QvxPipPlaneState* state, uint8_t* rgba, uint32_t capacity);
}
