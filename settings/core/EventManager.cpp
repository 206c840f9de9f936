#include "EventManager.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "EventIds.h"
#include "Logger.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "TextConvert.h"

namespace Core {

namespace {

const WCHAR kAppKey[] = u"SOFTWARE\\Qvx\\Qk";
const WCHAR kWindowClass[] = u"QkEventWindowClass";
const WCHAR kWindowTitle[] = u"Qvx:Zvv-HTQCapturingWindow";
const WCHAR kWindowProp1[] = u"{83AD98F4-227C-4c36-B9F8-0C7D8515E567}";
const WCHAR kWindowProp2[] = u"{04874F40-A61B-405c-8206-7116B598FD8A}";
constexpr int kColorWindow = 5;
constexpr int kLibraryClientNumber = 2;
// The control event takes one slot of the wait set.
constexpr size_t kMaxWaitHandles = MAXIMUM_WAIT_OBJECTS - 1;

typedef int (*RegisterEventFn)(void* context, int adapterIndex, int client, int eventNumber, HANDLE event);
typedef HPOWERNOTIFY(WINAPI* RegisterSuspendResumeFn)(HANDLE recipient, DWORD flags);
typedef BOOL(WINAPI* UnregisterSuspendResumeFn)(HPOWERNOTIFY handle);

HPOWERNOTIFY g_suspendResume = nullptr;

// The power scheme's multimedia setting.
constexpr GUID kPowerSchemeMultimedia = {0x34C7B99F, 0x9A6D, 0x4B3C, {0x8D, 0xC7, 0xB6, 0x69, 0x3B, 0x78, 0xCE, 0xF4}};

LRESULT CALLBACK EventWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ServiceLocator::GetEventManager()->WindowProc(hwnd, msg, wParam, lParam);
}

const char* ComponentLabel(int id) { return ComponentName(id); }

} // namespace

EventManager::EventManager()
    : logLevel_(0), lastLoggedEventId_(-1), repeatCount_(0), window_(nullptr),
      registrationsDirty_(false), controlEvents_{nullptr, nullptr}, runtimeReady_(nullptr),
      lock_(std::make_unique<RecursiveLock>()), running_(false) {
    lock_->Initialize();
    for (uint32_t n = 0; n < QK_EVENT_TIMER_COUNT; ++n) freeTimerIds_.push_back(QK_EVENT_TIMER_BASE + n);
    for (uint32_t n = 0; n < QK_EVENT_REG_COUNT; ++n) freeRegistryIds_.push_back(QK_EVENT_REG_BASE + n);
    DWORD level = 0;
    if (Utilities::ReadRegistryDword(kAppKey, u"EventManagerLog", &level, false)) logLevel_ = static_cast<int>(level);
    if (logLevel_ > 0)
        for (const auto& e : kEventNames) eventNames_[e.id] = Utilities::Utf8ToWide(Utilities::Utf16ToUtf8(e.name));
}

EventManager::~EventManager() {
    if (waitThreads_[0].joinable() || waitThreads_[1].joinable()) Stop();
    if (controlEvents_[0]) CloseHandle(controlEvents_[0]);
    for (auto& [id, h] : libraryEvents_) CloseHandle(h);
    if (controlEvents_[1]) CloseHandle(controlEvents_[1]);
    for (auto& [id, h] : registryEvents_) CloseHandle(h);
    for (auto& [id, k] : registryKeys_) RegCloseKey(k);
    if (runtimeReady_) {
        ResetEvent(runtimeReady_);
        CloseHandle(runtimeReady_);
    }
    displayChangeGrouper_.reset();
    galleryUpdateGrouper_.reset();
    lock_->Close();
}

int EventManager::PriorityOf(int componentId, uint32_t eventId) {
    switch (componentId) {
    case system_services_component: return 5;
    case dnd_runtime_component: return eventId == WM_DISPLAYCHANGE ? 5 : 3;
    case lifecycle_component: return eventId == QK_EVENT_RESTORE_TO_FACTORY ? 1 : 3;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 33:
    case 35:
    case 37:
    case 39:
    case 47:
    case 54:
    case 71: return 1;
    default: return 3;
    }
}

