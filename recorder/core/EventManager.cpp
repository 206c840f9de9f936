#include "core/EventManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/MousePosManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"

namespace Core {

namespace {

const char16_t* const kWindowClass = u"DVREventWindowClass";
const char16_t* const kWindowTitle = u"Qvx:DVR-CapturingWindow";
const char16_t* const kWindowProperty = u"{4E0714A7-D68E-48EF-B92B-D7B7E8DFCF7E}";

constexpr GUID kDisplayAdapterClass = {0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kPowerSchemePersonality = {0x245d8541, 0x3943, 0x4422, {0xb0, 0x25, 0x13, 0xa7, 0x84, 0xf6, 0x79, 0xb7}};
constexpr GUID kPowerSchemeMultimedia = {0x34c7b99f, 0x9a6d, 0x4b3c, {0x8d, 0xc7, 0xb6, 0x69, 0x3b, 0x78, 0xce, 0xf4}};
constexpr GUID kAcDcPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

// Commands and notices that other processes send to the event window.
void AllowForeignMessages(HWND hwnd) {
    std::vector<UINT> ids;
    for (UINT id = 0x80C8; id <= 0x80CC; ++id) ids.push_back(id);
    for (UINT id = 0x80CE; id <= 0x80D7; ++id) ids.push_back(id);
    ids.push_back(0x80D9);
    for (UINT id = 0x80EF; id <= 0x80F6; ++id) ids.push_back(id);
    for (UINT id : {0x80DAu, 0x80DBu, 0x800Fu, 0x800Eu, 0x8488u, 0x8490u, static_cast<UINT>(WM_COPYDATA)}) {
        ids.push_back(id);
    }
    for (UINT id : ids) ChangeWindowMessageFilterEx(hwnd, id, MSGFLT_ALLOW, nullptr);
}

} // namespace

EventManager::EventManager() {
    for (uint32_t i = 0; i < kEventIdPoolSize; ++i) {
        timerPool_.push_back(DVR_EVENT_TIMER_BASE + i);
        registryPool_.push_back(DVR_EVENT_REG_BASE + i);
    }
    DWORD value = 0;
    if (Utilities::ReadRegistryDwordFirstFound(Utilities::kRecorderKey, u"EventManagerLog", &value)) {
        logSwitch_ = value;
    }
    if (logSwitch_ != 0) {
        for (size_t i = 0; i < kEventNameCount; ++i) names_[kEventNames[i].id] = kEventNames[i].name;
    }
}

EventManager::~EventManager() {
    if (running_.load()) UnregisterNotifications();
    for (auto& list : waitLists_) {
        for (auto& [id, handle] : list) CloseHandle(handle);
        list.clear();
    }
    for (auto& [id, key] : registryKeys_) RegCloseKey(key);
    for (HANDLE& control : controlEvents_) {
        if (control) CloseHandle(control);
        control = nullptr;
    }
}

std::string EventManager::EventName(uint32_t id) {
    ScopedLock guard(&lock_);
    auto it = names_.find(id);
    if (it != names_.end()) return it->second;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%#x (%d)", id, static_cast<int>(id));
    return buffer;
}

int EventManager::Run(HINSTANCE instance) {
    running_ = true;
    if (!CreateEventWindow(instance)) {
        running_ = false;
        return 0;
    }
    StartWaitThreads();
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (!AcceptPosted(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The class belongs to this run; a later run in the same process registers
    // it again.
    UnregisterClassW(kWindowClass, instance);
    return 0;
}

bool EventManager::CreateEventWindow(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &EventManager::RawWindowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(6));
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc)) return false;
    HWND hwnd = CreateWindowExW(0, kWindowClass, kWindowTitle, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd) {
        UnregisterClassW(kWindowClass, instance);
        return false;
    }
    window_ = hwnd;
    SetPropW(hwnd, kWindowProperty, reinterpret_cast<HANDLE>(hwnd));
    RegisterNotifications(hwnd);
    AllowForeignMessages(hwnd);
    return true;
}

void EventManager::RegisterNotifications(HWND hwnd) {
    sessionRegistered_ = WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
    if (!sessionRegistered_) Logger::LogError(kEventManagerComponent, "WTSRegisterSessionNotification Failed!");

    // Older systems have no suspend/resume registration; its absence is not
    // an error.
    user32_ = GetModuleHandleW(u"user32.dll");
    if (!user32_) user32_ = LoadLibraryW(u"user32.dll");
    using RegisterSuspendResumeFn = HPOWERNOTIFY(WINAPI*)(HANDLE, DWORD);
    auto registerSuspendResume = user32_ ? reinterpret_cast<RegisterSuspendResumeFn>(reinterpret_cast<void (*)()>(
                                               GetProcAddress(user32_, "RegisterSuspendResumeNotification")))
                                         : nullptr;
    if (registerSuspendResume) {
        suspendResume_ = registerSuspendResume(hwnd, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!suspendResume_) Logger::LogError(kEventManagerComponent, "RegisterSuspendResumeNotification Failed!");
    }

    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kDisplayAdapterClass;
    deviceNotify_ =
        RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    if (!deviceNotify_) Logger::LogError(kEventManagerComponent, "Register RegisterDeviceNotification Failed!");

    const struct {
        const GUID* setting;
        const char* failure;
    } power[3] = {
        {&kPowerSchemePersonality, "Register for notification of power scheme changes failed!"},
        {&kPowerSchemeMultimedia, "Register for notification of power scheme multimedia changes failed!"},
        {&kAcDcPowerSource, "Register for notification of AC/DC changes failed!"},
    };
    for (int i = 0; i < 3; ++i) {
        powerNotify_[i] = RegisterPowerSettingNotification(hwnd, power[i].setting, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!powerNotify_[i]) Logger::LogError(kEventManagerComponent, "%s", power[i].failure);
    }
}

LRESULT CALLBACK EventManager::RawWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    EventManager* manager = ServiceLocator::GetEventManager();
    if (!manager) return DefWindowProcW(hwnd, message, wParam, lParam);
    HWND expected = nullptr;
    // The handle is published at the window's first message, so messages
    // sent while it is being made are routed; the property peers look for
    // goes on with it, so nobody sees the handle without it.
    if (manager->window_.load() == nullptr) SetPropW(hwnd, kWindowProperty, reinterpret_cast<HANDLE>(hwnd));
    manager->window_.compare_exchange_strong(expected, hwnd);
    return manager->WindowProc(hwnd, message, wParam, lParam);
}

