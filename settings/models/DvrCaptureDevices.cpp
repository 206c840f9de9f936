/*
 * Builds the camera and microphone choice lists from what Windows reports and returns the list
 * position to select, or -1. The camera path gets its two Media Foundation functions through
 * Resolve() and keeps the sources that have a name; the microphone path is static and uses the
 * Core Audio COM interfaces directly. Both empty the caller's list first, so a failure leaves no
 * old choices in it. Interfaces and COM strings are released by hand, so a new early return must
 * first release what it holds.
 */
#include "DvrCaptureDevices.h"

#include <windows.h>

#include <string>

#include "ComponentId.h"
#include "DvrValueModel.h"
#include "Logger.h"
#include "win32/audio.h"

namespace UI_Dvr {

namespace {

void LogError(const wchar_t* format, HRESULT hr) {
    Core::Logger::LogError(Core::dvr_ui_component, format, static_cast<int>(hr));
}

template <typename T> void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Gives null for a null module or a missing export. F must match the export's real signature,
// because the casts check nothing.
template <typename F> F Entry(void* module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(module), name)));
}

} // namespace

// Looks both functions up on the first call only; a failed lookup is remembered as well and not
// tried again. Both must be found, since neither is of use here alone.
bool DvrCaptureDevices::Resolve() {
    if (!resolved_) {
        createAttributes_ = Entry<PFN_MFCreateAttributes>(platform_, "MFCreateAttributes");
        enumDeviceSources_ = Entry<PFN_MFEnumDeviceSources>(sources_, "MFEnumDeviceSources");
        resolved_ = true;
    }
    return createAttributes_ && enumDeviceSources_;
}

int DvrCaptureDevices::EnumerateVideoCaptureDevices(QObject* parent, QList<QObject*>* list, const QString& stored) {
    // Drops the pointers only; the objects they point to are not deleted here.
    list->clear();
    if (!Resolve()) return -1;
    IMFAttributes* attributes = nullptr;
    if (FAILED(createAttributes_(&attributes, 1)) || !attributes) return -1;
    // MFEnumDeviceSources needs the source type in its attributes to know which kind of device to
    // list.
    attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    IMFActivate** sources = nullptr;
    UINT32 count = 0;
    int selected = -1;
    if (SUCCEEDED(enumDeviceSources_(attributes, &sources, &count)) && sources) {
        for (UINT32 i = 0; i < count; ++i) {
            UINT32 length = 0;
            LPWSTR name = nullptr;
            if (sources[i] && SUCCEEDED(sources[i]->GetStringLength(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &length)) &&
                length != 0 &&
                SUCCEEDED(sources[i]->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &name, &length))) {
                const QString text = QString::fromStdU16String(std::u16string(name, length));
                // The entry keeps the source's own number, which can differ from its list
                // position: if source 1 of 0 to 2 has no name, source 2 sits at position 1 with
                // value 2.
                list->append(new DvrValueModel(parent, static_cast<int>(i), text, text));
                if (text.compare(stored, Qt::CaseInsensitive) == 0) selected = list->size() - 1;
            }
            if (name) CoTaskMemFree(name);
            if (sources[i]) sources[i]->Release();
        }
        // The caller owns the array as well as the reference on each source, so both are given
        // back.
        CoTaskMemFree(sources);
    }
    attributes->Release();
    return selected;
}

