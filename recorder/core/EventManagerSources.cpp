// The event manager's sources: window timers, registry-change notifications
// and display-library notifications, with their id pools and wait threads.
#include <string>

#include "core/EventManager.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {

namespace {

int LibraryEventOf(uint32_t eventId) {
    switch (eventId) {
    case DVR_EVENT_GD_HOTPLUG: return 10;
    case DVR_EVENT_GD_APPSTOP: return 16;
    case DVR_EVENT_GD_APPSTART: return 15;
    case DVR_EVENT_GD_CURSOR_CHANGED: return 2;
    default: return -1;
    }
}

// A wait takes at most 64 handles, the control event included.
constexpr size_t kMaxWaitHandles = 64;

} // namespace

void EventManager::RegisterDisplayLibraryEvent(uint32_t eventId) {
    int libraryEvent = LibraryEventOf(eventId);
    if (libraryEvent < 0) return;
    ScopedLock guard(&lock_);
    if (waitLists_[0].count(eventId)) return;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return;
    auto reg = reinterpret_cast<DisplayLibrary::EventFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kRegisterEvent));
    auto unreg =
        reinterpret_cast<DisplayLibrary::EventFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kUnregisterEvent));
    int result = -1;
    if (reg && unreg) {
        void* context = DisplayLibrary::GetRefreshedContext();
        unreg(context, -1, 2, libraryEvent, event);
        result = reg(context, -1, 2, libraryEvent, event);
    }
    Logger::LogDebug(kEventManagerComponent,
                     "OXL2_RegisterEventX2 adapter index %d, event id %d, event handle %lul, ret %d", -1, libraryEvent,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(event)), result);
    if (result == 0 && waitLists_[0].size() + 1 < kMaxWaitHandles) {
        waitLists_[0][eventId] = event;
        if (controlEvents_[0]) SetEvent(controlEvents_[0]);
    } else {
        CloseHandle(event);
    }
}

void EventManager::UnregisterDisplayLibraryEvent(uint32_t eventId) {
    int libraryEvent = LibraryEventOf(eventId);
    if (libraryEvent < 0) return;
    ScopedLock guard(&lock_);
    auto it = waitLists_[0].find(eventId);
    if (HasSubscribers(eventId) || it == waitLists_[0].end()) return;
    auto unreg =
        reinterpret_cast<DisplayLibrary::EventFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kUnregisterEvent));
    int result = unreg ? unreg(DisplayLibrary::GetContext(), -1, 2, libraryEvent, it->second) : -1;
    Logger::LogDebug(kEventManagerComponent,
                     "OXL2_UnRegisterEventX2 adapter index %d, event id %d, event handle %lul, ret %d", -1,
                     libraryEvent, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it->second)), result);
    HANDLE handle = it->second;
    waitLists_[0].erase(it);
    // The wait thread closes it once it has stopped waiting on it; without a
    // thread nobody waits, so it is closed here.
    if (controlEvents_[0]) {
        SetEvent(controlEvents_[0]);
    } else {
        CloseHandle(handle);
    }
}

void EventManager::StartWaitThreads() {
    ScopedLock guard(&lock_);
    for (int list = 0; list < 2; ++list) {
        if (controlEvents_[list]) continue;
        controlEvents_[list] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!controlEvents_[list]) continue;
        waitThreads_[list] = std::thread(&EventManager::Win32EventLoop, this, list);
    }
}

void EventManager::Win32EventLoop(int list) {
    std::vector<HANDLE> handles;
    std::vector<uint32_t> ids;
    for (;;) {
        {
            ScopedLock guard(&lock_);
            if (handles.empty()) {
                handles.push_back(controlEvents_[list]);
                ids.push_back(0);
                for (auto& [id, handle] : waitLists_[list]) {
                    handles.push_back(handle);
                    ids.push_back(id);
                }
            }
        }
        DWORD wait = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        ScopedLock guard(&lock_);
        HWND hwnd = window_.load();
        if (!hwnd || !running_.load()) return;
        if (wait == WAIT_OBJECT_0) {
            for (size_t i = 1; i < handles.size(); ++i) {
                auto it = waitLists_[list].find(ids[i]);
                if (it == waitLists_[list].end() || it->second != handles[i]) CloseHandle(handles[i]);
            }
            handles.clear();
            ids.clear();
            ResetEvent(controlEvents_[list]);
        } else if (wait > WAIT_OBJECT_0 && wait < WAIT_OBJECT_0 + handles.size()) {
            size_t i = wait - WAIT_OBJECT_0;
            PostMessageW(hwnd, ids[i], 0, 0);
            ResetEvent(handles[i]);
            if (list == 1) RearmRegistryEvent(ids[i]);
        } else {
            Logger::LogError(kEventManagerComponent, "Win32EventLoop WaitForMultipleObjects returned %d",
                             static_cast<int>(wait));
            handles.clear();
            ids.clear();
            ResetEvent(controlEvents_[list]);
        }
    }
}

