// The maker's Direct3D 11 extension over the layer's devices: the
// picture-in-picture plane as a CPU plane that keeps the last frame shown.
#include <atomic>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "gfx/QvxDxExt.h"
#include "machine/MachineJson.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kMaxPlaneWidth = 4096;
constexpr uint32_t kMaxPlaneHeight = 4096;

// The one plane all swap chains share. The mutex guards both state and rgba, so that a reader gets
// a picture with the size that belongs to it. The picture has no row padding, width * height * 4
// bytes, and is empty until the first present.
struct Plane {
    std::mutex mutex;
    QvxPipPlaneState state{};
    std::vector<uint8_t> rgba;
};

// Allocated once and never freed, so a swap chain destroyed during process exit still finds its
// mutex.
Plane& ThePlane() {
    static Plane* plane = new Plane; // outlives every swap chain
    return *plane;
}

// Whether the GPU of a DXGI adapter (its LUID is its index plus one) offers
// the plane, and in the RGBA format.
void PlaneOf(ID3D11Device* device, bool* supported, bool* rgba) {
    *supported = *rgba = false;
    IDXGIDevice* dxgi = nullptr;
    if (FAILED(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi)))) return;
    IDXGIAdapter* adapter = nullptr;
    const HRESULT got = dxgi->GetAdapter(&adapter);
    dxgi->Release();
    if (FAILED(got)) return;
    DXGI_ADAPTER_DESC desc{};
    adapter->GetDesc(&desc);
    adapter->Release();
    // LUID 1 is index 0. A LUID of 0 wraps to a huge index, which the size check below turns away
    // with both flags still false.
    const size_t index = desc.AdapterLuid.LowPart - 1;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    auto gpus = machine.find("gpus");
    if (gpus == machine.end() || !gpus->is_array() || index >= gpus->size() || !(*gpus)[index].is_object()) return;
    auto flag = [&](const char* key) {
        const nlohmann::json& gpu = (*gpus)[index];
        auto it = gpu.find(key);
        // An absent key counts as offered; the integer 0 switches the feature off.
        return it == gpu.end() || !it->is_number_integer() || it->get<int64_t>() != 0;
    };
    *supported = flag("pipPlane");
    *rgba = flag("pipRgba");
}

