#pragma once
// The Direct3D 11 device on the GPU that drives the captured display, found
// through DXGI by the display's device name among the maker's adapters.
#include <cstdint>
#include <string>

#include "gfx/d3d11.h"

class DeviceDX11 {
public:
    DeviceDX11() = default;
    virtual ~DeviceDX11();
    DeviceDX11(const DeviceDX11&) = delete;
    DeviceDX11& operator=(const DeviceDX11&) = delete;

    // 0 when the device exists, 1 on failure (logged).
    virtual int32_t Init(const std::u16string& displayName);
    // Drops the device; 0.
    virtual int32_t Release();
    // The device with a reference for the caller; none without one.
    ID3D11Device* GetDevice();

protected:
    // The device creation on the display's adapter; the adapter and its
    // output index are handed out when asked for (adapter counted).
    int32_t CreateDevice(const std::u16string& displayName, IDXGIAdapter** adapter, uint32_t* outputIndex);

    ID3D11Device* device_ = nullptr;
    std::u16string displayName_;
};
