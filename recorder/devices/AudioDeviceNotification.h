#pragma once
// The system's endpoint notifications as one grouped host event: every
// added, removed, changed or new default endpoint posts
// DVR_EVENT_AUDIO_DEVICE_CHANGE, and a burst of them becomes one
// DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED after 200 ms of quiet.
#include <atomic>
#include <memory>

#include <windows.h>

#include "core/GroupedEvent.h"

namespace Devices {

class AudioDeviceNotification final : public IMMNotificationClient {
public:
    AudioDeviceNotification();
    AudioDeviceNotification(const AudioDeviceNotification&) = delete;
    AudioDeviceNotification& operator=(const AudioDeviceNotification&) = delete;

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI OnDeviceStateChanged(LPCWSTR id, DWORD state) override;
    HRESULT WINAPI OnDeviceAdded(LPCWSTR id) override;
    HRESULT WINAPI OnDeviceRemoved(LPCWSTR id) override;
    HRESULT WINAPI OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT WINAPI OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

    // The enumerator the pipeline builder registered this object with while
    // a capture runs (held here so it can be unregistered at the stop).
    IMMDeviceEnumerator* enumerator = nullptr;

private:
    ~AudioDeviceNotification();
    void PostChange();

    std::atomic<ULONG> refs_{1};
    std::unique_ptr<Core::GroupedEvent> grouped_;
};

} // namespace Devices