int EventManager::LibraryEventNumber(uint32_t eventId) {
    switch (eventId) {
    case 0x8065: return 5;
    case 0x8066: return 6;
    case 0x8067: return 7;
    case 0x8068: return 8;
    case 0x8069: return 9;
    case 0x806A: return 10;
    case 0x806B: return 11;
    case 0x806C: return 12;
    case 0x806D: return 13;
    case 0x806F: return 14;
    case 0x8070: return 16;
    case 0x8071: return 15;
    case 0x8088: return 21;
    case 0x808C: return 27;
    case 0x808D: return 28;
    case 0x80A2: return 25;
    case 0x80A3: return 26;
    default: return -1;
    }
}

void EventManager::PublishRegistrations() {
    registrationsDirty_ = true;
    if (window_) {
        PostMessageW(window_, QK_EVENT_REGISTRATION_CHANGED, 0, 0);
    } else {
        RefreshDispatchTable();
        registrationsDirty_ = false;
    }
}

int EventManager::RegisterForEvent(int componentId, uint32_t eventId, EventManagerClient* client) {
    ScopedLock guard(lock_.get());
    if (!client) {
        Logger::LogError(eventmanager_component, L"%s RegisterForEvent with NULL handler", ComponentLabel(componentId));
        return -1;
    }
    RegisterLibraryEvent(eventId);
    auto& list = registrationTable_[eventId];
    bool present = std::any_of(list.begin(), list.end(), [&](const SubscriberEntry& e) {
        return e.componentId == componentId && e.client == client;
    });
    if (!present) {
        list.push_back(SubscriberEntry{componentId, PriorityOf(componentId, eventId), client, client->LivenessToken()});
        std::stable_sort(list.begin(), list.end(),
                         [](const SubscriberEntry& a, const SubscriberEntry& b) { return a.priority > b.priority; });
    }
    if (eventId == WM_DISPLAYCHANGE_GROUPED) {
        if (!displayChangeGrouper_) {
            DWORD delay = 2000;
            Utilities::ReadRegistryDword(kAppKey, u"WM_DISPLAYCHANGE_DELAY", &delay, false);
            displayChangeGrouper_ = std::make_unique<GroupedEvent>(this, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE_GROUPED,
                                                                   static_cast<int32_t>(delay), false);
        }
        displayChangeGrouper_->Start();
    } else if (eventId == QK_EVENT_GALLERY_ITEM_UPDATED_GROUPED) {
        if (!galleryUpdateGrouper_)
            galleryUpdateGrouper_ = std::make_unique<GroupedEvent>(this, QK_EVENT_GALLERY_ITEM_UPDATED,
                                                                   QK_EVENT_GALLERY_ITEM_UPDATED_GROUPED, 500, true);
        galleryUpdateGrouper_->Start();
    }
    PublishRegistrations();
    return 0;
}

int EventManager::UnregisterForEvent(int componentId, uint32_t eventId, EventManagerClient* client) {
    ScopedLock guard(lock_.get());
    if (!client) {
        Logger::LogError(eventmanager_component, L"%s UnregisterForEvent with NULL handler",
                         ComponentLabel(componentId));
        return -1;
    }
    auto it = registrationTable_.find(eventId);
    if (it == registrationTable_.end()) return 0;
    auto& list = it->second;
    auto entry = std::find_if(list.begin(), list.end(), [&](const SubscriberEntry& e) {
        return e.componentId == componentId && e.client == client;
    });
    if (entry != list.end()) {
        list.erase(entry);
        registrationsDirty_ = true;
    }
    if (list.empty()) {
        if (eventId == WM_DISPLAYCHANGE_GROUPED && displayChangeGrouper_) displayChangeGrouper_->Stop();
        if (eventId == QK_EVENT_GALLERY_ITEM_UPDATED_GROUPED && galleryUpdateGrouper_) galleryUpdateGrouper_->Stop();
    }
    UnregisterLibraryEvent(eventId);
    PublishRegistrations();
    return 0;
}

