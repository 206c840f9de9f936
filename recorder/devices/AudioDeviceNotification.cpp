/*
 * Turns Core Audio endpoint callbacks into messages for the host's event window. The callbacks
 * arrive on system threads, so they only log and post; the GroupedEvent registered with the event
 * manager does the merging from there. The constructor sets up that registration and the
 * destructor removes it. The object's life follows its COM count, which starts at one for the
 * creator.
 */
#include "devices/AudioDeviceNotification.h"

#include <cstdio>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Devices {
namespace {

constexpr int kPipelineComponent = 7;
constexpr uint32_t kQuietMs = 200;

std::string Text(LPCWSTR id) { return id ? Core::ToUtf8(id) : std::string(); }

} // namespace

// The event manager gets a raw pointer while grouped_ keeps ownership, so the registration must
// not outlive this object.
AudioDeviceNotification::AudioDeviceNotification()
    : grouped_(std::make_unique<Core::GroupedEvent>(Core::DVR_EVENT_AUDIO_DEVICE_CHANGE,
                                                    Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, kQuietMs)) {
    Core::ServiceLocator::GetEventManager()->RegisterForEvent(Core::kEventManagerComponent,
                                                              Core::DVR_EVENT_AUDIO_DEVICE_CHANGE, grouped_.get());
}

// Members are destroyed after this body, so grouped_ is still alive while it is stopped and
// unregistered.
AudioDeviceNotification::~AudioDeviceNotification() {
    grouped_->Stop();
    Core::ServiceLocator::GetEventManager()->UnregisterForEvent(Core::kEventManagerComponent,
                                                                Core::DVR_EVENT_AUDIO_DEVICE_CHANGE, grouped_.get());
}

// The out pointer is nulled before the interface check, so a refused request leaves no stale
// pointer behind.
HRESULT WINAPI AudioDeviceNotification::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IMMNotificationClient)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMMNotificationClient*>(this);
    return S_OK;
}

ULONG WINAPI AudioDeviceNotification::AddRef() { return ++refs_; }

ULONG WINAPI AudioDeviceNotification::Release() {
    // The count is copied because refs_ no longer exists after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Posting does not wait for the window, so the system's thread is not held up. Without a window
// the change is dropped.
void AudioDeviceNotification::PostChange() {
    if (HWND window = Core::ServiceLocator::GetEventManager()->GetWindowHandle()) {
        PostMessageW(window, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE, 0, 0);
    }
}

HRESULT WINAPI AudioDeviceNotification::OnDeviceStateChanged(LPCWSTR id, DWORD state) {
    Core::Logger::LogDebug(kPipelineComponent, "Audio OnDeviceStateChanged %s 0x%08x", Text(id).c_str(),
                           static_cast<unsigned>(state));
    PostChange();
    return S_OK;
}

HRESULT WINAPI AudioDeviceNotification::OnDeviceAdded(LPCWSTR id) {
    Core::Logger::LogDebug(kPipelineComponent, "Audio OnDeviceAdded %s", Text(id).c_str());
    PostChange();
    return S_OK;
}

HRESULT WINAPI AudioDeviceNotification::OnDeviceRemoved(LPCWSTR id) {
    Core::Logger::LogDebug(kPipelineComponent, "Audio OnDeviceRemoved %s", Text(id).c_str());
    PostChange();
    return S_OK;
}

HRESULT WINAPI AudioDeviceNotification::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR id) {
    Core::Logger::LogDebug(kPipelineComponent, "Audio OnDefaultDeviceChanged %s", Text(id).c_str());
    PostChange();
    return S_OK;
}

// Property changes are only logged: they post nothing and so start no regrouping.
HRESULT WINAPI AudioDeviceNotification::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) {
    char guid[64];
    // The longest text is 38 characters of GUID, a space, 10 digits and the terminator, 50 bytes
    // in all.
    std::snprintf(guid, sizeof guid, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X} %u", key.fmtid.Data1,
                  key.fmtid.Data2, key.fmtid.Data3, key.fmtid.Data4[0], key.fmtid.Data4[1], key.fmtid.Data4[2],
                  key.fmtid.Data4[3], key.fmtid.Data4[4], key.fmtid.Data4[5], key.fmtid.Data4[6], key.fmtid.Data4[7],
                  static_cast<unsigned>(key.pid));
    Core::Logger::LogDebug(kPipelineComponent, "Audio OnPropertyValueChanged %s %s", Text(id).c_str(), guid);
    return S_OK;
}

} // namespace Devices
