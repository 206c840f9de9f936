// DXGI over the simulated machine: one adapter per GPU of machine.json, its
// outputs the desktops that GPU drives, read when the factory is made.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ComObject.h"
#include "gfx/dxgi.h"
#include "machine/DisplayTopology.h"
#include "machine/MachineJson.h"

namespace gfx {
namespace {

struct OutputFacts {
    std::u16string name;
    RECT bounds{};
};

struct AdapterFacts {
    DXGI_ADAPTER_DESC desc{};
    std::vector<OutputFacts> outputs;
};

std::string TextOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

uint32_t NumberOf(const nlohmann::json& object, const char* key, uint32_t otherwise) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_unsigned() && it->get<uint64_t>() <= UINT32_MAX ? it->get<uint32_t>()
                                                                                               : otherwise;
}

// The maker's GPUs report vendor 1002, as the display library lists them.
uint32_t ReportedVendor(uint32_t pciVendor) { return pciVendor == 0x1EB5 || pciVendor == 0x1DD2 ? 1002 : pciVendor; }

std::vector<AdapterFacts> ReadAdapters() {
    std::vector<AdapterFacts> adapters;
    valtor::machine::Topology topology;
    if (!valtor::machine::ReadTopology(&topology)) return adapters;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    auto gpus = machine.find("gpus");
    for (int gpu = 0; gpu < topology.gpuCount; ++gpu) {
        AdapterFacts a;
        if (gpus != machine.end() && gpus->is_array() && static_cast<size_t>(gpu) < gpus->size() &&
            (*gpus)[static_cast<size_t>(gpu)].is_object()) {
            const nlohmann::json& g = (*gpus)[static_cast<size_t>(gpu)];
            const std::string name = TextOf(g, "name");
            for (size_t i = 0; i < name.size() && i < 127; ++i)
                a.desc.Description[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
            a.desc.VendorId = ReportedVendor(NumberOf(g, "vendorId", 0x1EB5));
            a.desc.DeviceId = NumberOf(g, "deviceId", 0);
        } else {
            a.desc.VendorId = 1002;
        }
        a.desc.AdapterLuid.LowPart = static_cast<DWORD>(gpu + 1);
        for (const auto& desktop : topology.desktops) {
            if (desktop.gpu != gpu || desktop.adapterIndex < 0 ||
                desktop.adapterIndex >= static_cast<int>(topology.adapters.size())) {
                continue;
            }
            OutputFacts o;
            for (char c : topology.adapters[static_cast<size_t>(desktop.adapterIndex)].gdiName)
                o.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            o.bounds = RECT{desktop.x, desktop.y, desktop.x + desktop.width, desktop.y + desktop.height};
            a.outputs.push_back(std::move(o));
        }
        adapters.push_back(std::move(a));
    }
    return adapters;
}

class Output final : public ComObject<IDXGIOutput> {
public:
    explicit Output(OutputFacts facts) : facts_(std::move(facts)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDXGIOutput}, static_cast<IDXGIOutput*>(this));
    }
    HRESULT WINAPI GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (!desc) return DXGI_ERROR_INVALID_CALL;
        *desc = DXGI_OUTPUT_DESC{};
        for (size_t i = 0; i < facts_.name.size() && i < 31; ++i) desc->DeviceName[i] = facts_.name[i];
        desc->DesktopCoordinates = facts_.bounds;
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        return S_OK;
    }

private:
    OutputFacts facts_;
};

class Adapter final : public ComObject<IDXGIAdapter> {
public:
    explicit Adapter(AdapterFacts facts) : facts_(std::move(facts)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDXGIAdapter}, static_cast<IDXGIAdapter*>(this));
    }
    HRESULT WINAPI EnumOutputs(UINT output, IDXGIOutput** result) override {
        if (!result) return DXGI_ERROR_INVALID_CALL;
        *result = nullptr;
        if (output >= facts_.outputs.size()) return DXGI_ERROR_NOT_FOUND;
        *result = new Output(facts_.outputs[output]);
        return S_OK;
    }
    HRESULT WINAPI GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (!desc) return DXGI_ERROR_INVALID_CALL;
        *desc = facts_.desc;
        return S_OK;
    }

private:
    AdapterFacts facts_;
};

class Factory final : public ComObject<IDXGIFactory> {
public:
    explicit Factory(std::vector<AdapterFacts> adapters) : adapters_(std::move(adapters)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDXGIFactory}, static_cast<IDXGIFactory*>(this));
    }
    HRESULT WINAPI EnumAdapters(UINT adapter, IDXGIAdapter** result) override {
        if (!result) return DXGI_ERROR_INVALID_CALL;
        *result = nullptr;
        if (adapter >= adapters_.size()) return DXGI_ERROR_NOT_FOUND;
        *result = new Adapter(adapters_[adapter]);
        return S_OK;
    }

private:
    std::vector<AdapterFacts> adapters_;
};

} // namespace
} // namespace gfx

extern "C" HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory) {
    if (!factory) return DXGI_ERROR_INVALID_CALL;
    *factory = nullptr;
    if (!(riid == IID_IDXGIFactory) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
    *factory = static_cast<IDXGIFactory*>(new gfx::Factory(gfx::ReadAdapters()));
    return S_OK;
}