void EventManager::RegisterLibraryEvent(uint32_t eventId) {
    int number = LibraryEventNumber(eventId);
    if (number < 0 || libraryEvents_.count(eventId)) return;
    if (libraryEvents_.size() >= kMaxWaitHandles) return;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto reg = DisplayLibrary::Get<RegisterEventFn>(OxlEntry::RegisterEventX2);
    auto unreg = DisplayLibrary::Get<RegisterEventFn>(OxlEntry::UnRegisterEventX2);
    int result = -1;
    if (reg && unreg) {
        unreg(DisplayLibrary::GetRefreshedContext(), -1, kLibraryClientNumber, number, event);
        result = reg(DisplayLibrary::GetRefreshedContext(), -1, kLibraryClientNumber, number, event);
    }
    Logger::LogDebug(eventmanager_component,
                     L"OXL2_RegisterEventX2 adapter index %d, event id %d, event handle %lul, ret %d", -1, number,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(event)), result);
    if (result == 0) {
        libraryEvents_[eventId] = event;
        SetEvent(controlEvents_[0]);
    } else {
        CloseHandle(event);
    }
}

void EventManager::UnregisterLibraryEvent(uint32_t eventId) {
    int number = LibraryEventNumber(eventId);
    if (number < 0) return;
    auto reg = registrationTable_.find(eventId);
    if (reg != registrationTable_.end() && !reg->second.empty()) return;
    auto it = libraryEvents_.find(eventId);
    if (it == libraryEvents_.end()) return;
    int result = -1;
    if (auto unreg = DisplayLibrary::Get<RegisterEventFn>(OxlEntry::UnRegisterEventX2))
        result = unreg(DisplayLibrary::GetContext(), -1, kLibraryClientNumber, number, it->second);
    Logger::LogDebug(eventmanager_component,
                     L"OXL2_UnRegisterEventX2 adapter index %d, event id %d, event handle %lul, ret %d", -1, number,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it->second)), result);
    libraryEvents_.erase(it);
    // The wait thread closes the handle once it has left the old wait set.
    SetEvent(controlEvents_[0]);
}

