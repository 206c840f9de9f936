#include "devices/DeviceDX11Ext.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/Logger.h"

namespace {

constexpr int kControllerComponent = 6;
constexpr int kPipelineComponent = 7;
constexpr uint32_t kPlaneMode = 2;
constexpr uint32_t kPlaneFlags = 0x101;

template <typename T> void Drop(T*& object) {
    if (object) std::exchange(object, nullptr)->Release();
}

void Error(const char* text) { Core::Logger::LogError(kControllerComponent, "%s", text); }

} // namespace

DeviceDX11Ext::~DeviceDX11Ext() {
    Uninit();
    Drop(adapter_);
    Drop(extension_);
}

int32_t DeviceDX11Ext::Release() {
    Uninit();
    return 0;
}

void DeviceDX11Ext::SyncPipLock() {
    pipLock_.Lock();
    pipLock_.Unlock();
}

int32_t DeviceDX11Ext::InitDevice(const std::u16string& displayName) {
    Core::ScopedLock guard(&pipLock_);
    Drop(adapter_);
    Drop(immediateContext_);
    if (CreateDevice(displayName, &adapter_, &outputIndex_) != 0) return 1;
    device_->GetImmediateContext(&immediateContext_);
    if (!LoadExtension()) {
        pip_ = nullptr;
        Error("Can not get dx 11 extension ");
        return 1;
    }
    return 0;
}

bool DeviceDX11Ext::LoadExtension() {
    Core::ScopedLock guard(&pipLock_);
    HMODULE module = GetModuleHandleW(u"vkqdxx64.dll");
    if (!module) {
        Error("No vkqdxx64.dl or vkqdxx32.dll");
        return false;
    }
    auto create =
        reinterpret_cast<PFNQVXDXEXTCREATE11>(reinterpret_cast<void*>(GetProcAddress(module, "QvxDxExtCreate11")));
    if (!create) {
        Error("Cannot get QvxDxExtCreate11 interface");
        return false;
    }
    Drop(extension_);
    if (FAILED(create(device_, &extension_))) {
        Error("Cannot create ppQVXDXEXt Object");
        return false;
    }
    if (!extension_) {
        Error("ppQVXDXext is null ");
        return false;
    }
    QvxDxExtVersion version{};
    if (FAILED(extension_->GetVersion(&version))) return false;
    pip_ = static_cast<IQvxDxExtPip*>(extension_->GetExtInterface(kQvxDxExtPipInterface));
    if (!pip_) {
        Error("ppQVXDXExt_Pip is null");
        return false;
    }
    return true;
}

bool DeviceDX11Ext::CheckPipCaps(IQvxDxExt* extension, IDXGIAdapter* adapter) {
    Core::ScopedLock guard(&pipLock_);
    auto* pip = extension ? static_cast<IQvxDxExtPip*>(extension->GetExtInterface(kQvxDxExtPipInterface)) : nullptr;
    if (!pip) {
        Error("ppQVXDXExt_Pip is null");
        return false;
    }
    QvxPipCaps caps{};
    if (FAILED(pip->QueryCaps(&caps))) {
        Error("_Pip->QueryCaps(&pipCaps) failed");
        return false;
    }
    if (!(caps.bytes[16] & 1)) {
        Error("Pip is not supported.");
        return false;
    }
    if (!(caps.bytes[12] & 1)) {
        Error("Pip doesn't support format DXGI_FORMAT_R8G8B8A8_UNORM");
        return false;
    }
    IDXGIOutput* output = nullptr;
    if (!adapter || FAILED(adapter->EnumOutputs(0, &output)) || !output) {
        Error("pAdapter->EnumOutputs failed");
        return false;
    }
    output->Release();
    return true;
}

int32_t DeviceDX11Ext::CreatePipSwapChain() {
    Core::ScopedLock guard(&pipLock_);
    auto fail = [this](const char* text) {
        Error(text);
        DestroyPipSwapChain();
        return 1;
    };
    IDXGIOutput* output = nullptr;
    if (!adapter_ || FAILED(adapter_->EnumOutputs(outputIndex_, &output)) || !output)
        return fail("pAdapter->EnumOutputs failed");
    const QvxPipSwapChainDesc desc{kPlaneWidth, kPlaneHeight, DXGI_FORMAT_R8G8B8A8_UNORM, kPlaneMode, kPlaneFlags};
    const HRESULT made = pip_ ? pip_->CreateSwapChain(output, &desc, &swapChain_) : E_POINTER;
    if (SUCCEEDED(made)) Core::Logger::LogDebug(kControllerComponent, "Pip support");
    output->Release();
    if (FAILED(made)) return fail("CreateSwapChain failed ");
    if (!swapChain_) return fail("m_pSwapChain is NULL");
    if (FAILED(swapChain_->GetBuffer(&backBuffer_)) || !backBuffer_) return fail("Get m_pBackBuffer failed");
    D3D11_TEXTURE2D_DESC staging{};
    backBuffer_->GetDesc(&staging);
    staging.Usage = D3D11_USAGE_STAGING;
    staging.BindFlags = 0;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (FAILED(device_->CreateTexture2D(&staging, nullptr, &stagingTexture_)) || !stagingTexture_)
        return fail("CreateTexture2D failed");
    return 0;
}

