#include "devices/DeviceDX11.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/base/Logger.h"
#include "core/base/WideText.h"

namespace {

constexpr int kControllerComponent = 6;
constexpr UINT kMakersVendor = 1002;

std::u16string Upper(const char16_t* text, size_t length) {
    std::u16string out;
    for (size_t i = 0; i < length && text[i]; ++i)
        out.push_back(text[i] >= u'a' && text[i] <= u'z' ? char16_t(text[i] - u'a' + u'A') : text[i]);
    return out;
}

void LogStatus(const char* what, HRESULT status) {
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(status));
    Core::Logger::LogStdString(Core::Logger::kLevelError, Core::ToWide(std::string(what) + code));
}

// The first of the maker's adapters with an output of that name.
IDXGIAdapter* FindAdapter(IDXGIFactory* factory, const std::u16string& name, uint32_t* outputIndex) {
    IDXGIAdapter* adapter = nullptr;
    for (UINT index = 0; factory->EnumAdapters(index, &adapter) != DXGI_ERROR_NOT_FOUND; ++index) {
        if (!adapter) continue;
        DXGI_ADAPTER_DESC desc{};
        if (SUCCEEDED(adapter->GetDesc(&desc)) && desc.VendorId == kMakersVendor) {
            const std::string description =
                Core::ToUtf8(std::u16string_view(desc.Description, 127)
                                 .substr(0, std::u16string_view(desc.Description, 127).find(u'\0')));
            Core::Logger::LogDebug(kControllerComponent, "DX11 : Choosen Device %u: Device ID: %X [%s]", index,
                                   desc.DeviceId, description.c_str());
            IDXGIOutput* output = nullptr;
            for (UINT o = 0; adapter->EnumOutputs(o, &output) != DXGI_ERROR_NOT_FOUND; ++o) {
                if (!output) continue;
                DXGI_OUTPUT_DESC outputDesc{};
                const bool same = SUCCEEDED(output->GetDesc(&outputDesc)) && Upper(outputDesc.DeviceName, 32) == name;
                output->Release();
                if (same) {
                    *outputIndex = o;
                    return adapter;
                }
            }
        }
        adapter->Release();
        adapter = nullptr;
    }
    return nullptr;
}

HRESULT Create(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, const D3D_FEATURE_LEVEL* levels, UINT count,
               ID3D11Device** device) {
    return D3D11CreateDevice(adapter, type, nullptr, 0, levels, count, D3D11_SDK_VERSION, device, nullptr, nullptr);
}

} // namespace

DeviceDX11::~DeviceDX11() {
    if (device_) std::exchange(device_, nullptr)->Release();
}

ID3D11Device* DeviceDX11::GetDevice() {
    if (device_) device_->AddRef();
    return device_;
}

int32_t DeviceDX11::Release() {
    if (device_) std::exchange(device_, nullptr)->Release();
    return 0;
}

int32_t DeviceDX11::Init(const std::u16string& displayName) { return CreateDevice(displayName, nullptr, nullptr); }

int32_t DeviceDX11::CreateDevice(const std::u16string& displayName, IDXGIAdapter** adapterOut,
                                 uint32_t* outputIndexOut) {
    displayName_ = Upper(displayName.c_str(), displayName.size());
    IDXGIFactory* factory = nullptr;
    const HRESULT made = CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(made) || !factory) {
        LogStatus("CreateDXGIFactory failed. Error: ", made);
        return 1;
    }
    uint32_t outputIndex = 0;
    IDXGIAdapter* adapter = FindAdapter(factory, displayName_, &outputIndex);
    factory->Release();
    if (!adapter) {
        Core::Logger::LogError(kControllerComponent, "Could not find DX11 adapter!");
        return 1;
    }
    const D3D_FEATURE_LEVEL both[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    const D3D_FEATURE_LEVEL only[] = {D3D_FEATURE_LEVEL_11_0};
    ID3D11Device* device = nullptr;
    HRESULT result = Create(adapter, D3D_DRIVER_TYPE_UNKNOWN, both, 2, &device);
    if (SUCCEEDED(result)) {
        Core::Logger::LogDebug(kControllerComponent, "InitDX11() created HW DX11.1 device");
    } else {
        LogStatus("InitDX11() failed to create HW DX11.1 device ", result);
        result = Create(adapter, D3D_DRIVER_TYPE_UNKNOWN, only, 1, &device);
    }
    if (SUCCEEDED(result)) {
        Core::Logger::LogDebug(kControllerComponent, "InitDX11() created HW DX11 device");
    } else {
        LogStatus("InitDX11() failed to create HW DX11 device ", result);
        result = Create(nullptr, D3D_DRIVER_TYPE_SOFTWARE, both, 2, &device);
        if (FAILED(result)) {
            LogStatus("InitDX11() failed to create SW DX11.1 device ", result);
            result = Create(nullptr, D3D_DRIVER_TYPE_SOFTWARE, only, 1, &device);
            if (FAILED(result)) LogStatus("InitDX11() failed to create SW DX11 device ", result);
        }
    }
    // Without any device there is nothing to protect or hand out.
    if (FAILED(result) || !device) {
        adapter->Release();
        return 1;
    }
    ID3D10Multithread* multithread = nullptr;
    if (SUCCEEDED(device->QueryInterface(IID_ID3D10Multithread, reinterpret_cast<void**>(&multithread)))) {
        multithread->SetMultithreadProtected(TRUE);
        multithread->Release();
    }
    if (device_) device_->Release();
    device_ = device;
    if (adapterOut) {
        *adapterOut = adapter;
        *outputIndexOut = outputIndex;
    } else {
        adapter->Release();
    }
    return 0;
}