BOOL EventManager::PostEvent(uint32_t eventId, uint64_t wParam, int64_t lParam) {
    return PostMessageW(window_, eventId, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

int EventManager::CreateTimerEvent(UINT periodMs, int* timerId) {
    ScopedLock guard(lock_.get());
    if (!timerId) return -1;
    if (!window_) {
        Logger::LogError(eventmanager_component, L"Attempting to create timer event before event window is created");
        return -1;
    }
    if (freeTimerIds_.empty()) {
        Logger::LogError(eventmanager_component, L"No timer event ID available");
        return -1;
    }
    int id = freeTimerIds_.front();
    freeTimerIds_.pop_front();
    if (!SetTimer(window_, static_cast<UINT_PTR>(id), periodMs, nullptr)) return static_cast<int>(GetLastError());
    *timerId = id;
    eventNames_[static_cast<uint32_t>(id)] = L"Timer " + std::to_wstring(id);
    return 0;
}

int EventManager::KillTimerEvent(int timerId) {
    ScopedLock guard(lock_.get());
    auto it = registrationTable_.find(static_cast<uint32_t>(timerId));
    if (it != registrationTable_.end() && !it->second.empty()) {
        Logger::LogError(eventmanager_component,
                         L"KillTimerEvent is called while Timer EventID %d is still registered by clients", timerId);
        return -1;
    }
    if (!KillTimer(window_, static_cast<UINT_PTR>(timerId))) return static_cast<int>(GetLastError());
    freeTimerIds_.push_back(timerId);
    return 0;
}

int EventManager::CreateRegistryEvent(HKEY root, LPCWSTR keyPath, int* registryEventId) {
    ScopedLock guard(lock_.get());
    if (!registryEventId || !keyPath) return -1;
    if (freeRegistryIds_.empty()) {
        Logger::LogError(eventmanager_component, L"No registry event ID available");
        return -1;
    }
    std::u16string path = (root == HKEY_LOCAL_MACHINE ? u"HKLM" : u"HKCU") + std::u16string(keyPath);
    auto known = registryPaths_.find(path);
    if (known != registryPaths_.end()) {
        *registryEventId = known->second;
        return 0;
    }
    // The wait thread's set holds at most 63 registry handles besides its
    // control event; a further watch is refused rather than never signalled.
    if (registryEvents_.size() >= kMaxWaitHandles) {
        Logger::LogError(eventmanager_component, L"No registry event ID available");
        return -1;
    }
    HKEY key = nullptr;
    LSTATUS s = RegOpenKeyExW(root, keyPath, 0, KEY_NOTIFY, &key);
    if (s != ERROR_SUCCESS) {
        s = RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (s != ERROR_SUCCESS) return static_cast<int>(s);
    }
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s = RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE);
    if (s != ERROR_SUCCESS) {
        CloseHandle(event);
        RegCloseKey(key);
        return static_cast<int>(s);
    }
    int id = freeRegistryIds_.front();
    freeRegistryIds_.pop_front();
    registryPaths_[path] = id;
    registryKeys_[id] = key;
    registryEvents_[id] = event;
    SetEvent(controlEvents_[1]);
    *registryEventId = id;
    eventNames_[static_cast<uint32_t>(id)] = L"Registry " + std::to_wstring(id);
    return 0;
}

int EventManager::KillRegistryEvent(int registryEventId) {
    ScopedLock guard(lock_.get());
    auto reg = registrationTable_.find(static_cast<uint32_t>(registryEventId));
    if (reg != registrationTable_.end() && !reg->second.empty()) {
        Logger::LogError(eventmanager_component,
                         L"KillRegistryEvent is called while Timer EventID %d is still registered by clients",
                         registryEventId);
        return -1;
    }
    auto ev = registryEvents_.find(registryEventId);
    auto key = registryKeys_.find(registryEventId);
    if (ev == registryEvents_.end() || key == registryKeys_.end()) {
        Logger::LogError(eventmanager_component, L"KillRegistryEvent is called with invalid eventID");
        return -1;
    }
    registryEvents_.erase(ev);
    SetEvent(controlEvents_[1]);
    RegCloseKey(key->second);
    registryKeys_.erase(key);
    for (auto it = registryPaths_.begin(); it != registryPaths_.end(); ++it) {
        if (it->second == registryEventId) {
            registryPaths_.erase(it);
            break;
        }
    }
    freeRegistryIds_.push_back(registryEventId);
    return 0;
}

void EventManager::WaitLoop(int index) {
    std::vector<WaitItem> set;
    bool built = false;
    for (;;) {
        {
            ScopedLock guard(lock_.get());
            if (!built) {
                set.clear();
                set.push_back(WaitItem{controlEvents_[index], 0});
                if (index == 0) {
                    for (auto& [id, h] : libraryEvents_) set.push_back(WaitItem{h, id});
                } else {
                    for (auto& [id, h] : registryEvents_) set.push_back(WaitItem{h, static_cast<uint32_t>(id)});
                }
                built = true;
            }
        }
        std::vector<HANDLE> handles;
        for (const WaitItem& w : set) handles.push_back(w.handle);
        DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        ScopedLock guard(lock_.get());
        // The threads start just before the window exists, so only the cleared
        // running flag ends them.
        if (!running_) return;
        if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
            const WaitItem& item = set[r - WAIT_OBJECT_0];
            if (window_) PostMessageW(window_, item.eventId, 0, 0);
            ResetEvent(item.handle);
            if (index == 1) {
                int id = static_cast<int>(item.eventId);
                auto key = registryKeys_.find(id);
                auto ev = registryEvents_.find(id);
                if (key != registryKeys_.end() && ev != registryEvents_.end())
                    RegNotifyChangeKeyValue(key->second, TRUE, REG_NOTIFY_CHANGE_LAST_SET, ev->second, TRUE);
            }
            continue;
        }
        if (r == WAIT_OBJECT_0) {
            // Handles that left the table since the set was built are closed here,
            // where nothing waits on them any more.
            for (size_t i = 1; i < set.size(); ++i) {
                bool still = false;
                if (index == 0) {
                    auto it = libraryEvents_.find(set[i].eventId);
                    still = it != libraryEvents_.end() && it->second == set[i].handle;
                } else {
                    auto it = registryEvents_.find(static_cast<int>(set[i].eventId));
                    still = it != registryEvents_.end() && it->second == set[i].handle;
                }
                if (!still) CloseHandle(set[i].handle);
            }
        } else {
            Logger::LogError(eventmanager_component, L"Win32EventLoop WaitForMultipleObjects returned %d",
                             static_cast<int>(r));
        }
        ResetEvent(controlEvents_[index]);
        built = false;
    }
}

