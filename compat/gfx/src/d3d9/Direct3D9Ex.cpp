// Direct3D 9Ex over the simulated machine: the adapters are the desktops of
// machine.json as the display topology numbers them, read when the object
// is created.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "d3d11/ComObject.h"
#include "d3d9/StretchCopy.h"
#include "gfx/d3d9.h"
#include "machine/DisplayTopology.h"
#include "machine/MachineJson.h"
#include "surface/SurfaceMemory.h"

extern "C" {
const IID IID_IDirect3D9 = {0x81BDCBCA, 0x64D4, 0x426D, {0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C}};
const IID IID_IDirect3D9Ex = {0x02177241, 0x69FC, 0x400C, {0x8F, 0xF1, 0x93, 0xA4, 0x4D, 0xF6, 0x86, 0x1D}};
const IID IID_IDirect3DDevice9 = {0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
const IID IID_IDirect3DDevice9Ex = {0xB18B10CE, 0x2649, 0x405A, {0x87, 0x0F, 0x95, 0xF7, 0x77, 0xD4, 0x31, 0x3A}};
const IID IID_IDirect3DSurface9 = {0x0CFBAF3A, 0x9FF6, 0x429A, {0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B}};
}

namespace gfx::d3d9 {
namespace {

struct Adapter {
    std::string gdiName;
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    D3DDISPLAYMODE mode{};
};

// machine.json is outside input: a member of another type reads as absent.
std::string TextOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

uint32_t NumberOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_unsigned() && it->get<uint64_t>() <= UINT32_MAX ? it->get<uint32_t>()
                                                                                               : 0;
}

std::vector<Adapter> ReadAdapters() {
    std::vector<Adapter> adapters;
    valtor::machine::Topology topology;
    if (!valtor::machine::ReadTopology(&topology)) return adapters;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    const nlohmann::json* gpus = machine.contains("gpus") && machine["gpus"].is_array() ? &machine["gpus"] : nullptr;
    for (const auto& entry : topology.adapters) {
        if (entry.desktop < 0 || entry.desktop >= static_cast<int>(topology.desktops.size())) continue;
        const auto& desktop = topology.desktops[static_cast<size_t>(entry.desktop)];
        Adapter a;
        a.gdiName = entry.gdiName;
        if (gpus && entry.gpu >= 0 && static_cast<size_t>(entry.gpu) < gpus->size()) {
            const nlohmann::json& gpu = (*gpus)[static_cast<size_t>(entry.gpu)];
            if (gpu.is_object()) {
                a.description = TextOf(gpu, "name");
                a.vendorId = NumberOf(gpu, "vendorId");
                a.deviceId = NumberOf(gpu, "deviceId");
            }
        }
        a.mode.Width = static_cast<UINT>(desktop.width);
        a.mode.Height = static_cast<UINT>(desktop.height);
        a.mode.RefreshRate = 60;
        if (!desktop.displays.empty())
            a.mode.RefreshRate =
                static_cast<UINT>(topology.displays[static_cast<size_t>(desktop.displays.front())].refreshHz);
        a.mode.Format = D3DFMT_X8R8G8B8;
        adapters.push_back(std::move(a));
    }
    return adapters;
}

constexpr UINT kMaxSurfaceSize = 16384;

// Handles for sharing are tokens of this process; the OpenCL platform checks
// the one it is given against the surface's own.
HANDLE NextSharedHandle() {
    static std::atomic<uintptr_t> next{0x5100};
    return reinterpret_cast<HANDLE>(next.fetch_add(4));
}

bool IsPackedYuv(D3DFORMAT format) { return format == D3DFMT_YUY2 || format == D3DFMT_UYVY; }

class Surface final : public ComObject<IDirect3DSurface9> {
public:
    // A packed YUV row holds a pixel pair in four bytes, so it is kept as a
    // four-byte image of half the width.
    Surface(const D3DSURFACE_DESC& desc, HANDLE shared)
        : desc_(desc),
          memory_(IsPackedYuv(desc.Format) ? desc.Width / 2 : desc.Width, desc.Height, desc.Format == D3DFMT_NV12),
          facet_(this, &memory_, shared) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (object && iid == IID_ISharedSurfaceMemory) {
            AddRef();
            *object = static_cast<ISharedSurfaceMemory*>(&facet_);
            return S_OK;
        }
        return Answer(iid, object, {&IID_IUnknown, &IID_IDirect3DSurface9}, static_cast<IDirect3DSurface9*>(this));
    }
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return S_OK;
    }
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!locked || rect || lockedNow_) return D3DERR_INVALIDCALL;
        view_.resize(size_t(memory_.PackedPitch()) * memory_.PackedRows());
        memory_.Pack(view_.data(), memory_.PackedPitch());
        writeBack_ = !(flags & D3DLOCK_READONLY);
        lockedNow_ = true;
        locked->Pitch = static_cast<INT>(memory_.PackedPitch());
        locked->pBits = view_.data();
        return S_OK;
    }
    HRESULT WINAPI UnlockRect() override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!lockedNow_) return D3DERR_INVALIDCALL;
        if (writeBack_) memory_.Unpack(view_.data(), memory_.PackedPitch());
        view_.clear();
        view_.shrink_to_fit();
        lockedNow_ = false;
        return S_OK;
    }
    const D3DSURFACE_DESC& Desc() const { return desc_; }
    // The surface's bytes as the CPU reads them, while `read` runs.
    template <typename Reader> void Read(Reader read) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<uint8_t> bytes(size_t(memory_.PackedPitch()) * memory_.PackedRows());
        memory_.Pack(bytes.data(), memory_.PackedPitch());
        read(PackedImage{bytes.data(), memory_.PackedPitch(), desc_.Format, desc_.Width, desc_.Height});
    }
    template <typename Writer> void Write(Writer write) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<uint8_t> bytes(size_t(memory_.PackedPitch()) * memory_.PackedRows());
        memory_.Pack(bytes.data(), memory_.PackedPitch());
        write(bytes.data(), memory_.PackedPitch());
        memory_.Unpack(bytes.data(), memory_.PackedPitch());
    }