bool EventManager::Admit(uint32_t id, uintptr_t wParam, intptr_t lParam, RecordPath arrival) {
    const RecordPath needed = RecordPathOf(id, wParam);
    if (needed == RecordPath::None || needed == arrival) return true;
    // Anything else holds a number of the sender's choosing where the
    // handler would read a record.
    const char* why = needed == RecordPath::CopyData ? "its record comes only inside WM_COPYDATA"
                      : needed == RecordPath::Sent   ? "its record comes only with a sent message"
                                                     : "its record is made only by the host itself";
    Logger::LogError(kEventManagerComponent, "Refused message %#x (wParam %#" PRIxPTR ", lParam %#" PRIxPTR "): %s", id,
                     wParam, static_cast<uintptr_t>(lParam), why);
    return false;
}

bool EventManager::AcceptPosted(const MSG& msg) {
    // Other windows of this thread keep their own message numbers.
    if (msg.hwnd != window_.load()) return true;
    return Admit(msg.message, msg.wParam, msg.lParam, RecordPath::None);
}

LRESULT EventManager::DispatchCopyData(HWND hwnd, WPARAM kind, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!sent || (sent->cbData && !sent->lpData)) {
        Logger::LogError(kEventManagerComponent, "Refused WM_COPYDATA %#" PRIxPTR ": no record", kind);
        return 0;
    }
    if (sent->cbData > kMaxCopyDataBytes) {
        Logger::LogError(kEventManagerComponent,
                         "Refused WM_COPYDATA %#" PRIxPTR ": a record of %lu bytes is too large", kind,
                         static_cast<unsigned long>(sent->cbData));
        return 0;
    }
    const uint32_t id = static_cast<uint32_t>(kind);
    const bool own = id == kind && dispatch_.count(id);
    if (own && !Admit(id, 0, lParam, RecordPath::CopyData)) return 0;
    if (!own && !dispatch_.count(WM_COPYDATA)) return DefWindowProcW(hwnd, WM_COPYDATA, kind, lParam);
    // The handlers read the dispatcher's own aligned copy, with at least eight
    // zero bytes after the data so that a text the sender left unterminated
    // still ends.
    std::vector<uint64_t> data(sent->cbData / sizeof(uint64_t) + 2, 0);
    if (sent->cbData) std::memcpy(data.data(), sent->lpData, sent->cbData);
    COPYDATASTRUCT record{sent->dwData, sent->cbData, sent->cbData ? data.data() : nullptr};
    int32_t result = 0;
    if (own)
        DispatchEvent(id, 0, reinterpret_cast<intptr_t>(&record), &result);
    else
        DispatchEvent(WM_COPYDATA, kind, reinterpret_cast<intptr_t>(&record), &result);
    return result;
}