std::wstring EventManager::EventName(uint32_t eventId) const {
    auto it = eventNames_.find(eventId);
    if (it != eventNames_.end()) return it->second;
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%#x (%d)", eventId, static_cast<int>(eventId));
    return buffer;
}

void EventManager::RefreshDispatchTable() {
    dispatchTable_.clear();
    for (const auto& [eventId, entries] : registrationTable_)
        dispatchTable_.emplace(eventId, std::make_shared<const std::vector<SubscriberEntry>>(entries));
}

bool EventManager::DispatchEvent(uint32_t eventId, uint64_t wParam, int64_t lParam, int* result) {
    auto it = dispatchTable_.find(eventId);
    if (it == dispatchTable_.end()) return false;
    bool handlerLogging = false;
    if (logLevel_ != 0) {
        if (static_cast<int64_t>(eventId) != lastLoggedEventId_ || logLevel_ == 2) {
            if (repeatCount_ > 1) Logger::LogDebug(eventmanager_component, L"Event Repeated %d times.", repeatCount_);
            Logger::LogDebug(
                eventmanager_component, L"Event Dispatch: msg %ls, wParam %#llx (%lld), lParam %#llx (%lld)",
                EventName(eventId).c_str(), static_cast<unsigned long long>(wParam), static_cast<long long>(wParam),
                static_cast<unsigned long long>(lParam), static_cast<long long>(lParam));
            repeatCount_ = 1;
            lastLoggedEventId_ = eventId;
            handlerLogging = true;
        } else {
            ++repeatCount_;
            if (repeatCount_ % 10 == 0)
                Logger::LogDebug(eventmanager_component, L"Event Repeated %d times.", repeatCount_);
        }
    }
    EventArgs args{eventId, wParam, lParam};
    // The walk holds this dispatch's list, so a handler may change the
    // subscriptions (or the table may be refreshed) without disturbing it.
    const std::shared_ptr<const std::vector<SubscriberEntry>> list = it->second;
    for (const SubscriberEntry& e : *list) {
        if (e.liveness.expired()) {
            Logger::LogError(eventmanager_component, L"Event client is deleted before unregistering event %s",
                             ComponentLabel(e.componentId));
            continue;
        }
        if (handlerLogging)
            Logger::LogDebug(eventmanager_component, L"Event Handler %s", ComponentLabel(e.componentId));
        int r = e.client->OnEvent(&args);
        if (handlerLogging) Logger::LogDebug(eventmanager_component, L"Event Handler Ret %d", r);
        if (result) *result |= r;
    }
    return true;
}

bool EventManager::Admit(uint32_t eventId, uint64_t wParam, int64_t lParam, RecordPath arrival) {
    const RecordPath needed = RecordPathOf(eventId, wParam);
    if (needed == RecordPath::None || needed == arrival) return true;
    // Anything else holds a number of the sender's choosing where the
    // handler would read a record.
    Logger::LogError(eventmanager_component, L"Refused message %#x (wParam %#llx, lParam %#llx): %ls", eventId,
                     static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam),
                     needed == RecordPath::CopyData ? L"its record comes only inside WM_COPYDATA"
                                                    : L"its record comes only with a sent message");
    return false;
}

bool EventManager::AcceptPosted(const MSG& msg) {
    // Other windows of this thread keep their own message numbers.
    if (msg.hwnd != window_) return true;
    return Admit(msg.message, msg.wParam, msg.lParam, RecordPath::None);
}

