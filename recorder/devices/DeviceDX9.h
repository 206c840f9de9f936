#pragma once
// A Direct3D 9Ex device on the adapter that drives one desktop: the media
// runtime's Direct3D 9 device where no Direct3D 11 device is used, and a
// sharing partner of the OpenCL context. It renders nothing itself.
#include <cstdint>
#include <string>

#include "gfx/d3d9.h"

class DeviceDX9 {
public:
    DeviceDX9() = default;
    virtual ~DeviceDX9();
    DeviceDX9(const DeviceDX9&) = delete;
    DeviceDX9& operator=(const DeviceDX9&) = delete;

    // The display device name ("\\.\DISPLAYn", any case); 0 on success, 1 on
    // failure (logged).
    int32_t Init(const std::u16string& displayName);
    // The device with a reference for the caller; none before a successful
    // Init.
    IDirect3DDevice9* GetDevice();
    uint32_t GetAdapter() const { return adapter_; }

private:
    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::u16string displayName_;
    uint32_t adapter_ = 0;
};
