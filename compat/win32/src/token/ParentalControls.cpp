#include "token/ParentalControls.h"

#include <atomic>
#include <ctime>
#include <sys/stat.h>

#include "machine/MachineRoot.h"
#include "token/AccountFacts.h"
#include "win32/parental.h"

extern "C" const CLSID CLSID_WindowsParentalControls = {
    0xE77CC89B, 0x7401, 0x4C04, {0x8C, 0xED, 0x14, 0x9D, 0xB3, 0x5A, 0xDD, 0x04}};
extern "C" const IID IID_IWindowsParentalControlsCore = {
    0x28B4D88B, 0xE072, 0x49E6, {0x80, 0x4D, 0x26, 0xED, 0xBE, 0x21, 0xA7, 0xB9}};

namespace win32::token {

namespace {

// Reference counting shared by both objects; each deletes itself at zero.
template <class Interface> class ComObject : public Interface {
public:
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;
    HRESULT Answer(REFIID iid, const IID& own, void** object) {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == own) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// The settings as they were read when asked for.
class Settings final : public ComObject<IWPCSettings> {
public:
    explicit Settings(const AccountFacts& facts) : facts_(facts) {}
    // Only IUnknown is answered besides the object itself being handed out.
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override { return Answer(iid, IID_IUnknown, object); }
    HRESULT WINAPI IsLoggingRequired(BOOL* required) override {
        if (!required) return E_INVALIDARG;
        *required = facts_.parentalLoggingRequired ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT WINAPI GetLastSettingsChangeTime(SYSTEMTIME* time) override {
        if (!time) return E_INVALIDARG;
        struct stat st {};
        if (::stat(valtor::machine::MachineJsonPath().c_str(), &st) != 0) return E_FAIL;
        std::tm utc{};
        gmtime_r(&st.st_mtime, &utc);
        *time = SYSTEMTIME{static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                           static_cast<WORD>(utc.tm_wday),        static_cast<WORD>(utc.tm_mday),
                           static_cast<WORD>(utc.tm_hour),        static_cast<WORD>(utc.tm_min),
                           static_cast<WORD>(utc.tm_sec),         0};
        return S_OK;
    }
    HRESULT WINAPI GetRestrictions(DWORD* restrictions) override {
        if (!restrictions) return E_INVALIDARG;
        *restrictions = facts_.parentalRestrictions;
        return S_OK;
    }

private:
    const AccountFacts facts_;
};

class Core final : public ComObject<IWindowsParentalControlsCore> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, IID_IWindowsParentalControlsCore, object);
    }
    HRESULT WINAPI GetVisibility(WPCFLAG_VISIBILITY* visibility) override {
        if (!visibility) return E_INVALIDARG;
        *visibility = WPCFLAG_WPC_VISIBLE;
        return S_OK;
    }
    HRESULT WINAPI GetUserSettings(LPCWSTR sid, IWPCSettings** settings) override {
        if (!settings || (sid && *sid)) return E_INVALIDARG;
        *settings = new Settings(ReadAccountFacts());
        return S_OK;
    }
    HRESULT WINAPI GetWebSettings(LPCWSTR, IWPCWebSettings** settings) override {
        if (settings) *settings = nullptr;
        return E_NOTIMPL;
    }
    HRESULT WINAPI GetWebFilterInfo(GUID*, LPWSTR* name) override {
        if (name) *name = nullptr;
        return E_NOTIMPL;
    }
};

} // namespace

HRESULT CreateParentalControls(REFIID iid, void** object) {
    auto* core = new Core();
    const HRESULT hr = core->QueryInterface(iid, object);
    core->Release();
    return hr;
}

} // namespace win32::token
