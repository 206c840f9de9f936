// The window-manager entries reached only by ordinal. The surfaces are GPU
// allocations, so the kernel-mode graphics layer provides them; until it is
// loaded there is no redirection surface to hand out: a valid request gets
// E_NOTIMPL and empty outputs, which callers take as "present another way".
#include "win32/monitor.h"
#include "win32/process.h"
#include "win32/window.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Provider {
    ValtorRedirectionSurfaceGet get;
    ValtorRedirectionSurfaceUpdate update;
};
// Set once by the provider's library as it loads, read by any thread.
std::atomic<const Provider*> gProvider{nullptr};

// Every provider ever set stays here, reachable, for the life of the
// process.
std::mutex gProvidersLock;
std::vector<std::unique_ptr<const Provider>>& Providers() {
    static auto* providers = new std::vector<std::unique_ptr<const Provider>>;
    return *providers;
}

HRESULT WINAPI GetRedirectionSurface(HWND window, LUID, void*, DWORD flags, DWORD* word, HANDLE* shareHandle,
                                     ULONGLONG* updateValue) {
    if (!word || !shareHandle || !updateValue) return E_POINTER;
    *word = 0;
    *shareHandle = nullptr;
    *updateValue = 0;
    if (!window || !IsWindow(window)) return E_INVALIDARG;
    const Provider* provider = gProvider.load(std::memory_order_acquire);
    if (!provider) return E_NOTIMPL;
    return provider->get(window, flags, word, updateValue);
}

HRESULT WINAPI UpdateRedirectionSurface(HWND window, ULONGLONG updateValue, void*, void*, const RECT* rect) {
    if (!rect) return E_POINTER;
    if (!window || !IsWindow(window)) return E_INVALIDARG;
    const Provider* provider = gProvider.load(std::memory_order_acquire);
    // Without a provider no surface was handed out, so no update value can
    // name one.
    if (!provider) return E_NOTIMPL;
    return provider->update(window, updateValue, rect);
}

} // namespace

// The layer (libvaltorwin32.so) stands for the window-manager library, the
// one system library whose entries callers ask for by ordinal.
extern "C" __attribute__((visibility("default"))) const ValtorOrdinalExport ValtorOrdinalExports_valtorwin32[] = {
    {DWM_ORDINAL_GET_REDIRECTION_SURFACE, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetRedirectionSurface))},
    {DWM_ORDINAL_UPDATE_REDIRECTION_SURFACE,
     reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&UpdateRedirectionSurface))},
    {0, nullptr},
};

extern "C" void ValtorSetRedirectionSurfaceProvider(ValtorRedirectionSurfaceGet get,
                                                    ValtorRedirectionSurfaceUpdate update) {
    // Kept for the life of the process: a caller may be inside the old
    // provider while a new one is set.
    const Provider* provider = nullptr;
    if (get && update) {
        std::lock_guard<std::mutex> guard(gProvidersLock);
        Providers().push_back(std::make_unique<const Provider>(Provider{get, update}));
        provider = Providers().back().get();
    }
    gProvider.store(provider, std::memory_order_release);
}