LRESULT EventManager::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    int32_t result = 0;
    switch (message) {
    case WM_DESTROY:
        UnregisterNotifications();
        PostQuitMessage(0);
        return 0;
    case WM_ENDSESSION:
        if (wParam == 1) {
            PostMessageW(hwnd, DVR_CMD_EXIT, 0, 0);
            return 0;
        }
        break;
    case WM_COPYDATA: return DispatchCopyData(hwnd, wParam, lParam);
    case WM_INPUT: HandleRawInput(lParam); return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_TIMER:
    case WM_HOTKEY:
        if (!Admit(static_cast<uint32_t>(wParam), 0, 0, RecordPath::None)) return 0;
        if (DispatchEvent(static_cast<uint32_t>(wParam), 0, 0, &result)) return result;
        break;
    case QK_MSG_VY_UI_FRAME:
        if (DispatchEvent(DVR_EVENT_VY_UI_CHANGED, wParam, lParam, &result)) return result;
        break;
    case QK_MSG_VY_PERF_UI_FRAME:
        if (DispatchEvent(DVR_EVENT_VY_PERF_UI_CHANGED, wParam, lParam, &result)) return result;
        break;
    case DVR_EVENT_REGISTRATION_CHANGED: RefreshWaitLists(); return 0;
    case DVR_CMD_EXIT:
        DispatchEvent(message, wParam, lParam, &result);
        DestroyWindow(hwnd);
        return result;
    default: break;
    }
    // Posted messages were sifted by AcceptPosted: what comes here was sent,
    // and the system brought a sent record along.
    if (!Admit(message, wParam, lParam, RecordPath::Sent)) return 0;
    if (DispatchEvent(message, wParam, lParam, &result)) return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool EventManager::DispatchEvent(uint32_t id, uintptr_t wParam, intptr_t lParam, int32_t* result) {
    auto it = dispatch_.find(id);
    if (it == dispatch_.end()) return false;
    bool verbose = false;
    if (logSwitch_ != 0) {
        if (static_cast<int64_t>(id) != lastLoggedId_ || logSwitch_ == 2) {
            if (repeatCount_ > 1) Logger::LogDebug(kEventManagerComponent, "Event Repeated %d times.", repeatCount_);
            Logger::LogDebug(kEventManagerComponent,
                             "Event Dispatch: msg %s, wParam %#" PRIxPTR " (%lld), lParam %#" PRIxPTR " (%lld)",
                             EventName(id).c_str(), wParam, static_cast<long long>(wParam),
                             static_cast<uintptr_t>(lParam), static_cast<long long>(lParam));
            repeatCount_ = 1;
            lastLoggedId_ = id;
            verbose = true;
        } else {
            ++repeatCount_;
            if (repeatCount_ % 10 == 0)
                Logger::LogDebug(kEventManagerComponent, "Event Repeated %d times.", repeatCount_);
        }
    }
    EventArgs args{id, wParam, lParam};
    // A copy: a handler may subscribe or unsubscribe, which only changes the
    // pending table, but the refresh may run from a nested message loop.
    std::vector<EventSubscription> list = it->second;
    for (const EventSubscription& record : list) {
        std::shared_ptr<int> alive = record.token.lock();
        if (!alive) {
            Logger::LogError(kEventManagerComponent, "Event client is deleted before unregistering event %s",
                             RecorderComponentName(record.componentId));
            continue;
        }
        if (verbose)
            Logger::LogDebug(kEventManagerComponent, "Event Handler %s", RecorderComponentName(record.componentId));
        int32_t r = record.client->OnEvent(&args);
        if (verbose) Logger::LogDebug(kEventManagerComponent, "Event Handler Ret %d", r);
        *result |= r;
    }
    return true;
}