// Holds one reference to the device and one to the back buffer, and counts itself in the shared
// plane for as long as it lives.
class SwapChain final : public IQvxPipSwapChain {
public:
    // The buffer's reference is taken over from the caller, so only the device gets an AddRef; a
    // second one on the buffer would leak the texture.
    SwapChain(ID3D11Device* device, ID3D11Texture2D* buffer, const DXGI_OUTPUT_DESC& output)
        : device_(device), buffer_(buffer), output_(output) {
        device_->AddRef();
        std::lock_guard<std::mutex> guard(ThePlane().mutex);
        ++ThePlane().state.swapChains;
    }
    ~SwapChain() {
        buffer_->Release();
        device_->Release();
        std::lock_guard<std::mutex> guard(ThePlane().mutex);
        --ThePlane().state.swapChains;
    }
    HRESULT WINAPI GetBuffer(ID3D11Texture2D** buffer) override {
        if (!buffer) return E_POINTER;
        // The caller gets its own reference and has to release it; each call hands out the same
        // texture.
        buffer_->AddRef();
        *buffer = buffer_;
        return S_OK;
    }
    // Checks the request, copies the back buffer to memory the CPU can read and stores the source
    // rectangle as the plane's picture. A refused or failed present leaves the last picture and
    // its state as they were.
    HRESULT WINAPI Present(const QvxPipPresent* present) override {
        if (!present || present->one != 1) return E_INVALIDARG;
        Plane& plane = ThePlane();
        // Mode 2 only counts a probe: it returns before the rectangles and the opacity are looked
        // at, so they may be unset.
        if (present->mode == 2) {
            std::lock_guard<std::mutex> guard(plane.mutex);
            ++plane.state.probes;
            return S_OK;
        }
        // Written as a negated comparison so that a NaN opacity is refused too; opacity < 0 would
        // let it through.
        if (present->mode != 0 || !present->source || !present->destination || !(present->opacity >= 0) ||
            present->opacity > 1) {
            return E_INVALIDARG;
        }
        D3D11_TEXTURE2D_DESC desc{};
        buffer_->GetDesc(&desc);
        const QvxPipRect& s = *present->source;
        // Right and bottom are exclusive, so right may equal the texture's width. The signs are
        // checked first, because a negative value would become a large number in the unsigned
        // comparison.
        if (s.left < 0 || s.top < 0 || s.right <= s.left || s.bottom <= s.top || uint32_t(s.right) > desc.Width ||
            uint32_t(s.bottom) > desc.Height) {
            return E_INVALIDARG;
        }
        const uint32_t width = uint32_t(s.right - s.left);
        const uint32_t height = uint32_t(s.bottom - s.top);
        // Read the back buffer through a staging copy, as any reader must.
        D3D11_TEXTURE2D_DESC readable = desc;
        // The back buffer has default usage and cannot be mapped. The copy keeps its size and
        // format, but a staging texture must have no bind flags.
        readable.Usage = D3D11_USAGE_STAGING;
        readable.BindFlags = 0;
        readable.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        if (FAILED(device_->CreateTexture2D(&readable, nullptr, &staging))) return E_OUTOFMEMORY;
        ID3D11DeviceContext* context = nullptr;
        device_->GetImmediateContext(&context);
        context->CopySubresourceRegion(staging, 0, 0, 0, 0, buffer_, 0, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Map without flags waits until the GPU has finished the copy. The plane's mutex is taken
        // only afterwards, so other users of the plane do not wait for the GPU.
        HRESULT result = context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
        if (SUCCEEDED(result)) {
            std::lock_guard<std::mutex> guard(plane.mutex);
            plane.rgba.resize(size_t(width) * height * 4);
            // Copied row by row because RowPitch may exceed the visible width. With left 10, top 5
            // and width 100, row 0 reads 400 bytes from 5 * RowPitch + 40, and row 1 is written at
            // byte 400.
            for (uint32_t row = 0; row < height; ++row)
                std::memcpy(plane.rgba.data() + size_t(row) * width * 4,
                            static_cast<const uint8_t*>(mapped.pData) + size_t(s.top + row) * mapped.RowPitch +
                                size_t(s.left) * 4,
                            size_t(width) * 4);
            context->Unmap(staging, 0);
            // Updated under the same lock as the pixels, so count, size and picture always belong
            // to one present.
            ++plane.state.presents;
            plane.state.destination = *present->destination;
            plane.state.opacity = present->opacity;
            plane.state.width = width;
            plane.state.height = height;
            std::memcpy(plane.state.output, output_.DeviceName, sizeof plane.state.output);
        }
        // GetImmediateContext added a reference, so it is given back here, also when Map failed.
        context->Release();
        staging->Release();
        return result;
    }

private:
    ID3D11Device* device_;
    ID3D11Texture2D* buffer_;
    DXGI_OUTPUT_DESC output_;
};

class Extension;

// Has no reference count of its own: it is a member of the Extension and passes AddRef and Release
// on to it, so a reference held here keeps the whole extension alive.
class Pip final : public IQvxDxExtPip {
public:
    explicit Pip(Extension* owner) : owner_(owner) {}
    HRESULT WINAPI QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    uint32_t WINAPI GetInterfaceId() override { return kQvxDxExtPipInterface; }
    HRESULT WINAPI QueryCaps(QvxPipCaps* caps) override;
    HRESULT WINAPI CreateSwapChain(IDXGIOutput* output, const QvxPipSwapChainDesc* desc,
                                   IQvxPipSwapChain** swapChain) override;
    HRESULT WINAPI DestroySwapChain(IQvxPipSwapChain* swapChain) override {
        if (!swapChain) return E_POINTER;
        // Cast back to the concrete class so that its destructor runs and gives up the references.
        // The pointer must come from CreateSwapChain and must not be used afterwards.
        delete static_cast<SwapChain*>(swapChain);
        return S_OK;
    }

private:
    Extension* owner_;
};

// Keeps the device alive and reads the GPU's two flags once, at construction; later changes to the
// machine description do not reach an existing extension.
class Extension final : public IQvxDxExt {
public:
    explicit Extension(ID3D11Device* device) : device_(device), pip_(this) {
        device_->AddRef();
        // The members' default values are already set when the body runs, so the results written
        // here stay.
        PlaneOf(device_, &supported_, &rgba_);
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IQvxDxExt*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return ++references_; }
    ULONG WINAPI Release() override {
        // The new count is kept in a local, since the object may be gone when it is returned.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT WINAPI GetVersion(QvxDxExtVersion* version) override {
        if (!version) return E_POINTER;
        *version = QvxDxExtVersion{1, 0, 0, 0};
        return S_OK;
    }
    // No reference is added for the caller, so the pointer is good only while the extension is
    // held, unless the caller adds one.
    IUnknown* WINAPI GetExtInterface(uint32_t id) override { return id == kQvxDxExtPipInterface ? &pip_ : nullptr; }

