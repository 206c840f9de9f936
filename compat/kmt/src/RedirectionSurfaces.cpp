// The surfaces the window manager redirects windows into while the desktop
// is composed. Each window gets one linear B, G, R, A allocation of its
// whole size, shared by global handle so a device can open it and copy a
// picture in at the client area; an update shows the part of it that lies
// on the client area in the window, as the composition would.
#include "Kernel.h"

#include <windows.h>

#include <algorithm>

#include <cstdlib>

namespace kmt {

namespace {

constexpr LONG kMaxSurfaceExtent = 16384;

HRESULT ProvideSurface(HWND hwnd, DWORD, DWORD* word, ULONGLONG* updateValue) {
    return Kernel::Instance().GetRedirectionSurface(hwnd, word, updateValue);
}

HRESULT ShowUpdate(HWND hwnd, ULONGLONG updateValue, const RECT* rect) {
    return Kernel::Instance().UpdateRedirectionSurface(hwnd, updateValue, rect);
}

// The window manager finds the surfaces as soon as this layer is loaded.
[[gnu::constructor]] void RegisterWithWindowManager() {
    ValtorSetRedirectionSurfaceProvider(&ProvideSurface, &ShowUpdate);
}

} // namespace

HRESULT Kernel::GetRedirectionSurface(HWND hwnd, DWORD* word, ULONGLONG* updateValue) {
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    if (!GetWindowInfo(hwnd, &info)) {
        return E_INVALIDARG;
    }
    const RECT& w = info.rcWindow;
    const LONG width = w.right - w.left;
    const LONG height = w.bottom - w.top;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceExtent || height > kMaxSurfaceExtent) {
        return E_FAIL;
    }
    const RECT client{info.rcClient.left - w.left, info.rcClient.top - w.top, info.rcClient.right - w.left,
                      info.rcClient.bottom - w.top};
    std::lock_guard g(lock_);
    RedirectionSurface& surface = redirections_[hwnd];
    if (surface.allocation == 0 || surface.width != uint32_t(width) || surface.height != uint32_t(height)) {
        // A resized window gets a new surface; the old one's handles stop
        // naming anything, but a device that opened it may still copy into
        // it until it closes it.
        resources_.erase(surface.resource);
        ReleaseUnnamedSurface(surface.allocation);
        // Whole pages, as every allocation a device maps.
        const uint64_t bytes = (uint64_t(width) * uint64_t(height) * 4 + 4095) & ~uint64_t(4095);
        std::unique_ptr<uint8_t[], FreeDeleter> memory(static_cast<uint8_t*>(std::calloc(bytes, 1)));
        if (memory == nullptr) {
            redirections_.erase(hwnd);
            return E_OUTOFMEMORY;
        }
        Allocation allocation{0, bytes, 0, std::move(memory)};
        surface.allocation = NewHandle();
        allocations_.emplace(surface.allocation, std::move(allocation));
        SharedResource resource;
        resource.device = 0;
        resource.globalShare = NewHandle();
        resource.allocations.push_back(surface.allocation);
        surface.globalShare = resource.globalShare;
        surface.resource = NewHandle();
        resources_.emplace(surface.resource, std::move(resource));
        surface.width = uint32_t(width);
        surface.height = uint32_t(height);
        surface.updateValue = nextUpdateValue_++;
    }
    surface.client = client;
    *word = surface.globalShare;
    *updateValue = surface.updateValue;
    return S_OK;
}

HRESULT Kernel::UpdateRedirectionSurface(HWND hwnd, ULONGLONG updateValue, const RECT* rect) {
    std::vector<PresentBlock> blocks;
    {
        std::lock_guard g(lock_);
        RedirectionSurface* surface = SurfaceOfWindow(hwnd, updateValue);
        if (surface == nullptr || rect->left > rect->right || rect->top > rect->bottom) {
            return E_INVALIDARG;
        }
        // Only the client area is the application's to show.
        const RECT& c = surface->client;
        const RECT on{std::max(rect->left, c.left), std::max(rect->top, c.top), std::min(rect->right, c.right),
                      std::min(rect->bottom, c.bottom)};
        if (on.left < on.right && on.top < on.bottom) {
            ComposeLocked(hwnd, allocations_.at(surface->allocation).memory.get(), surface->width * 4,
                          KMT_PRESENT_FORMAT_B8G8R8A8, on, -c.left, -c.top, &blocks);
        }
    }
    DrawBlocks(hwnd, blocks);
    return S_OK;
}

RedirectionSurface* Kernel::SurfaceOfWindow(HWND hwnd, uint64_t updateValue) {
    auto it = redirections_.find(hwnd);
    if (it == redirections_.end() || updateValue == 0 || it->second.updateValue != updateValue ||
        allocations_.count(it->second.allocation) == 0) {
        return nullptr;
    }
    return &it->second;
}

void Kernel::ReleaseUnnamedSurface(D3DKMT_HANDLE allocation) {
    auto it = allocations_.find(allocation);
    if (it == allocations_.end() || it->second.device != 0) {
        return;
    }
    for (const auto& [handle, resource] : resources_) {
        if (std::find(resource.allocations.begin(), resource.allocations.end(), allocation) !=
            resource.allocations.end()) {
            return;
        }
    }
    allocations_.erase(it);
}

bool Kernel::DeviceReaches(D3DKMT_HANDLE device, D3DKMT_HANDLE allocation) const {
    auto it = allocations_.find(allocation);
    if (it == allocations_.end() || device == 0) {
        return false;
    }
    if (it->second.device == device) {
        return true;
    }
    for (const auto& [handle, resource] : resources_) {
        if (resource.device == device && std::find(resource.allocations.begin(), resource.allocations.end(),
                                                   allocation) != resource.allocations.end()) {
            return true;
        }
    }
    return false;
}

} // namespace kmt
