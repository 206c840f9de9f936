// The endpoint enumerator, its collections, the endpoints and their property
// stores, and the notification clients registered in this process.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "audio/ComObject.h"

extern "C" {
const CLSID CLSID_MMDeviceEnumerator = {0x5a1e0001, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
const IID IID_IMMDeviceEnumerator = {0x5a1e0002, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
const IID IID_IMMNotificationClient = {0x5a1e0003, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
// These three ids stay inside this file. Callers receive the objects from methods that return
// them, not by asking for an id.
static const IID kDeviceIid = {0x5a1e0006, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
static const IID kCollectionIid = {0x5a1e0007, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
static const IID kPropertyStoreIid = {0x5a1e0008, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
}

namespace win32::audio {
namespace {

// The copy includes the terminating zero and belongs to the caller, who frees it with
// CoTaskMemFree. Null means that the allocation failed.
LPWSTR CopyText(const std::u16string& text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return out;
}

bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

// A read-only store with one property, the friendly name. It holds its own copy of the name and so
// can outlive the device that opened it.
class PropertyStore final : public ComObject<IPropertyStore> {
public:
    explicit PropertyStore(std::u16string name) : ComObject(kPropertyStoreIid), name_(std::move(name)) {}
    HRESULT WINAPI GetCount(DWORD* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT WINAPI GetAt(DWORD index, PROPERTYKEY* key) override {
        if (!key) return E_POINTER;
        if (index != 0) return E_INVALIDARG;
        *key = PKEY_Device_FriendlyName;
        return S_OK;
    }
    HRESULT WINAPI GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        PropVariantInit(value);
        if (!SameKey(key, PKEY_Device_FriendlyName)) return S_OK; // an unknown key reads as empty
        value->pwszVal = CopyText(name_);
        if (!value->pwszVal) return E_OUTOFMEMORY;
        // The type is set only once the string exists. When the copy fails the value stays empty,
        // and a later PropVariantClear has nothing to free.
        value->vt = VT_LPWSTR;
        return S_OK;
    }
    HRESULT WINAPI SetValue(REFPROPERTYKEY, const PROPVARIANT*) override { return E_ACCESSDENIED; }
    HRESULT WINAPI Commit() override { return E_ACCESSDENIED; }

private:
    std::u16string name_;
};

// Holds the endpoint as it was when the device was made. Later changes to the machine description
// do not reach it, so a caller has to fetch the device again to see a new state.
class Device final : public ComObject<IMMDevice> {
public:
    explicit Device(EndpointModel model) : ComObject(kDeviceIid), model_(std::move(model)) {}
    HRESULT WINAPI Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // An endpoint that is not active can still be listed, named and asked for its state, but
        // no stream can be opened on it.
        if (model_.state != DEVICE_STATE_ACTIVE) return AUDCLNT_E_DEVICE_INVALIDATED;
        return CreateAudioClient(model_, iid, object);
    }
    HRESULT WINAPI OpenPropertyStore(DWORD access, IPropertyStore** store) override {
        if (!store) return E_POINTER;
        *store = nullptr;
        if (access != STGM_READ) return E_ACCESSDENIED;
        *store = new PropertyStore(model_.name);
        return S_OK;
    }
    HRESULT WINAPI GetId(LPWSTR* id) override {
        if (!id) return E_POINTER;
        *id = CopyText(model_.id);
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT WINAPI GetState(DWORD* state) override {
        if (!state) return E_POINTER;
        *state = model_.state;
        return S_OK;
    }

private:
    EndpointModel model_;
};

// A snapshot taken at enumeration, so the count and the indexes stay steady while a caller walks
// through it. Each Item call makes a new device with one reference, which the caller releases.
class Collection final : public ComObject<IMMDeviceCollection> {
public:
    explicit Collection(std::vector<EndpointModel> endpoints)
        : ComObject(kCollectionIid), endpoints_(std::move(endpoints)) {}
    HRESULT WINAPI GetCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<UINT>(endpoints_.size());
        return S_OK;
    }
    HRESULT WINAPI Item(UINT index, IMMDevice** device) override {
        if (!device) return E_POINTER;
        *device = nullptr;
        if (index >= endpoints_.size()) return E_INVALIDARG;
        *device = MakeDevice(endpoints_[index]);
        return S_OK;
    }

private:
    std::vector<EndpointModel> endpoints_;
};

// Guards g_clients and also the mine_ list of each enumerator. An entry in g_clients holds one
// reference on its client; a client registered twice has two entries, is notified twice and must
// be unregistered twice.
std::mutex g_clientsLock;
std::vector<IMMNotificationClient*> g_clients;

class Enumerator final : public ComObject<IMMDeviceEnumerator> {
public:
    Enumerator() : ComObject(IID_IMMDeviceEnumerator) {}
    // Ends the registrations made through this enumerator that are still open, giving back the
    // reference each one holds. An entry no longer in g_clients is passed over, because its
    // reference was given back when it was removed.
    ~Enumerator() override {
        std::lock_guard<std::mutex> lock(g_clientsLock);
        for (IMMNotificationClient* client : mine_) {
            auto it = std::find(g_clients.begin(), g_clients.end(), client);
            if (it != g_clients.end()) {
                g_clients.erase(it);
                client->Release();
            }
        }
    }
    HRESULT WINAPI EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** devices) override {
        if (!devices) return E_POINTER;
        *devices = nullptr;
        // A mask of 0 passes this check and gives an empty collection, since no state matches it.
        if (flow < eRender || flow > eAll || (mask & ~DEVICE_STATEMASK_ALL) != 0) return E_INVALIDARG;
        std::vector<EndpointModel> kept;
        for (const EndpointModel& m : ReadEndpoints()) {
            if ((flow == eAll || m.flow == flow) && (m.state & mask)) kept.push_back(m);
        }
        *devices = new Collection(std::move(kept));
        return S_OK;
    }
    // The role is only checked for its range, so the three roles share one default. The first
    // active endpoint marked as default wins; if the marked one is disabled or unplugged, the
    // answer is E_NOTFOUND and no other endpoint takes its place.
    HRESULT WINAPI GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** endpoint) override {
        if (!endpoint) return E_POINTER;
        *endpoint = nullptr;
        if ((flow != eRender && flow != eCapture) || role < eConsole || role > eCommunications) return E_INVALIDARG;
        for (const EndpointModel& m : ReadEndpoints()) {
            if (m.flow == flow && m.isDefault && m.state == DEVICE_STATE_ACTIVE) {
                *endpoint = MakeDevice(m);
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }
    HRESULT WINAPI GetDevice(LPCWSTR id, IMMDevice** device) override {
        if (!device || !id) return E_POINTER;
        *device = nullptr;
        for (const EndpointModel& m : ReadEndpoints()) {
            // Compares the text of the ids, case included, and ignores the state, so an unplugged
            // endpoint is found too. With duplicate ids the first one is returned.
            if (m.id == id) {
                *device = MakeDevice(m);
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }
    HRESULT WINAPI RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (!client) return E_POINTER;
        std::lock_guard<std::mutex> lock(g_clientsLock);
        // The list keeps its own reference, so the caller may release the client while it is still
        // registered.
        client->AddRef();
        g_clients.push_back(client);
        mine_.push_back(client);
        return S_OK;
    }
    HRESULT WINAPI UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (!client) return E_POINTER;
        std::lock_guard<std::mutex> lock(g_clientsLock);
        // Searches the list of the whole process, so a registration made through another
        // enumerator can be removed here as well. That is why the entry may be absent from mine_
        // below.
        auto it = std::find(g_clients.begin(), g_clients.end(), client);
        if (it == g_clients.end()) return E_NOTFOUND;
        g_clients.erase(it);
        auto own = std::find(mine_.begin(), mine_.end(), client);
        if (own != mine_.end()) mine_.erase(own);
        client->Release();
        return S_OK;
    }

private:
    std::vector<IMMNotificationClient*> mine_;
};

} // namespace

IMMDevice* MakeDevice(const EndpointModel& model) { return new Device(model); }

// The new enumerator starts with one reference and QueryInterface adds a second on success, so the
// Release leaves exactly the caller's. When the interface is refused or object is null, the same
// Release deletes the enumerator.
HRESULT CreateDeviceEnumerator(REFIID iid, void** object) {
    auto* enumerator = new Enumerator();
    const HRESULT hr = enumerator->QueryInterface(iid, object);
    enumerator->Release();
    return hr;
}

} // namespace win32::audio

// Tells the registered clients about a state change; it neither checks the id nor changes the
// endpoint, so the machine description has to be changed separately.
extern "C" void WINAPI ValtorAudioEndpointStateChanged(LPCWSTR endpointId, DWORD newState) {
    std::vector<IMMNotificationClient*> clients;
    {
        std::lock_guard<std::mutex> lock(win32::audio::g_clientsLock);
        clients = win32::audio::g_clients;
        // The extra reference keeps a client alive until its call below, even if it is
        // unregistered in between; it then still receives this one notification.
        for (IMMNotificationClient* c : clients) c->AddRef();
    }
    // Runs without the lock, because a client may register or unregister from inside its callback,
    // and the mutex cannot be locked twice by one thread.
    for (IMMNotificationClient* c : clients) {
        c->OnDeviceStateChanged(endpointId, newState);
        c->Release();
    }
}