private:
    D3DSURFACE_DESC desc_;
    SurfaceMemory memory_;
    SharedMemoryFacet facet_;
    std::mutex mutex_;
    std::vector<uint8_t> view_;
    bool lockedNow_ = false;
    bool writeBack_ = false;
};

class Direct3D;

class Device final : public ComObject<IDirect3DDevice9Ex> {
public:
    Device(IDirect3D9Ex* owner, const D3DDEVICE_CREATION_PARAMETERS& parameters)
        : owner_(owner), parameters_(parameters) {
        owner_->AddRef();
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirect3DDevice9 || iid == IID_IDirect3DDevice9Ex) {
            AddRef();
            *object = static_cast<IDirect3DDevice9Ex*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT WINAPI GetDirect3D(IDirect3D9** direct3D) override {
        if (!direct3D) return D3DERR_INVALIDCALL;
        owner_->AddRef();
        *direct3D = owner_;
        return S_OK;
    }
    HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
        if (!parameters) return D3DERR_INVALIDCALL;
        *parameters = parameters_;
        return S_OK;
    }
    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        std::lock_guard<std::mutex> guard(mutex_);
        renderStates_[state] = value;
        return S_OK;
    }
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        if (!value) return D3DERR_INVALIDCALL;
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = renderStates_.find(state);
        *value = it == renderStates_.end() ? 0 : it->second;
        return S_OK;
    }
    HRESULT WINAPI CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DSurface9** surface, HANDLE* sharedHandle) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        const bool nv12 = format == D3DFMT_NV12, packedYuv = IsPackedYuv(format);
        if (width == 0 || height == 0 || width > kMaxSurfaceSize || height > kMaxSurfaceSize ||
            (!nv12 && !packedYuv && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) ||
            (nv12 && (width % 2 != 0 || height % 2 != 0)) || (packedYuv && width % 2 != 0) || pool == D3DPOOL_MANAGED ||
            pool > D3DPOOL_SCRATCH || (sharedHandle && (*sharedHandle || pool != D3DPOOL_DEFAULT))) {
            return D3DERR_INVALIDCALL;
        }
        const HANDLE shared = sharedHandle ? NextSharedHandle() : nullptr;
        D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
        *surface = new Surface(desc, shared);
        if (sharedHandle) *sharedHandle = shared;
        return S_OK;
    }
    HRESULT WINAPI StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                               const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) override {
        // Only surfaces of this layer have bytes to copy.
        Surface* from = dynamic_cast<Surface*>(source);
        Surface* to = dynamic_cast<Surface*>(destination);
        if (!from || !to || filter > D3DTEXF_LINEAR || !StretchReads(from->Desc().Format) ||
            (to->Desc().Format != D3DFMT_A8R8G8B8 && to->Desc().Format != D3DFMT_X8R8G8B8)) {
            return D3DERR_INVALIDCALL;
        }
        RECT fromRect{}, toRect{};
        if (!Inside(sourceRect, from->Desc(), &fromRect) || !Inside(destinationRect, to->Desc(), &toRect))
            return D3DERR_INVALIDCALL;
        if (from == to) {
            // A copy within one surface reads a snapshot taken before it.
            std::vector<uint8_t> snapshot;
            PackedImage image{};
            from->Read([&](const PackedImage& packed) {
                snapshot.assign(packed.bits, packed.bits + size_t(packed.pitch) * packed.height);
                image = packed;
            });
            image.bits = snapshot.data();
            to->Write([&](uint8_t* bits, UINT pitch) { StretchToArgb(image, fromRect, bits, pitch, toRect); });
            return S_OK;
        }
        from->Read([&](const PackedImage& image) {
            to->Write([&](uint8_t* bits, UINT pitch) { StretchToArgb(image, fromRect, bits, pitch, toRect); });
        });
        return S_OK;
    }