int EventManager::RegisterForEvent(int32_t componentId, uint32_t eventId, EventManagerClient* client) {
    if (!client) return 0;
    ScopedLock guard(&lock_);
    RegisterDisplayLibraryEvent(eventId);
    EventSubscription record{componentId, componentId == kSystemServicesComponent ? 5 : 3, client,
                             client->LivenessToken()};
    auto it = pending_.find(eventId);
    bool first = it == pending_.end() || it->second.empty();
    if (it == pending_.end()) {
        pending_[eventId].push_back(record);
    } else {
        auto& list = it->second;
        bool present = std::any_of(list.begin(), list.end(), [&](const EventSubscription& s) {
            return s.componentId == componentId && s.client == client;
        });
        if (!present) {
            list.push_back(record);
            std::stable_sort(list.begin(), list.end(), [](const EventSubscription& a, const EventSubscription& b) {
                return a.priority > b.priority;
            });
        }
    }
    if (first && eventId == DVR_EVENT_RAW_KEYBOARD) SetRawInput(6, true);
    if (first && eventId == DVR_EVENT_RAW_MOUSE) SetRawInput(2, true);
    if (eventId == WM_DISPLAYCHANGE_GROUPED) {
        if (!displayGrouper_) {
            DWORD delay = 200;
            if (!Utilities::ReadRegistryDwordFirstFound(u"SOFTWARE\\Qvx\\Qk", u"WM_DISPLAYCHANGE_DELAY", &delay)) {
                delay = 200;
            }
            displayGrouper_ = std::make_unique<GroupedEvent>(WM_DISPLAYCHANGE, WM_DISPLAYCHANGE_GROUPED, delay);
        }
        RegisterForEvent(kEventManagerComponent, WM_DISPLAYCHANGE, displayGrouper_.get());
    }
    dirty_ = true;
    PostRegistrationChanged();
    return 0;
}

int EventManager::UnregisterForEvent(int32_t componentId, uint32_t eventId, EventManagerClient* client) {
    ScopedLock guard(&lock_);
    auto it = pending_.find(eventId);
    if (it == pending_.end()) return 0;
    auto& list = it->second;
    auto found = std::find_if(list.begin(), list.end(), [&](const EventSubscription& s) {
        return s.componentId == componentId && s.client == client;
    });
    if (found != list.end()) {
        list.erase(found);
        dirty_ = true;
    }
    if (list.empty() && eventId == WM_DISPLAYCHANGE_GROUPED && displayGrouper_) displayGrouper_->Stop();
    if (list.empty() && eventId == DVR_EVENT_RAW_KEYBOARD) SetRawInput(6, false);
    if (list.empty() && eventId == DVR_EVENT_RAW_MOUSE) SetRawInput(2, false);
    UnregisterDisplayLibraryEvent(eventId);
    PostRegistrationChanged();
    return 0;
}

bool EventManager::HasSubscribers(uint32_t eventId) {
    ScopedLock guard(&lock_);
    auto it = pending_.find(eventId);
    return it != pending_.end() && !it->second.empty();
}

void EventManager::PostRegistrationChanged() {
    HWND hwnd = window_.load();
    if (hwnd) {
        PostMessageW(hwnd, DVR_EVENT_REGISTRATION_CHANGED, 0, 0);
    } else {
        RefreshWaitLists();
    }
}

void EventManager::RefreshWaitLists() {
    ScopedLock guard(&lock_);
    if (!dirty_) return;
    dispatch_ = pending_;
    dirty_ = false;
}

