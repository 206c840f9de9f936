// Registrations for system notifications; delivery is in Inject.cpp, where
// tests raise what the system would announce.
#include <cstring>

#include "win32/errors.h"
#include "win32/notifications.h"
#include "window/NotifyTable.h"
#include "window/ProcessState.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

namespace {

// Windows of this process only: a registration names where the notices go.
bool OwnWindow(HANDLE recipient) {
    // The lookup covers this process's windows alone, so a window of another process fails like an
    // unknown handle. One already marked destroying is refused too, since its entry would soon
    // name a window that is gone.
    auto w = ProcessState::Get().Window(H(reinterpret_cast<HWND>(recipient)));
    if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Refuses recipients that are not windows: a service handle or a callback block. Other flag bits
// pass and are stored with the entry.
bool WindowRecipient(DWORD flags) {
    if ((flags & (DEVICE_NOTIFY_SERVICE_HANDLE | DEVICE_NOTIFY_CALLBACK)) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// Id 0 becomes a null pointer, so a failed Add turns into a null handle without a separate branch
// in Register.
void* Handle(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
uint32_t Id(void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

void* Register(NotifyKind kind, HANDLE recipient, DWORD flags, const GUID& guid) {
    // Flags are tested first because they decide whether the recipient is a window handle at all.
    // Each check sets its own last error.
    if (!WindowRecipient(flags) || !OwnWindow(recipient)) return nullptr;
    const uint32_t id = NotifyTable::Add(kind, H(reinterpret_cast<HWND>(recipient)), flags, guid);
    if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return Handle(id);
}

BOOL Unregister(NotifyKind kind, void* handle) {
    if (NotifyTable::Remove(kind, Id(handle))) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

} // namespace

extern "C" BOOL WINAPI WTSRegisterSessionNotification(HWND hWnd, DWORD dwFlags) {
    if (dwFlags > NOTIFY_FOR_ALL_SESSIONS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Passes 0 rather than dwFlags: NOTIFY_FOR_ALL_SESSIONS has the value 1, the same bit as
    // DEVICE_NOTIFY_SERVICE_HANDLE, so WindowRecipient would refuse it. The handle is not handed
    // out, because removal goes by window.
    return Register(NotifyKind::Session, hWnd, 0, GUID{}) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI WTSUnRegisterSessionNotification(HWND hWnd) {
    if (NotifyTable::RemoveWindow(NotifyKind::Session, H(hWnd))) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

extern "C" HPOWERNOTIFY WINAPI RegisterSuspendResumeNotification(HANDLE hRecipient, DWORD Flags) {
    return Register(NotifyKind::SuspendResume, hRecipient, Flags, GUID{});
}

extern "C" BOOL WINAPI UnregisterSuspendResumeNotification(HPOWERNOTIFY Handle) {
    return Unregister(NotifyKind::SuspendResume, Handle);
}

extern "C" HPOWERNOTIFY WINAPI RegisterPowerSettingNotification(HANDLE hRecipient, const GUID* PowerSettingGuid,
                                                                DWORD Flags) {
    if (!PowerSettingGuid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Register(NotifyKind::PowerSetting, hRecipient, Flags, *PowerSettingGuid);
}

extern "C" BOOL WINAPI UnregisterPowerSettingNotification(HPOWERNOTIFY Handle) {
    return Unregister(NotifyKind::PowerSetting, Handle);
}

extern "C" HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
    auto* filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(NotificationFilter);
    // The size must reach dbcc_name, which follows the class GUID: 4 + 4 + 4 + 16 = 28 bytes. With
    // a smaller filter, say 12 bytes, the GUID would be read from beyond its end.
    if (!filter || filter->dbcc_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) ||
        filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return Register(NotifyKind::Device, hRecipient, Flags, filter->dbcc_classguid);
}

extern "C" BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle) {
    return Unregister(NotifyKind::Device, Handle);
}
