#pragma once
// A Direct3D 11 device that also binds the driver's extension and drives the
// display's picture-in-picture plane, on which the performance overlay is
// shown without being drawn into the game's image; and the short-lived
// probes that tell whether a display offers a usable plane.
#include <cstdint>
#include <string>

#include "core/base/RecursiveLock.h"
#include "devices/DeviceDX11.h"
#include "gfx/QvxDxExt.h"

class DeviceDX11Ext : public DeviceDX11 {
public:
    static constexpr uint32_t kPlaneWidth = 1920;
    static constexpr uint32_t kPlaneHeight = 720;

    DeviceDX11Ext() = default;
    ~DeviceDX11Ext() override;

    // 0 when the device, the extension, the plane's swap chain and the
    // staging texture are ready, 1 otherwise.
    int32_t Init(const std::u16string& displayName) override;
    int32_t Release() override;
    bool QueryPipSupport(const std::u16string& displayName);
    bool CheckPipForDisplay(const std::u16string& displayName);
    // RGBA pixels, rows of rowBytes taken width x 4 bytes apart; 0 shown (or
    // not tried for want of a context), 1 failed.
    int32_t RenderPipShow(const uint8_t* pixels, int32_t x, int32_t y, uint32_t width, uint32_t height,
                          uint32_t rowBytes, float opacity);
    // Waits for a plane operation in progress.
    void SyncPipLock();
    void Uninit();

private:
    int32_t InitDevice(const std::u16string& displayName);
    bool LoadExtension();
    bool CheckPipCaps(IQvxDxExt* extension, IDXGIAdapter* adapter);
    int32_t CreatePipSwapChain();
    void DestroyPipSwapChain();
    void ReleaseDeviceObjects();

    Core::RecursiveLock pipLock_;
    IDXGIAdapter* adapter_ = nullptr;
    uint32_t outputIndex_ = 0;
    IQvxDxExt* extension_ = nullptr;
    ID3D11DeviceContext* immediateContext_ = nullptr;
    IQvxDxExtPip* pip_ = nullptr;
    IQvxPipSwapChain* swapChain_ = nullptr;
    ID3D11Texture2D* backBuffer_ = nullptr;
    ID3D11Texture2D* stagingTexture_ = nullptr;
};