void EventManager::UnregisterNotifications() {
    running_ = false;
    for (HANDLE control : controlEvents_) {
        if (control) SetEvent(control);
    }
    for (auto& thread : waitThreads_) {
        if (thread.joinable()) thread.join();
    }
    HWND hwnd = window_.load();
    if (sessionRegistered_ && hwnd) WTSUnRegisterSessionNotification(hwnd);
    sessionRegistered_ = false;
    if (suspendResume_) {
        using UnregisterSuspendResumeFn = BOOL(WINAPI*)(HPOWERNOTIFY);
        auto unregister = user32_ ? reinterpret_cast<UnregisterSuspendResumeFn>(reinterpret_cast<void (*)()>(
                                        GetProcAddress(user32_, "UnregisterSuspendResumeNotification")))
                                  : nullptr;
        if (unregister) unregister(suspendResume_);
        suspendResume_ = nullptr;
    }
    if (deviceNotify_) UnregisterDeviceNotification(deviceNotify_);
    deviceNotify_ = nullptr;
    for (HPOWERNOTIFY& power : powerNotify_) {
        if (power) UnregisterPowerSettingNotification(power);
        power = nullptr;
    }
}

void EventManager::SetRawInput(USHORT usage, bool on) {
    const char* device = usage == 6 ? "keyboard" : "mouse";
    RAWINPUTDEVICE rid = {1, usage, on ? static_cast<DWORD>(RIDEV_INPUTSINK) : static_cast<DWORD>(RIDEV_REMOVE),
                          on ? window_.load() : nullptr};
    if (!RegisterRawInputDevices(&rid, 1, sizeof(rid))) {
        Logger::LogError(kEventManagerComponent,
                         on ? "Failed to register for raw input (%s) 0x%08x"
                            : "Failed to unregister for raw input (%s) 0x%08x",
                         device, static_cast<unsigned>(GetLastError()));
    }
}

void EventManager::HandleRawInput(LPARAM lParam) {
    if (lParam == 0) {
        Logger::LogError(kEventManagerComponent, "WM_INPUT lParam is NULL");
        return;
    }
    auto handle = reinterpret_cast<HRAWINPUT>(lParam);
    UINT size = 0;
    UINT status = GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER));
    if (status != 0 || size == 0) {
        Logger::LogError(kEventManagerComponent, "GetRawInputData failed %d (dwSize %d)", static_cast<int>(status),
                         static_cast<int>(size));
        return;
    }
    std::vector<uint8_t> buffer(std::max<size_t>(size, sizeof(RAWINPUT)));
    if (GetRawInputData(handle, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)) != size) {
        Logger::LogError(kEventManagerComponent, "GetRawInputData bad size (dwSize %d)", static_cast<int>(size));
        return;
    }
    auto* record = reinterpret_cast<RAWINPUT*>(buffer.data());
    int32_t result = 0;
    if (record->header.dwType == RIM_TYPEKEYBOARD) {
        DispatchEvent(DVR_EVENT_RAW_KEYBOARD, 0, reinterpret_cast<intptr_t>(record), &result);
    } else if (record->header.dwType == RIM_TYPEMOUSE) {
        // Subscribers see the game cursor, not the device's movement.
        MousePosManager* cursor = ServiceLocator::GetMousePosManager();
        RAWMOUSE& mouse = record->data.mouse;
        if (mouse.usFlags == MOUSE_MOVE_RELATIVE) {
            cursor->MoveBy(mouse.lLastX, mouse.lLastY);
        } else if (mouse.usFlags & MOUSE_MOVE_ABSOLUTE) {
            cursor->SetPosition(mouse.lLastX, mouse.lLastY);
        }
        CursorPosition position = cursor->GetPosition();
        mouse.lLastX = position.x;
        mouse.lLastY = position.y;
        DispatchEvent(DVR_EVENT_RAW_MOUSE, 0, reinterpret_cast<intptr_t>(record), &result);
    }
}

int EventManager::CreateHotkey(uint32_t id, UINT modifiers, UINT virtualKey) {
    ScopedLock guard(&lock_);
    HWND hwnd = window_.load();
    if (!hwnd) {
        Logger::LogError(kEventManagerComponent, "Attempting to create hotkey before event window is created");
        return -1;
    }
    if (!RegisterHotKey(hwnd, static_cast<int>(id), modifiers, virtualKey)) return static_cast<int>(GetLastError());
    return 0;
}

int EventManager::DeleteHotkey(uint32_t id) {
    ScopedLock guard(&lock_);
    HWND hwnd = window_.load();
    if (!hwnd) {
        Logger::LogError(kEventManagerComponent, "Attempting to delete hotkey before event window is created");
        return -1;
    }
    if (!UnregisterHotKey(hwnd, static_cast<int>(id))) return static_cast<int>(GetLastError());
    return 0;
}

} // namespace Core
