// Direct3D 11 devices with textures in host memory, in the layout the
// OpenCL platform shares (gfx/SharedSurface.h).
#include <cstring>
#include <mutex>
#include <vector>

#include "ComObject.h"
#include "gfx/SharedSurface.h"
#include "gfx/d3d11.h"
#include "surface/SurfaceMemory.h"

namespace gfx {
namespace {

// Implements a Direct3D 11 device whose textures live in host memory and whose context offers only
// mapping and copying. D3D11CreateDevice checks the request and makes a Device, which contains its
// context, its multithread interface and its DXGI interface as members. Those parts forward their
// reference counting to the device, so holding any of them keeps the whole device alive. Textures
// are separate objects with their own count; the context recognises them by dynamic_cast and works
// on their SurfaceMemory.
constexpr UINT kMaxTextureSize = 16384;

bool KnownFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_NV12;
}

class Texture final : public ComObject<ID3D11Texture2D> {
public:
    // shared_ receives the address of memory_, so memory_ has to stay declared before it.
    explicit Texture(const D3D11_TEXTURE2D_DESC& desc)
        : desc_(desc), memory_(desc.Width, desc.Height, desc.Format == DXGI_FORMAT_NV12), shared_(this, &memory_) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        // The facet is a member of the texture, so the reference is taken on the texture. A null
        // object falls through to Answer, which returns E_POINTER.
        if (object && iid == IID_ISharedSurfaceMemory) {
            AddRef();
            *object = static_cast<ISharedSurfaceMemory*>(&shared_);
            return S_OK;
        }
        return Answer(iid, object, {&IID_IUnknown, &IID_ID3D11Resource, &IID_ID3D11Texture2D},
                      static_cast<ID3D11Texture2D*>(this));
    }
    void WINAPI GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc) *desc = desc_;
    }
    const D3D11_TEXTURE2D_DESC& Desc() const { return desc_; }
    SurfaceMemory& Memory() { return memory_; }
    // The CPU's view while mapped: the plane itself for a four-byte format,
    // a packed copy for NV12, written back at Unmap when mapped for writing.
    void* Map(bool write) {
        mappedForWrite_ = write;
        // Writes through the plane pointer land in the texture at once, so Unmap has nothing to
        // bring back for these formats.
        if (!memory_.Nv12()) {
            SharedSurfacePlane plane{};
            memory_.Plane(0, &plane);
            return plane.data;
        }
        // The copy is filled even for a write-only map; otherwise Unmap would overwrite pixels the
        // caller never touched with zeros.
        view_.resize(size_t(memory_.PackedPitch()) * memory_.PackedRows());
        memory_.Pack(view_.data(), memory_.PackedPitch());
        return view_.data();
    }
    void Unmap() {
        // An empty view means that no NV12 map is open, so an Unmap without a Map writes nothing.
        if (memory_.Nv12() && mappedForWrite_ && !view_.empty()) memory_.Unpack(view_.data(), memory_.PackedPitch());
        view_.clear();
        // clear() alone keeps the allocation; this asks for the memory to be given back between
        // maps.
        view_.shrink_to_fit();
        mappedForWrite_ = false;
    }

private:
    D3D11_TEXTURE2D_DESC desc_;
    SurfaceMemory memory_;
    SharedMemoryFacet shared_;
    std::vector<uint8_t> view_;
    bool mappedForWrite_ = false;
};

class Multithread final : public Facet<ID3D10Multithread> {
public:
    using Facet::Facet;
    // The mutex is recursive, so a thread may nest Enter calls, with one Leave for each.
    void WINAPI Enter() override { mutex_.lock(); }
    void WINAPI Leave() override { mutex_.unlock(); }
    // The setting is only stored and reported, and the previous value returned; Enter and Leave
    // lock whatever it says.
    BOOL WINAPI SetMultithreadProtected(BOOL protect) override {
        const BOOL was = protected_;
        protected_ = protect ? TRUE : FALSE;
        return was;
    }
    BOOL WINAPI GetMultithreadProtected() override { return protected_; }

private:
    std::recursive_mutex mutex_;
    BOOL protected_ = FALSE;
};

