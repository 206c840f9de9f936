#pragma once
// The recording host's event hub: the hidden window "DVREventWindowClass"
// with the main thread's message loop, ordered dispatch of window messages
// to subscribers, global hotkeys, window timers and registry-change and
// display-library notifications through two wait threads.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "core/EventManagerClient.h"
#include "core/GroupedEvent.h"
#include "core/base/EventIds.h"
#include "core/base/RecursiveLock.h"

namespace Core {

struct EventSubscription {
    int32_t componentId;
    int32_t priority;
    EventManagerClient* client;
    std::weak_ptr<int> token;
};

class EventManager {
public:
    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    int Run(HINSTANCE instance);
    HWND GetWindowHandle() const { return window_.load(); }

    int RegisterForEvent(int32_t componentId, uint32_t eventId, EventManagerClient* client);
    int UnregisterForEvent(int32_t componentId, uint32_t eventId, EventManagerClient* client);
    bool HasSubscribers(uint32_t eventId);

    int CreateHotkey(uint32_t id, UINT modifiers, UINT virtualKey);
    int DeleteHotkey(uint32_t id);

    int CreateTimerEvent(UINT periodMs, uint32_t* id);
    int KillTimerEvent(uint32_t id);
    int CreateRegistryEvent(HKEY root, const char16_t* subKey, uint32_t* id, bool watchSubtree);
    int KillRegistryEvent(uint32_t id);

    // The display name of an id as the dispatch log writes it.
    std::string EventName(uint32_t id);

    static LRESULT CALLBACK RawWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The entries of what other processes send: a posted message reaches the
    // window procedure only when AcceptPosted lets it through (the loop in Run
    // asks; msg.hwnd is the event window, null before it exists), a sent one
    // reaches it directly. A WM_COPYDATA's record is copied and checked here
    // before any handler sees it.
    bool AcceptPosted(const MSG& msg);
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The largest WM_COPYDATA record passed on; the chat records, the largest
    // the host takes, hold a few kilobytes.
    static constexpr DWORD kMaxCopyDataBytes = 1u << 20;

private:
    bool Admit(uint32_t id, uintptr_t wParam, intptr_t lParam, RecordPath arrival);
    LRESULT DispatchCopyData(HWND hwnd, WPARAM kind, LPARAM lParam);
    bool CreateEventWindow(HINSTANCE instance);
    bool DispatchEvent(uint32_t id, uintptr_t wParam, intptr_t lParam, int32_t* result);
    void RefreshWaitLists();
    void UnregisterNotifications();
    void StartWaitThreads();
    void Win32EventLoop(int list);
    void RearmRegistryEvent(uint32_t id);
    void RegisterDisplayLibraryEvent(uint32_t eventId);
    void UnregisterDisplayLibraryEvent(uint32_t eventId);
    void PostRegistrationChanged();
    void HandleRawInput(LPARAM lParam);
    void SetRawInput(USHORT usage, bool on);
    void RegisterNotifications(HWND hwnd);

    using Table = std::map<uint32_t, std::vector<EventSubscription>>;

    RecursiveLock lock_;
    std::map<uint32_t, std::string> names_;
    uint32_t logSwitch_ = 0;
    int64_t lastLoggedId_ = -1;
    int repeatCount_ = 0;
    std::atomic<HWND> window_{nullptr};
    Table pending_;
    Table dispatch_;
    bool dirty_ = false;
    std::atomic<bool> running_{false};

    std::deque<uint32_t> timerPool_;
    std::deque<uint32_t> registryPool_;
    std::map<uint32_t, HANDLE> waitLists_[2];
    std::map<uint32_t, HKEY> registryKeys_;
    std::map<std::u16string, uint32_t> registryKeyIds_;
    HANDLE controlEvents_[2] = {nullptr, nullptr};
    std::thread waitThreads_[2];
    std::unique_ptr<GroupedEvent> displayGrouper_;

    // Session, suspend/resume, device-interface and power-setting
    // registrations of the window; null where a registration failed.
    HMODULE user32_ = nullptr;
    bool sessionRegistered_ = false;
    HPOWERNOTIFY suspendResume_ = nullptr;
    HDEVNOTIFY deviceNotify_ = nullptr;
    HPOWERNOTIFY powerNotify_[3] = {nullptr, nullptr, nullptr};
};

} // namespace Core
