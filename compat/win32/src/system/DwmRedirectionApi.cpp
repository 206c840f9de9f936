// The window-manager entries reached only by ordinal. Windows of this layer
// are drawn by their own toolkit, not into GPU surfaces shared with the
// composition, so there is never a redirection surface to hand out: a valid
// request gets E_NOTIMPL and empty outputs, which callers take as "present
// another way".
#include "win32/monitor.h"
#include "win32/process.h"
#include "win32/window.h"

namespace {

HRESULT WINAPI GetRedirectionSurface(HWND window, LUID, void*, DWORD, DWORD* word, HANDLE* shareHandle,
                                     ULONGLONG* updateValue) {
    if (!word || !shareHandle || !updateValue) return E_POINTER;
    *word = 0;
    *shareHandle = nullptr;
    *updateValue = 0;
    if (!window || !IsWindow(window)) return E_INVALIDARG;
    return E_NOTIMPL;
}

HRESULT WINAPI UpdateRedirectionSurface(HWND window, ULONGLONG, void*, void*, const RECT* rect) {
    if (!rect) return E_POINTER;
    if (!window || !IsWindow(window)) return E_INVALIDARG;
    // No surface was handed out, so no update value can name one.
    return E_NOTIMPL;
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