int DvrCaptureDevices::EnumerateAudioCaptureDevices(QObject* parent, QList<QObject*>* list, const QString& stored,
                                                    int* defaultPosition) {
    *defaultPosition = -1;
    list->clear();
    // The UI thread joins COM here, once: nothing else on it needs COM, and
    // the endpoint enumerator is made only inside an apartment.
    static thread_local const bool joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    (void)joined;
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr) || !enumerator) {
        LogError(L"Failed to get audio device enumerator %d", hr);
        return -1;
    }
    IMMDeviceCollection* devices = nullptr;
    hr = enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &devices);
    if (FAILED(hr) || !devices) {
        LogError(L"Failed to get audio devices %d", hr);
        Release(enumerator);
        return -1;
    }
    UINT count = 0;
    hr = devices->GetCount(&count);
    // Having no active microphone is an ordinary outcome, so only a failed call is logged.
    if (FAILED(hr) || count == 0) {
        if (FAILED(hr)) LogError(L"Failed to get audio devices count %d", hr);
        Release(devices);
        Release(enumerator);
        return -1;
    }
    // The default endpoint is optional: if it can't be found, the id stays empty, no Default entry
    // is made and the named microphones are still listed.
    std::u16string defaultId;
    IMMDevice* defaultDevice = nullptr;
    hr = enumerator->GetDefaultAudioEndpoint(eCapture, eMultimedia, &defaultDevice);
    if (FAILED(hr) || !defaultDevice) {
        LogError(L"Failed to get default audio device %d", hr);
    } else {
        LPWSTR id = nullptr;
        hr = defaultDevice->GetId(&id);
        if (FAILED(hr) || !id)
            LogError(L"Failed to get default audio device id %d", hr);
        else
            defaultId = id;
        if (id) CoTaskMemFree(id);
        Release(defaultDevice);
    }
    // Must be worked out before the loop, which empties defaultId once it finds the match.
    const bool startsAtDefault = !defaultId.empty() && stored.isEmpty();
    // Kept as a pointer, not a position, because a Default entry put in front later moves the
    // earlier entries up by one.
    QObject* chosen = nullptr;
    for (UINT i = 0; i < count; ++i) {
        IMMDevice* device = nullptr;
        hr = devices->Item(i, &device);
        if (FAILED(hr) || !device) {
            Core::Logger::LogError(Core::dvr_ui_component, L"Failed to get audio device #%d %d", static_cast<int>(i),
                                   static_cast<int>(hr));
            continue;
        }
        bool isDefault = false;
        if (!defaultId.empty()) {
            LPWSTR id = nullptr;
            if (SUCCEEDED(device->GetId(&id)) && id && defaultId == id) {
                isDefault = true;
                *defaultPosition = static_cast<int>(i) + 1;
                // At most one endpoint can match, so the remaining ones skip the id query.
                defaultId.clear();
            }
            if (id) CoTaskMemFree(id);
        }
        IPropertyStore* properties = nullptr;
        hr = device->OpenPropertyStore(STGM_READ, &properties);
        QString name;
        if (FAILED(hr) || !properties) {
            Core::Logger::LogError(Core::dvr_ui_component, L"Failed to get audio device properties #%d %d",
                                   static_cast<int>(i), static_cast<int>(hr));
        } else {
            PROPVARIANT value;
            // Makes the value valid to clear even when GetValue fails.
            PropVariantInit(&value);
            hr = properties->GetValue(PKEY_Device_FriendlyName, &value);
            if (FAILED(hr))
                LogError(L"Failed to get audio device name %d", hr);
            else if (value.vt != VT_LPWSTR || !value.pwszVal)
                Core::Logger::LogErrorString(Core::dvr_ui_component, QStringLiteral("Device name - unexpected type"));
            else
                name = QString::fromStdU16String(std::u16string(value.pwszVal));
            // Frees the string inside the value; the name has been copied by now.
            PropVariantClear(&value);
            Release(properties);
        }
        if (!name.isEmpty()) {
            // Counting from 1 leaves 0 free for the Default entry.
            auto* entry = new DvrValueModel(parent, static_cast<int>(i) + 1, name, name);
            list->append(entry);
            // With endpoints A, B and C and B the default, the list ends as Default (0), A (1), B
            // (2), C (3); a stored name of A then gives position 1.
            if (isDefault)
                list->prepend(new DvrValueModel(parent, 0, QString(), QStringLiteral("Default (%1)").arg(name)));
            if (!chosen && name.compare(stored, Qt::CaseInsensitive) == 0) chosen = entry;
        }
        Release(device);
    }
    Release(devices);
    Release(enumerator);
    if (chosen) return static_cast<int>(list->indexOf(chosen));
    return startsAtDefault ? 0 : -1;
}

} // namespace UI_Dvr