LRESULT EventManager::DispatchCopyData(HWND hwnd, WPARAM kind, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!sent || (sent->cbData && !sent->lpData)) {
        Logger::LogError(eventmanager_component, L"Refused WM_COPYDATA %#llx: no record",
                         static_cast<unsigned long long>(kind));
        return 0;
    }
    if (sent->cbData > kMaxCopyDataBytes) {
        Logger::LogError(eventmanager_component, L"Refused WM_COPYDATA %#llx: a record of %lu bytes is too large",
                         static_cast<unsigned long long>(kind), static_cast<unsigned long>(sent->cbData));
        return 0;
    }
    const uint32_t id = static_cast<uint32_t>(kind);
    const bool own = id == kind && dispatchTable_.count(id);
    if (own && !Admit(id, 0, lParam, RecordPath::CopyData)) return 0;
    if (!own && !dispatchTable_.count(WM_COPYDATA)) return DefWindowProcW(hwnd, WM_COPYDATA, kind, lParam);
    // The handlers read the dispatcher's own aligned copy, with at least eight
    // zero bytes after the data so that a text the sender left unterminated
    // still ends.
    std::vector<uint64_t> data(sent->cbData / sizeof(uint64_t) + 2, 0);
    if (sent->cbData) std::memcpy(data.data(), sent->lpData, sent->cbData);
    COPYDATASTRUCT record{sent->dwData, sent->cbData, sent->cbData ? data.data() : nullptr};
    int acc = 0;
    if (own)
        DispatchEvent(id, 0, reinterpret_cast<int64_t>(&record), &acc);
    else
        DispatchEvent(WM_COPYDATA, kind, reinterpret_cast<int64_t>(&record), &acc);
    return acc;
}

LRESULT EventManager::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!window_ && running_) window_ = hwnd;
    int acc = 0;
    switch (msg) {
    case WM_DESTROY:
        Stop();
        PostQuitMessage(0);
        return 0;
    case WM_ENDSESSION: PostMessageW(hwnd, WMQK_EXIT, 0, 0); return 0;
    case WM_COPYDATA: return DispatchCopyData(hwnd, wParam, lParam);
    case WM_TIMER:
        if (!Admit(static_cast<uint32_t>(wParam), 0, 0, RecordPath::None)) return 0;
        if (DispatchEvent(static_cast<uint32_t>(wParam), 0, 0, &acc)) return acc;
        break;
    case WMQK_EXIT:
        DispatchEvent(msg, wParam, lParam, &acc);
        DestroyWindow(hwnd);
        return acc;
    case QK_EVENT_REGISTRATION_CHANGED: {
        ScopedLock guard(lock_.get());
        if (registrationsDirty_) {
            RefreshDispatchTable();
            registrationsDirty_ = false;
        }
        return 0;
    }
    default: break;
    }
    // Posted messages were sifted by AcceptPosted: what comes here was sent,
    // and the system brought a sent record along.
    if (!Admit(msg, wParam, lParam, RecordPath::Sent)) return 0;
    if (DispatchEvent(msg, wParam, lParam, &acc)) return acc;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool EventManager::CreateEventWindow(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = EventWindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(kColorWindow + 1));
    wc.hIconSm = LoadIconW(instance, IDI_APPLICATION);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc)) return false;
    HWND hwnd = CreateWindowExW(0, kWindowClass, kWindowTitle, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd) return false;
    window_ = hwnd;
    SetPropW(hwnd, kWindowProp1, reinterpret_cast<HANDLE>(hwnd));
    SetPropW(hwnd, kWindowProp2, reinterpret_cast<HANDLE>(hwnd));
    if (!runtimeReady_) {
        runtimeReady_ = CreateEventW(nullptr, TRUE, FALSE, u"ZvvRuntimeReady");
        if (!runtimeReady_ || !SetEvent(runtimeReady_))
            Logger::LogError(eventmanager_component, L"Setting ZvvRuntimeReady event failed!");
    }
    if (!WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION))
        Logger::LogError(eventmanager_component, L"WTSRegisterSessionNotification Failed!");
    HMODULE user32 = GetModuleHandleW(u"user32.dll");
    if (!user32) user32 = LoadLibraryW(u"user32.dll");
    if (user32) {
        if (auto reg = reinterpret_cast<RegisterSuspendResumeFn>(
                reinterpret_cast<void (*)()>(GetProcAddress(user32, "RegisterSuspendResumeNotification")))) {
            g_suspendResume = reg(reinterpret_cast<HANDLE>(hwnd), 0);
            if (!g_suspendResume)
                Logger::LogError(eventmanager_component, L"RegisterSuspendResumeNotification Failed!");
        }
    }
    const struct {
        const GUID* interfaceClass;
        const wchar_t* failure;
    } devices[2] = {{&GUID_DEVINTERFACE_DISPLAY_ADAPTER,
                     L"Register RegisterDeviceNotification (GUID_DEVINTERFACE_DISPLAY_ADAPTER) Failed!"},
                    {&KSCATEGORY_CAPTURE, L"Register RegisterDeviceNotification (KSCATEGORY_CAPTURE) Failed!"}};
    for (int i = 0; i < 2; ++i) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = *devices[i].interfaceClass;
        deviceNotify_[i] =
            RegisterDeviceNotificationW(reinterpret_cast<HANDLE>(hwnd), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!deviceNotify_[i]) Logger::LogError(eventmanager_component, devices[i].failure);
    }
    Logger::LogDebug(eventmanager_component, L"HCaptureDeviceNotify_(%d)  HDeviceNotify_(%d)",
                     static_cast<int>(reinterpret_cast<intptr_t>(deviceNotify_[1])),
                     static_cast<int>(reinterpret_cast<intptr_t>(deviceNotify_[0])));
    const struct {
        const GUID* setting;
        const wchar_t* failure;
    } settings[3] = {{&GUID_POWERSCHEME_PERSONALITY, L"Register for notification of power scheme changes failed!"},
                     {&kPowerSchemeMultimedia, L"Register for notification of power scheme multimedia changes failed!"},
                     {&GUID_ACDC_POWER_SOURCE, L"Register for notification of AC/DC changes failed!"}};
    for (int i = 0; i < 3; ++i) {
        powerNotify_[i] = RegisterPowerSettingNotification(reinterpret_cast<HANDLE>(hwnd), settings[i].setting,
                                                           DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!powerNotify_[i]) Logger::LogError(eventmanager_component, settings[i].failure);
    }
    return true;
}