// Keeps a reference to the adapter for the life of the device. The adapter is null when the device
// was created by driver type alone.
class DxgiDevice final : public Facet<IDXGIDevice> {
public:
    DxgiDevice(IUnknown* outer, IDXGIAdapter* adapter) : Facet(outer), adapter_(adapter) {
        if (adapter_) adapter_->AddRef();
    }
    ~DxgiDevice() {
        if (adapter_) adapter_->Release();
    }
    HRESULT WINAPI GetAdapter(IDXGIAdapter** adapter) override {
        if (!adapter) return DXGI_ERROR_INVALID_CALL;
        *adapter = adapter_;
        // The caller's pointer has already been set to null in this case, so it is defined even on
        // failure.
        if (!adapter_) return DXGI_ERROR_NOT_FOUND;
        adapter_->AddRef();
        return S_OK;
    }

private:
    IDXGIAdapter* adapter_;
};

class Context final : public Facet<ID3D11DeviceContext> {
public:
    using Facet::Facet;
    HRESULT WINAPI Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                       D3D11_MAPPED_SUBRESOURCE* mapped) override {
        // The cast gives null for a null resource as well as for one that is not a Texture, and
        // both are refused below.
        auto* texture = dynamic_cast<Texture*>(resource);
        if (!texture || subresource != 0 || !mapped) return E_INVALIDARG;
        const D3D11_TEXTURE2D_DESC& d = texture->Desc();
        // Only the plain read, write and read-write types are served. The discard and no-overwrite
        // types set neither flag and are refused.
        const bool wantsRead = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool wantsWrite = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
        if ((wantsRead && !(d.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
            (wantsWrite && !(d.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)) || (!wantsRead && !wantsWrite)) {
            return E_INVALIDARG;
        }
        mapped->pData = texture->Map(wantsWrite);
        mapped->RowPitch = texture->Memory().PackedPitch();
        mapped->DepthPitch = texture->Memory().PackedPitch() * d.Height;
        return S_OK;
    }
    void WINAPI Unmap(ID3D11Resource* resource, UINT) override {
        if (auto* texture = dynamic_cast<Texture*>(resource)) texture->Unmap();
    }
    // Formats have to match exactly, as no conversion takes place; even the two four-byte formats
    // don't mix.
    void WINAPI CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT,
                                      ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) override {
        auto* to = dynamic_cast<Texture*>(destination);
        auto* from = dynamic_cast<Texture*>(source);
        // As the runtime does, a copy it cannot make is dropped.
        if (!to || !from || destinationSubresource != 0 || sourceSubresource != 0 ||
            to->Desc().Format != from->Desc().Format) {
            return;
        }
        const D3D11_TEXTURE2D_DESC& s = from->Desc();
        // A null box stands for the whole source: for a 64 × 32 texture that is {0, 0, 0, 64, 32,
        // 1}, in the order left, top, front, right, bottom, back. Front and back are not used
        // afterwards.
        const D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, s.Width, s.Height, 1};
        to->Memory().CopyRegion(from->Memory(), b.left, b.top, b.right, b.bottom, x, y);
    }
};

