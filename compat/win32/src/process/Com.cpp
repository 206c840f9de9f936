// COM initialisation bookkeeping per thread: the concurrency model chosen by
// the first call sticks until the matching last uninitialise.
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "token/ParentalControls.h"
#include "win32/audio.h"
#include "win32/parental.h"
#include "win32/process.h"

namespace {
thread_local int t_initCount = 0;
thread_local DWORD t_model = 0;
constexpr DWORD kModelMask = COINIT_APARTMENTTHREADED;

struct Registered {
    std::mutex lock;
    std::vector<std::pair<CLSID, win32::InprocClassFactory>> classes;
};

Registered& RegisteredClasses() {
    static Registered* const registered = new Registered;
    return *registered;
}

win32::InprocClassFactory FindRegistered(const CLSID& clsid) {
    Registered& r = RegisteredClasses();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& entry : r.classes)
        if (entry.first == clsid) return entry.second;
    return nullptr;
}
} // namespace

namespace win32 {
void RegisterInprocClass(const CLSID& clsid, InprocClassFactory factory) {
    Registered& r = RegisteredClasses();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& entry : r.classes) {
        if (entry.first == clsid) {
            entry.second = factory;
            return;
        }
    }
    r.classes.emplace_back(clsid, factory);
}
} // namespace win32

extern "C" {

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (t_initCount == 0) return CO_E_NOTINITIALIZED;
    using Factory = HRESULT (*)(REFIID, void**);
    Factory factory = clsid == CLSID_WindowsParentalControls ? win32::token::CreateParentalControls
                      : clsid == CLSID_MMDeviceEnumerator    ? win32::audio::CreateDeviceEnumerator
                                                             : FindRegistered(clsid);
    if (!factory) return REGDB_E_CLASSNOTREG;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    return factory(iid, object);
}

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD coInit) {
    DWORD model = coInit & kModelMask;
    if (t_initCount > 0) {
        if (model != t_model) return RPC_E_CHANGED_MODE;
        ++t_initCount;
        return S_FALSE;
    }
    t_model = model;
    t_initCount = 1;
    return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void) {
    if (t_initCount > 0) --t_initCount;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }

} // extern "C"
