#include "devices/DeviceDX9.h"

#include <cstdio>

#include "core/base/Logger.h"
#include "core/base/WideText.h"

namespace {

constexpr int kPipelineComponent = 7;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

void LogFailure(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(result));
    Core::Logger::LogStdString(Core::Logger::kLevelError, Core::ToWide(std::string(what) + " HRESULT Error: " + code));
}

} // namespace

DeviceDX9::~DeviceDX9() {
    if (device_) device_->Release();
    if (direct3D_) direct3D_->Release();
}

IDirect3DDevice9* DeviceDX9::GetDevice() {
    if (device_) device_->AddRef();
    return device_;
}

int32_t DeviceDX9::Init(const std::u16string& displayName) {
    displayName_.clear();
    for (char16_t c : displayName) displayName_.push_back(Upper(c));

    IDirect3D9Ex* direct3DEx = nullptr;
    HRESULT result = Direct3DCreate9Ex(D3D_SDK_VERSION, &direct3DEx);
    if (FAILED(result) || !direct3DEx) {
        LogFailure("Direct3DCreate9Ex Failed", result);
        return 1;
    }
    if (direct3D_) direct3D_->Release();
    direct3D_ = direct3DEx; // the Ex reference is kept as the plain interface

    const UINT count = direct3D_->GetAdapterCount();
    UINT chosen = count;
    for (UINT adapter = 0; adapter < count && chosen == count; ++adapter) {
        D3DADAPTER_IDENTIFIER9 identifier{};
        result = direct3D_->GetAdapterIdentifier(adapter, 0, &identifier);
        if (FAILED(result)) {
            LogFailure("m_pD3D->GetAdapterIdentifier Failed", result);
            return 1;
        }
        identifier.Description[sizeof identifier.Description - 1] = 0;
        identifier.DeviceName[sizeof identifier.DeviceName - 1] = 0;
        Core::Logger::LogDebug(kPipelineComponent, "DX9 : Choosen Device %u: Device ID: %X [%s]", adapter,
                               static_cast<unsigned>(identifier.DeviceId), identifier.Description);
        std::u16string gdiName;
        for (const char* c = identifier.DeviceName; *c; ++c) gdiName.push_back(Upper(static_cast<unsigned char>(*c)));
        if (gdiName == displayName_) chosen = adapter;
    }
    if (chosen == count) {
        Core::Logger::LogError(kPipelineComponent, "Could not find DX9 adapter!");
        return 1;
    }

    D3DDISPLAYMODE mode{};
    result = direct3D_->GetAdapterDisplayMode(chosen, &mode);
    if (FAILED(result)) {
        LogFailure("m_pD3D->GetAdapterDisplayMode Failed", result);
        return 1;
    }
    D3DCAPS9 caps{};
    result = direct3D_->GetDeviceCaps(chosen, D3DDEVTYPE_HAL, &caps);
    if (FAILED(result)) {
        LogFailure("m_pD3D->GetDeviceCaps Failed", result);
        return 1;
    }
    const DWORD vertexProcessing = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                       ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                       : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const DWORD behaviour =
        D3DCREATE_NOWINDOWCHANGES | vertexProcessing | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = 1;
    presentation.BackBufferHeight = 1;
    presentation.BackBufferFormat = D3DFMT_A8R8G8B8;
    presentation.BackBufferCount = 0;
    presentation.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentation.SwapEffect = D3DSWAPEFFECT_COPY;
    presentation.hDeviceWindow = GetDesktopWindow();
    presentation.Windowed = TRUE;
    presentation.EnableAutoDepthStencil = FALSE;
    presentation.Flags = D3DPRESENTFLAG_VIDEO;
    presentation.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9Ex* device = nullptr;
    result = direct3DEx->CreateDeviceEx(chosen, D3DDEVTYPE_HAL, GetDesktopWindow(), behaviour, &presentation, nullptr,
                                        &device);
    if (FAILED(result) || !device) {
        LogFailure("m_pD3D->CreateDeviceEx() failed", result);
        return 1;
    }
    if (device_) device_->Release();
    device_ = device;
    adapter_ = chosen;
    return 0;
}