    ID3D11Device* Device() const { return device_; }
    bool Supported() const { return supported_; }
    bool Rgba() const { return rgba_; }

private:
    // Private, so that the object can only end through Release.
    ~Extension() { device_->Release(); }
    // Starts at 1, the reference that belongs to the caller of QvxDxExtCreate11.
    std::atomic<ULONG> references_{1};
    ID3D11Device* device_;
    Pip pip_;
    bool supported_ = false;
    bool rgba_ = false;
};

ULONG WINAPI Pip::AddRef() { return owner_->AddRef(); }
ULONG WINAPI Pip::Release() { return owner_->Release(); }

// Everything is zeroed first, so apart from the two flags at bytes 12 and 16 the caller reads
// zeros.
HRESULT WINAPI Pip::QueryCaps(QvxPipCaps* caps) {
    if (!caps) return E_POINTER;
    std::memset(caps, 0, sizeof *caps);
    caps->bytes[12] = owner_->Rgba() ? 1 : 0;
    caps->bytes[16] = owner_->Supported() ? 1 : 0;
    return S_OK;
}

// Makes the back buffer and wraps it in a SwapChain. The result is set to null before the other
// checks, so a failed call never leaves an old pointer behind.
HRESULT WINAPI Pip::CreateSwapChain(IDXGIOutput* output, const QvxPipSwapChainDesc* desc,
                                    IQvxPipSwapChain** swapChain) {
    if (!swapChain) return E_POINTER;
    *swapChain = nullptr;
    if (!output || !desc || desc->width == 0 || desc->height == 0 || desc->width > kMaxPlaneWidth ||
        desc->height > kMaxPlaneHeight) {
        return E_INVALIDARG;
    }
    // Only the RGBA format is taken, and only when the GPU offers both the plane and that format.
    // Bad arguments were answered with E_INVALIDARG above, so E_NOTIMPL means a valid request that
    // is not offered.
    if (!owner_->Supported() || (desc->format == DXGI_FORMAT_R8G8B8A8_UNORM && !owner_->Rgba()) ||
        desc->format != DXGI_FORMAT_R8G8B8A8_UNORM) {
        return E_NOTIMPL;
    }
    // The swap chain keeps this description, and each stored present reports its device name.
    DXGI_OUTPUT_DESC where{};
    if (FAILED(output->GetDesc(&where))) return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC texture{};
    texture.Width = desc->width;
    texture.Height = desc->height;
    texture.MipLevels = 1;
    texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* buffer = nullptr;
    const HRESULT made = owner_->Device()->CreateTexture2D(&texture, nullptr, &buffer);
    if (FAILED(made)) return made;
    *swapChain = new SwapChain(owner_->Device(), buffer, where);
    return S_OK;
}

} // namespace

// A GPU without the plane still gets an extension; the caller learns of it from QueryCaps or from
// E_NOTIMPL at CreateSwapChain.
EXPORT HRESULT WINAPI QvxDxExtCreate11(ID3D11Device* device, IQvxDxExt** extension) {
    if (!extension) return E_POINTER;
    *extension = nullptr;
    if (!device) return E_INVALIDARG;
    *extension = new Extension(device);
    return S_OK;
}

// Both pointers may be null. The size needed is returned either way, so a caller can ask first and
// then bring a buffer: a 100 by 50 picture needs 20000 bytes. With less capacity no pixels are
// copied, and before the first present the answer is 0.
EXPORT int WINAPI QvxDxExtSim_Plane(QvxPipPlaneState* state, uint8_t* rgba, uint32_t capacity) {
    Plane& plane = ThePlane();
    std::lock_guard<std::mutex> guard(plane.mutex);
    if (state) *state = plane.state;
    if (rgba && capacity >= plane.rgba.size()) std::memcpy(rgba, plane.rgba.data(), plane.rgba.size());
    return static_cast<int>(plane.rgba.size());
}