private:
    // `rect` (null: the whole surface) when it is non-empty and lies inside.
    static bool Inside(const RECT* rect, const D3DSURFACE_DESC& desc, RECT* out) {
        *out = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
        return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
               out->right <= LONG(desc.Width) && out->bottom <= LONG(desc.Height);
    }
    ~Device() override { owner_->Release(); }
    IDirect3D9Ex* owner_;
    D3DDEVICE_CREATION_PARAMETERS parameters_;
    std::mutex mutex_;
    std::map<D3DRENDERSTATETYPE, DWORD> renderStates_;
};

class Direct3D final : public ComObject<IDirect3D9Ex> {
public:
    explicit Direct3D(std::vector<Adapter> adapters) : adapters_(std::move(adapters)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirect3D9 || iid == IID_IDirect3D9Ex) {
            AddRef();
            *object = static_cast<IDirect3D9Ex*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    UINT WINAPI GetAdapterCount() override { return static_cast<UINT>(adapters_.size()); }
    HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
        if (adapter >= adapters_.size() || !identifier) return D3DERR_INVALIDCALL;
        const Adapter& a = adapters_[adapter];
        std::memset(identifier, 0, sizeof *identifier);
        std::snprintf(identifier->Description, sizeof identifier->Description, "%s", a.description.c_str());
        std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "%s", a.gdiName.c_str());
        identifier->VendorId = a.vendorId;
        identifier->DeviceId = a.deviceId;
        return S_OK;
    }
    HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter >= adapters_.size() || !mode) return D3DERR_INVALIDCALL;
        *mode = adapters_[adapter].mode;
        return S_OK;
    }
    HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (adapter >= adapters_.size() || !caps) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        std::memset(caps, 0, sizeof *caps);
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | 1;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        return S_OK;
    }
    HRESULT WINAPI CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                               D3DFORMAT target) override {
        if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL || !StretchReads(source) || (target != D3DFMT_A8R8G8B8 && target != D3DFMT_X8R8G8B8))
            return D3DERR_NOTAVAILABLE;
        return S_OK;
    }
    HRESULT WINAPI CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                  D3DPRESENT_PARAMETERS* presentation, D3DDISPLAYMODEEX* fullScreenMode,
                                  IDirect3DDevice9Ex** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        const DWORD vertexProcessing =
            behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING);
        // Exactly one kind of vertex processing; windowed only (no mode to
        // switch to), with a window to present to.
        if (adapter >= adapters_.size() || !presentation ||
            (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
             vertexProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING) ||
            !presentation->Windowed || fullScreenMode || (!focusWindow && !presentation->hDeviceWindow)) {
            return D3DERR_INVALIDCALL;
        }
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        *device = new Device(this, {adapter, type, focusWindow, behaviorFlags});
        return S_OK;
    }

private:
    std::vector<Adapter> adapters_;
};

} // namespace
} // namespace gfx::d3d9

extern "C" HRESULT WINAPI Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3D) {
    if (!direct3D) return D3DERR_INVALIDCALL;
    *direct3D = nullptr;
    if (sdkVersion != D3D_SDK_VERSION) return D3DERR_NOTAVAILABLE;
    *direct3D = new gfx::d3d9::Direct3D(gfx::d3d9::ReadAdapters());
    return S_OK;
}