void EventManager::Stop() {
    if (runtimeReady_) {
        ResetEvent(runtimeReady_);
        CloseHandle(runtimeReady_);
        runtimeReady_ = nullptr;
    }
    {
        ScopedLock guard(lock_.get());
        running_ = false;
        for (HANDLE h : controlEvents_)
            if (h) SetEvent(h);
    }
    for (std::thread& t : waitThreads_)
        if (t.joinable()) t.join();
    if (window_) WTSUnRegisterSessionNotification(window_);
    if (g_suspendResume) {
        HMODULE user32 = GetModuleHandleW(u"user32.dll");
        if (auto unreg = user32 ? reinterpret_cast<UnregisterSuspendResumeFn>(reinterpret_cast<void (*)()>(
                                      GetProcAddress(user32, "UnregisterSuspendResumeNotification")))
                                : nullptr)
            unreg(g_suspendResume);
        g_suspendResume = nullptr;
    }
    for (HDEVNOTIFY& h : deviceNotify_)
        if (h) {
            UnregisterDeviceNotification(h);
            h = nullptr;
        }
    for (HPOWERNOTIFY& h : powerNotify_)
        if (h) {
            UnregisterPowerSettingNotification(h);
            h = nullptr;
        }
}

int EventManager::Run(HINSTANCE instance) {
    running_ = true;
    for (int i = 0; i < 2; ++i) {
        if (!controlEvents_[i]) {
            controlEvents_[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            waitThreads_[i] = std::thread(&EventManager::WaitLoop, this, i);
        }
    }
    if (!CreateEventWindow(instance)) {
        Stop();
        return 0;
    }
    MSG msg;
    for (;;) {
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0 || r == -1) break;
        if (!AcceptPosted(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    window_ = nullptr;
    return 0;
}

EventManager::SubscriptionTable EventManager::RegistrationTable() {
    ScopedLock guard(lock_.get());
    return registrationTable_;
}

std::deque<int> EventManager::FreeTimerIds() {
    ScopedLock guard(lock_.get());
    return freeTimerIds_;
}

std::deque<int> EventManager::FreeRegistryIds() {
    ScopedLock guard(lock_.get());
    return freeRegistryIds_;
}

} // namespace Core