class Device final : public ComObject<ID3D11Device> {
public:
    // The parts receive this while the device is still being built, which works because Facet only
    // stores the pointer.
    Device(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level)
        : context_(this), multithread_(this), dxgi_(this, adapter), level_(level) {}
    // The multithread and DXGI interfaces are members, not bases, so each gets its own branch. The
    // reference still goes to the device, and a query on either part comes back here.
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_ID3D10Multithread) {
            AddRef();
            *object = static_cast<ID3D10Multithread*>(&multithread_);
            return S_OK;
        }
        if (iid == IID_IDXGIDevice) {
            AddRef();
            *object = static_cast<IDXGIDevice*>(&dxgi_);
            return S_OK;
        }
        return Answer(iid, object, {&IID_IUnknown, &IID_ID3D11Device}, static_cast<ID3D11Device*>(this));
    }
    HRESULT WINAPI CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                   ID3D11Texture2D** texture) override {
        // MipLevels may be 0 or 1. NV12 needs even sides because its chroma plane has half the
        // width and half the height, so 641 × 480 is refused. Staging textures may not carry bind
        // flags.
        if (!desc || desc->Width == 0 || desc->Height == 0 || desc->Width > kMaxTextureSize ||
            desc->Height > kMaxTextureSize || !KnownFormat(desc->Format) || desc->MipLevels > 1 ||
            desc->ArraySize != 1 ||
            (desc->Format == DXGI_FORMAT_NV12 && (desc->Width % 2 != 0 || desc->Height % 2 != 0)) ||
            (desc->Usage == D3D11_USAGE_STAGING && desc->BindFlags != 0)) {
            return E_INVALIDARG;
        }
        if (!texture) return S_FALSE; // the description is valid
        auto* made = new Texture(*desc);
        // The initial data uses the same packed layout that Map hands out, with the caller's own
        // row pitch.
        if (initial && initial->pSysMem)
            made->Memory().Unpack(static_cast<const uint8_t*>(initial->pSysMem), initial->SysMemPitch);
        *texture = made;
        return S_OK;
    }
    void WINAPI GetImmediateContext(ID3D11DeviceContext** context) override {
        if (!context) return;
        // The context lives inside the device, so the reference is the device's; releasing the
        // context gives it back through Facet.
        AddRef();
        *context = &context_;
    }
    D3D_FEATURE_LEVEL WINAPI GetFeatureLevel() override { return level_; }
    // Derives the index from the low part of the adapter's LUID: 1 gives 0 and 3 gives 2. Without
    // an adapter the answer is -1, and a low part of 0 gives the same.
    int AdapterIndex() {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(dxgi_.GetAdapter(&adapter))) return -1;
        DXGI_ADAPTER_DESC desc{};
        adapter->GetDesc(&desc);
        // GetAdapter added a reference for this call, which has to be given back once the
        // description is read.
        adapter->Release();
        return static_cast<int>(desc.AdapterLuid.LowPart) - 1;
    }

private:
    Context context_;
    Multithread multithread_;
    DxgiDevice dxgi_;
    D3D_FEATURE_LEVEL level_;
};

// A null adapter gives false, so devices created by driver type alone never count.
bool IsMakersAdapter(IDXGIAdapter* adapter) {
    DXGI_ADAPTER_DESC desc{};
    return adapter && SUCCEEDED(adapter->GetDesc(&desc)) && desc.VendorId == 1002;
}

} // namespace

// A null device, or one that is not a Device from here, gives -1.
int DeviceAdapterIndex(ID3D11Device* device) {
    auto* own = dynamic_cast<Device*>(device);
    return own ? own->AdapterIndex() : -1;
}

} // namespace gfx

extern "C" HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                            UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                            UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                            ID3D11DeviceContext** context) {
    // The outputs are cleared before any check, so a refused call leaves null pointers behind.
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (sdkVersion != D3D11_SDK_VERSION || flags != 0 || software) return E_INVALIDARG;
    const bool onAdapter = driverType == D3D_DRIVER_TYPE_UNKNOWN;
    // An adapter and the UNKNOWN driver type must come together: an adapter with HARDWARE is
    // refused, and so is UNKNOWN without an adapter.
    if (onAdapter != (adapter != nullptr)) return E_INVALIDARG;
    if (!onAdapter && driverType != D3D_DRIVER_TYPE_SOFTWARE && driverType != D3D_DRIVER_TYPE_HARDWARE &&
        driverType != D3D_DRIVER_TYPE_WARP) {
        return E_INVALIDARG;
    }
    D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_11_1;
    if (levels && levelCount > 0) {
        // The caller's order decides: the list {10_1, 11_0, 11_1} yields 11_0. Without a list the
        // level is 11_1, and a list with neither level fails.
        UINT i = 0;
        while (i < levelCount && levels[i] != D3D_FEATURE_LEVEL_11_1 && levels[i] != D3D_FEATURE_LEVEL_11_0) ++i;
        if (i == levelCount) return E_INVALIDARG;
        chosen = levels[i];
    }
    if (level) *level = chosen;
    // A caller may pass no device just to learn the level, which is already written; the context
    // then stays null.
    if (!device) return S_FALSE;
    // The maker's runtime brings its driver extension into the process with
    // a hardware device on its adapter; it stays loaded.
    if (gfx::IsMakersAdapter(adapter)) LoadLibraryW(u"vkqdxx64.dll");
    // The new device's first reference belongs to the caller. Asking for the context adds a
    // second, so both must be released before the device goes away.
    auto* made = new gfx::Device(adapter, chosen);
    *device = made;
    if (context) made->GetImmediateContext(context);
    return S_OK;
}