int EventManager::CreateTimerEvent(UINT periodMs, uint32_t* id) {
    ScopedLock guard(&lock_);
    if (!id) return -1;
    HWND hwnd = window_.load();
    if (!hwnd) {
        Logger::LogError(kEventManagerComponent, "Attempting to create timer event before event window is created");
        return -1;
    }
    if (timerPool_.empty()) {
        Logger::LogError(kEventManagerComponent, "No timer event ID available");
        return -1;
    }
    uint32_t timerId = timerPool_.front();
    if (!SetTimer(hwnd, timerId, periodMs, nullptr)) return static_cast<int>(GetLastError());
    timerPool_.pop_front();
    *id = timerId;
    names_[timerId] = "Timer " + std::to_string(timerId);
    return 0;
}

int EventManager::KillTimerEvent(uint32_t id) {
    ScopedLock guard(&lock_);
    if (HasSubscribers(id)) {
        Logger::LogError(kEventManagerComponent,
                         "KillTimerEvent is called while Timer EventID %d is still registered by clients",
                         static_cast<int>(id));
        return -1;
    }
    if (!KillTimer(window_.load(), id)) return static_cast<int>(GetLastError());
    timerPool_.push_back(id);
    return 0;
}

int EventManager::CreateRegistryEvent(HKEY, const char16_t* subKey, uint32_t* id, bool watchSubtree) {
    ScopedLock guard(&lock_);
    if (!id || !subKey) return -1;
    if (registryPool_.empty()) {
        Logger::LogError(kEventManagerComponent, "No registry event ID available");
        return -1;
    }
    std::u16string keyText = u"HKCU" + std::u16string(subKey);
    auto known = registryKeyIds_.find(keyText);
    if (known != registryKeyIds_.end()) {
        *id = known->second;
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_NOTIFY, &key) != ERROR_SUCCESS) {
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                         nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS) return static_cast<int>(status);
    }
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        RegCloseKey(key);
        return static_cast<int>(GetLastError());
    }
    LSTATUS status = RegNotifyChangeKeyValue(key, watchSubtree ? TRUE : FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE);
    if (status != ERROR_SUCCESS) {
        CloseHandle(event);
        RegCloseKey(key);
        return static_cast<int>(status);
    }
    uint32_t eventId = registryPool_.front();
    registryPool_.pop_front();
    registryKeyIds_[keyText] = eventId;
    registryKeys_[eventId] = key;
    waitLists_[1][eventId] = event;
    if (controlEvents_[1]) SetEvent(controlEvents_[1]);
    *id = eventId;
    names_[eventId] = "Registry " + std::to_string(eventId);
    return 0;
}

void EventManager::RearmRegistryEvent(uint32_t id) {
    ScopedLock guard(&lock_);
    auto event = waitLists_[1].find(id);
    auto key = registryKeys_.find(id);
    if (event == waitLists_[1].end() || key == registryKeys_.end()) return;
    RegNotifyChangeKeyValue(key->second, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event->second, TRUE);
}

int EventManager::KillRegistryEvent(uint32_t id) {
    ScopedLock guard(&lock_);
    if (HasSubscribers(id)) {
        Logger::LogError(kEventManagerComponent,
                         "KillRegistryEvent is called while Timer EventID %d is still registered by clients",
                         static_cast<int>(id));
        return -1;
    }
    auto event = waitLists_[1].find(id);
    auto key = registryKeys_.find(id);
    if (event == waitLists_[1].end() || key == registryKeys_.end()) {
        Logger::LogError(kEventManagerComponent, "KillRegistryEvent is called with invalid eventID");
        return -1;
    }
    HANDLE handle = event->second;
    waitLists_[1].erase(event);
    if (controlEvents_[1]) {
        SetEvent(controlEvents_[1]);
    } else {
        CloseHandle(handle);
    }
    RegCloseKey(key->second);
    registryKeys_.erase(key);
    for (auto it = registryKeyIds_.begin(); it != registryKeyIds_.end(); ++it) {
        if (it->second == id) {
            registryKeyIds_.erase(it);
            break;
        }
    }
    registryPool_.push_back(id);
    return 0;
}

} // namespace Core
