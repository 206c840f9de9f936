#pragma once
// The event hub: a hidden event window on the main thread whose message loop
// delivers every event (a window-message number) to its subscribers in
// priority order. Timers, registry-key changes and driver events of the
// display library are turned into events as well; two wait threads watch the
// kernel events behind the last two.
#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "EventManagerClient.h"
#include "GroupedEvent.h"
#include "RecursiveLock.h"

namespace Core {

class EventManager {
public:
    struct SubscriberEntry {
        int componentId;
        int priority;
        EventManagerClient* client;
        std::weak_ptr<int> liveness;
    };
    typedef std::map<uint32_t, std::vector<SubscriberEntry>> SubscriptionTable;

    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    int RegisterForEvent(int componentId, uint32_t eventId, EventManagerClient* client);
    int UnregisterForEvent(int componentId, uint32_t eventId, EventManagerClient* client);
    BOOL PostEvent(uint32_t eventId, uint64_t wParam, int64_t lParam);
    int CreateTimerEvent(UINT periodMs, int* timerId);
    int KillTimerEvent(int timerId);
    int CreateRegistryEvent(HKEY root, LPCWSTR keyPath, int* registryEventId);
    int KillRegistryEvent(int registryEventId);
    int Run(HINSTANCE instance);
    bool DispatchEvent(uint32_t eventId, uint64_t wParam, int64_t lParam, int* result);
    // The entries of what other processes send: a posted message reaches the
    // window procedure only when AcceptPosted lets it through (the loop in Run
    // asks; msg.hwnd is the event window, null before it exists), a sent one
    // reaches it directly. A WM_COPYDATA's record is copied and checked here
    // before any handler sees it.
    bool AcceptPosted(const MSG& msg);
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    static int PriorityOf(int componentId, uint32_t eventId);
    // The library event number behind a driver event id, or -1.
    static int LibraryEventNumber(uint32_t eventId);

    HWND EventWindow() const { return window_; }
    // The groupers run under the manager's own lock.
    RecursiveLock* Lock() const { return lock_.get(); }
    // Copies of the tables, for diagnostics and tests.
    SubscriptionTable RegistrationTable();
    void RefreshDispatchTable();
    std::deque<int> FreeTimerIds();
    std::deque<int> FreeRegistryIds();
    int LogLevel() const { return logLevel_; }

    // The largest WM_COPYDATA record passed on; the largest record of this
    // application's peers is a few kilobytes.
    static constexpr DWORD kMaxCopyDataBytes = 1u << 20;

private:
    bool Admit(uint32_t eventId, uint64_t wParam, int64_t lParam, RecordPath arrival);
    LRESULT DispatchCopyData(HWND hwnd, WPARAM kind, LPARAM lParam);
    void RegisterLibraryEvent(uint32_t eventId);
    void UnregisterLibraryEvent(uint32_t eventId);
    void PublishRegistrations();
    bool CreateEventWindow(HINSTANCE instance);
    void Stop();
    void WaitLoop(int index);
    std::wstring EventName(uint32_t eventId) const;

    struct WaitItem {
        HANDLE handle;
        uint32_t eventId;
    };

    std::map<uint32_t, std::wstring> eventNames_;
    int logLevel_;
    int64_t lastLoggedEventId_;
    int repeatCount_;
    HWND window_;
    SubscriptionTable registrationTable_;
    // What dispatch walks: one shared, unchanging list per event, replaced
    // whole on each refresh, so a dispatch holds its list by one reference
    // instead of copying it.
    std::map<uint32_t, std::shared_ptr<const std::vector<SubscriberEntry>>> dispatchTable_;
    bool registrationsDirty_;
    std::map<uint32_t, HANDLE> libraryEvents_;
    std::map<int, HANDLE> registryEvents_;
    std::map<int, HKEY> registryKeys_;
    std::map<std::u16string, int> registryPaths_;
    HANDLE controlEvents_[2];
    std::thread waitThreads_[2];
    HANDLE runtimeReady_;
    std::unique_ptr<RecursiveLock> lock_;
    // Display adapter and capture device arrivals; power scheme, its
    // multimedia setting and AC/DC source.
    HDEVNOTIFY deviceNotify_[2] = {};
    HPOWERNOTIFY powerNotify_[3] = {};
    std::unique_ptr<GroupedEvent> displayChangeGrouper_;
    std::unique_ptr<GroupedEvent> galleryUpdateGrouper_;
    std::deque<int> freeTimerIds_;
    std::deque<int> freeRegistryIds_;
    bool running_;
};

} // namespace Core