void DeviceDX11Ext::DestroyPipSwapChain() {
    Core::ScopedLock guard(&pipLock_);
    if (pip_ && swapChain_) pip_->DestroySwapChain(swapChain_);
    swapChain_ = nullptr;
    pip_ = nullptr;
}

int32_t DeviceDX11Ext::Init(const std::u16string& displayName) {
    Core::ScopedLock guard(&pipLock_);
    if (InitDevice(displayName) != 0) return 1;
    if (!CheckPipCaps(extension_, adapter_)) return 1;
    return CreatePipSwapChain();
}

bool DeviceDX11Ext::QueryPipSupport(const std::u16string& displayName) {
    Core::ScopedLock guard(&pipLock_);
    const bool supported = InitDevice(displayName) == 0 && CheckPipCaps(extension_, adapter_);
    ReleaseDeviceObjects();
    return supported;
}

bool DeviceDX11Ext::CheckPipForDisplay(const std::u16string& displayName) {
    Core::ScopedLock guard(&pipLock_);
    bool shown = false;
    if (InitDevice(displayName) == 0 && CheckPipCaps(extension_, adapter_) && CreatePipSwapChain() == 0) {
        const QvxPipPresent probe{1, 2, 0.0f, 0, nullptr, nullptr};
        swapChain_->Present(&probe);
        shown = true;
    }
    Uninit();
    return shown;
}

int32_t DeviceDX11Ext::RenderPipShow(const uint8_t* pixels, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                     uint32_t rowBytes, float opacity) {
    Core::ScopedLock guard(&pipLock_);
    if (!immediateContext_) {
        Core::Logger::LogError(kPipelineComponent, "RenderPipShow is called and m_pImmDevCtx is NULL!");
        return 0;
    }
    // The caller's rows stay width x 4 bytes apart however much of them the
    // plane shows.
    const size_t sourceStride = size_t(width) * 4;
    width = std::min(width, kPlaneWidth);
    height = std::min(height, kPlaneHeight);
    if (!stagingTexture_ || !swapChain_ || !backBuffer_) {
        Core::Logger::LogDebug(kControllerComponent,
                               "*********************************************Render PIP "
                               "Cretae SwapChain Failed and m_pStagingTexture is NULL%d",
                               1);
        return 1;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (pixels && SUCCEEDED(immediateContext_->Map(stagingTexture_, 0, D3D11_MAP_WRITE, 0, &mapped))) {
        // Never past a staging row, whatever the caller's row length says.
        const size_t copied = std::min<size_t>({rowBytes, size_t(width) * 4, mapped.RowPitch});
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch,
                        pixels + size_t(row) * sourceStride, copied);
        immediateContext_->Unmap(stagingTexture_, 0);
    }
    const D3D11_BOX box{0, 0, 0, width, height, 1};
    immediateContext_->CopySubresourceRegion(backBuffer_, 0, 0, 0, 0, stagingTexture_, 0, &box);
    const QvxPipRect source{0, 0, int32_t(width), int32_t(height)};
    const QvxPipRect destination{x, y, x + int32_t(width), y + int32_t(height)};
    const QvxPipPresent present{1, 0, opacity, 0, &source, &destination};
    if (swapChain_->Present(&present) != 0) {
        Core::Logger::LogDebug(kControllerComponent,
                               "*********************************************Render PIP Failed=%d", 1);
        return 1;
    }
    return 0;
}

void DeviceDX11Ext::ReleaseDeviceObjects() {
    Core::ScopedLock guard(&pipLock_);
    Drop(immediateContext_);
    Drop(backBuffer_);
    Drop(stagingTexture_);
}

void DeviceDX11Ext::Uninit() {
    Core::ScopedLock guard(&pipLock_);
    ReleaseDeviceObjects();
    DestroyPipSwapChain();
}
