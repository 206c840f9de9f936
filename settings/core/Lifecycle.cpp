/*
 * Drives the settings process from start to exit: it initializes, preloads, pauses, unloads and
 * destroys the registered runtimes and shows or hides the shells and their application pages.
 * Participants are added first, then BeginLifecycle wires them up and registers for events; from
 * there OnEvent dispatches window messages, requests from other processes and timers. The two
 * configured delays select a preload mode, and that mode decides which timer is armed once the
 * shells are hidden. Per-participant state records gate each step, so most steps can be asked for
 * again without being repeated.
 */
#include "Lifecycle.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ComponentId.h"
#include "DvrCommand.h"
#include "EventIds.h"
#include "ErrorFlags.h"
#include "EventManager.h"
#include "HeapTrim.h"
#include "IApplication.h"
#include "Localization.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "StartupLatch.h"
#include "SystemUtils.h"
#include "UIThreadEnvironment.h"

namespace Core {

namespace {

// Used after an unload in PreloadAndRefresh mode: the shells are preloaded again 5 seconds later
// instead of after the whole preload delay.
constexpr int kRefreshPreloadMs = 5000;
// The command tool's own bound for the old host to end and the new one to start.
constexpr DWORD kHostRestartWaitMs = 45000;
// With the level and the destination in front, OnLogEnable therefore looks at no more than 81
// integers of a record.
constexpr int kMaxLogComponentIds = 79;
// Opened under HKEY_CURRENT_USER in WriteLogonStartEntry, so the entry applies to the current user
// only.
const WCHAR kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace

// The participant is asked once for its shells, and those ids become the fixed keys of both maps.
// SetState and SetResult never add a key, so a shell missing here stays unsupported for the life
// of the record. A result of -1 stands until SetResult replaces it.
UIApplicationParticipantRecord::UIApplicationParticipantRecord(Foundations::IUIApplicationLifecycleParticipant* p)
    : participant(p) {
    std::vector<int> shells;
    p->GetShellIds(&shells);
    for (int s : shells) {
        statePerShell.emplace(s, UI_NotLoaded);
        resultPerShell.emplace(s, -1);
    }
}

// An unknown shell yields UI_NotSupported instead of a failure, so callers can compare the result
// directly with other states.
int UIApplicationParticipantRecord::GetState(int shellId) const {
    auto it = statePerShell.find(shellId);
    return it == statePerShell.end() ? UI_NotSupported : it->second;
}

// Both outputs are written only when the shell is known to both maps; on false they keep what the
// caller put in them.
bool UIApplicationParticipantRecord::GetStateAndResult(int shellId, int* state, int* result) const {
    auto s = statePerShell.find(shellId);
    auto r = resultPerShell.find(shellId);
    if (s == statePerShell.end() || r == resultPerShell.end()) return false;
    *state = s->second;
    *result = r->second;
    return true;
}

// Looks the shell up with find, not operator[], because an inserted key would make an unsupported
// shell look supported to GetState and to the loops over statePerShell.
void UIApplicationParticipantRecord::SetState(int shellId, int state) {
    auto it = statePerShell.find(shellId);
    if (it == statePerShell.end()) {
        Logger::LogError(lifecycle_component, L"Setting application state for not supported shell");
        return;
    }
    it->second = state;
}

void UIApplicationParticipantRecord::SetResult(int shellId, int result) {
    auto it = resultPerShell.find(shellId);
    if (it == resultPerShell.end()) {
        Logger::LogError(lifecycle_component, L"Setting application creation result for not supported shell");
        return;
    }
    it->second = result;
}

// The result is a copy, so a caller may change states through SetState while walking it. The ids
// come in the order of the map, not in the order of registration.
std::vector<int> UIApplicationParticipantRecord::ShellsLoadedOrShown() const {
    std::vector<int> out;
    for (auto& [shell, state] : statePerShell)
        if (state == UI_Loaded || state == UI_Shown) out.push_back(shell);
    return out;
}

// The delays in the initializer list are only starting values: ReadDelays replaces them, and the
// mode with them, before the constructor ends. A timer id of -1 means that no timer is running,
// which the kill and arm code relies on. mainThreadId_ stays 0 until WM_CREATE arrives. The system
// services runtime leads both the initialize and the preload order, and is therefore the last to
// be stepped down.
Lifecycle::Lifecycle()
    : eventManager_(ServiceLocator::GetEventManager()), initializeFirst_{system_services_component},
      preloadFirst_{system_services_component}, preloadDelay_(300), unloadDelay_(1800), preloadMode_(PreloadDelayed),
      preloadTimerId_(-1), unloadTimerId_(-1), hiddenPreloadWindowLoaded_(false), paused_(false),
      sessionInactive_(false), rearmPreloadTimer_(false), rearmUnloadTimer_(false), mainThreadId_(0) {
    ReadDelays();
}

Lifecycle::~Lifecycle() {
    if (hostRestart_) CloseHandle(hostRestart_);
    // Destroying a std::thread that is still joinable ends the process through std::terminate, so
    // a UI thread that was never joined is detached first.
    if (uiThread_ && uiThread_->joinable()) uiThread_->detach();
}

bool Lifecycle::LoggingEnabled() const { return Logger::IsEnabled(); }

// Turns the two delays, in seconds, into a preload mode. For example, 300 and 1800 give
// PreloadAndRefresh, 300 and -1 give PreloadDelayed, 0 with any unload delay gives PreloadAtStart,
// and -1 with 600 gives LoadOnDemand.
void Lifecycle::ReadDelays() {
    RegistryConfig* config = ServiceLocator::GetRegistryConfig();
    if (!config->GetPreloadDelay(&preloadDelay_)) {
        if (LoggingEnabled())
            Logger::LogWarning(lifecycle_component, L"Failed to get value for Preload Delay. Setting it to 300");
        preloadDelay_ = 300;
    }
    if (!config->GetUnloadDelay(&unloadDelay_)) {
        if (LoggingEnabled())
            Logger::LogWarning(lifecycle_component, L"Failed to get value for Unload Delay. Setting it to -1");
        // With a positive preload delay, -1 selects PreloadDelayed, a mode in which no unload
        // timer is armed after a hide. With a negative one it is replaced by 1800 further down.
        unloadDelay_ = -1;
    }
    if (preloadDelay_ > 0)
        preloadMode_ = unloadDelay_ > 0 ? PreloadAndRefresh : PreloadDelayed;
    else if (preloadDelay_ == 0)
        preloadMode_ = PreloadAtStart;
    else
        preloadMode_ = LoadOnDemand;
    // On-demand loading depends on the unload timer to give memory back, and a negative delay
    // can't be turned into a timer period. The other modes may keep the negative value, since they
    // don't arm that timer after a hide.
    if (preloadMode_ == LoadOnDemand && unloadDelay_ < 0) {
        if (LoggingEnabled())
            Logger::LogErrorString(
                lifecycle_component,
                QStringLiteral("Unload Delay value of %1 is invalid. Setting it to 1800").arg(unloadDelay_));
        unloadDelay_ = 1800;
    }
}

namespace {

// Registers one participant under its id, keeping registration order; a
// second participant with the same id is refused with a log line.
template <class Record>
void Register(std::map<int, std::unique_ptr<Record>>& table, std::vector<int>& order, int id, const char* kind,
              std::unique_ptr<Record> record) {
    // The first registration wins. A refused record is destroyed on return, but its participant is
    // not, as the record holds only a plain pointer to it.
    if (table.count(id)) {
        Logger::LogErrorString(lifecycle_component,
                               QStringLiteral("Can't add %1 %2. Already exists").arg(QLatin1String(kind)).arg(id));
        return;
    }
    // The map finds a participant by id while the order vector remembers when it was added. Both
    // are changed together, which lets the loops over the order vector index the map without a
    // check.
    table[id] = std::move(record);
    order.push_back(id);
}

} // namespace

// The pointer is stored but not owned, so the runtime has to outlive this object. A null is
// ignored, which lets a caller pass on the result of a failed creation.
void Lifecycle::AddRuntime(Foundations::IRuntimeLifecycleParticipant* runtime) {
    if (!runtime) return;
    auto record = std::make_unique<RuntimeParticipantRecord>();
    record->participant = runtime;
    Register(runtimes_, runtimeOrder_, runtime->GetId(), "runtime", std::move(record));
}

// Shells have to be added before BeginLifecycle, because InitShellApps attaches applications only
// to the shells it finds at that moment.
void Lifecycle::AddShellUI(Foundations::IUIShellLifecycleParticipant* shell) {
    if (!shell) return;
    auto record = std::make_unique<UIShellParticipantRecord>();
    record->participant = shell;
    Register(shells_, shellOrder_, shell->GetShellId(), "shell UI", std::move(record));
}

// The record's constructor calls GetShellIds at once, even for an id that is then refused as a
// duplicate, so the application must already know its shells when it is added.
void Lifecycle::AddApplicationUI(Foundations::IUIApplicationLifecycleParticipant* application) {
    if (!application) return;
    Register(applications_, applicationOrder_, application->GetApplicationId(), "application UI",
             std::make_unique<UIApplicationParticipantRecord>(application));
}

// Call once, after the participants were added. Nothing is preloaded here: that waits for
// WM_CREATE, which OnEvent receives because RegisterEvents has run by then.
void Lifecycle::BeginLifecycle() {
    // Before the runtimes start threads of their own, and long before the UI
    // thread needs it.
    PrepareUIThreadEnvironment();
    InitShellApps();
    RegisterEvents();
    InitializeRuntimes();
    StartWorkstationTools();
}

namespace {

// The workstation command-line tool, detached, with one word; its result is
// not waited for.
void RunWorkstationTool(const char* word) {
    const QString path = ServiceLocator::GetRegistryConfig()->GetCliToolPath();
    if (path.isEmpty()) return;
    // The path is put in quotes because it may contain spaces, and the string is a local,
    // non-const one because CreateProcessW may write into its command line.
    std::u16string line = (QStringLiteral("\"") + path + QStringLiteral("\" ") + QLatin1String(word)).toStdU16String();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return;
    // Closing the two handles doesn't end the tool; it only gives up this process's references,
    // which would otherwise leak with each call.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

} // namespace

// The language is saved before the tool is started, and it is saved for each product type, while
// the tool is started for one type only.
void Lifecycle::StartWorkstationTools() {
    RegistryConfig* config = ServiceLocator::GetRegistryConfig();
    config->SaveRuntimeLanguage();
    if (config->GetProductType() == 2) RunWorkstationTool("start");
}

// Gives each shell the list of its applications, in the order the applications were registered.
// The ids are appended without a search for duplicates, so a second call would list each
// application twice. An unknown shell is logged and skipped, and the application's other shells
// are still linked.
void Lifecycle::InitShellApps() {
    for (int appId : applicationOrder_) {
        std::vector<int> shellIds;
        applications_[appId]->participant->GetShellIds(&shellIds);
        for (int s : shellIds) {
            auto shell = shells_.find(s);
            if (shell == shells_.end()) {
                Logger::LogError(lifecycle_component, L"Failed to init shell apps. Unknown shell %d", s);
                continue;
            }
            shell->second->applicationIds.push_back(appId);
        }
    }
}

// This list and the one in UnregisterEvents have to match: an event added only here would still be
// delivered after OnExit. Timer ids, the end of an asynchronous restore and the external GPU
// events are registered separately, when they are needed.
void Lifecycle::RegisterEvents() {
    for (uint32_t id : {WMQK_SHOW, WMQK_HIDE, WMQK_HIDEALL, WMQK_PAUSE, WMQK_RESUME, WMQK_EXIT, uint32_t(WM_CREATE),
                        uint32_t(WM_WTSSESSION_CHANGE), uint32_t(WM_POWERBROADCAST)})
        eventManager_->RegisterForEvent(lifecycle_component, id, this);
    eventManager_->RegisterForEvent(log_component, WMQK_LOG_ENABLE, this);
    eventManager_->RegisterForEvent(log_component, WMQK_LOG_DISABLE, this);
    for (uint32_t id : {QK_EVENT_RESTORE_TO_FACTORY, uint32_t(WM_QUERYENDSESSION), QK_EVENT_MOBILE_CONNECTION})
        eventManager_->RegisterForEvent(lifecycle_component, id, this);
}

// The same ids under the same component as in RegisterEvents. WM_CREATE and the mobile connection
// event may already have been unregistered by their own handlers by the time this runs.
void Lifecycle::UnregisterEvents() {
    for (uint32_t id : {WMQK_SHOW, WMQK_HIDE, WMQK_HIDEALL, WMQK_PAUSE, WMQK_RESUME, WMQK_EXIT, uint32_t(WM_CREATE),
                        uint32_t(WM_WTSSESSION_CHANGE), uint32_t(WM_POWERBROADCAST)})
        eventManager_->UnregisterForEvent(lifecycle_component, id, this);
    eventManager_->UnregisterForEvent(log_component, WMQK_LOG_ENABLE, this);
    eventManager_->UnregisterForEvent(log_component, WMQK_LOG_DISABLE, this);
    for (uint32_t id : {QK_EVENT_RESTORE_TO_FACTORY, uint32_t(WM_QUERYENDSESSION), QK_EVENT_MOBILE_CONNECTION})
        eventManager_->UnregisterForEvent(lifecycle_component, id, this);
}

bool Lifecycle::IsPreloadFirst(int id) const {
    return std::find(preloadFirst_.begin(), preloadFirst_.end(), id) != preloadFirst_.end();
}

bool Lifecycle::IsInitializeFirst(int id) const {
    return std::find(initializeFirst_.begin(), initializeFirst_.end(), id) != initializeFirst_.end();
}

// Takes the initializeFirst_ runtimes first and then the whole registration order. The second pass
// meets the first ones again, but they have left Runtime_Registered and are skipped. With order A,
// S and S in initializeFirst_, the calls are S, A. A failed runtime is marked Runtime_InitFailed
// and logged, and the others still get their turn; later preloads pass over it because they want
// Runtime_Initialized.
void Lifecycle::InitializeRuntimes() {
    auto init = [&](int id) {
        RuntimeParticipantRecord& r = *runtimes_[id];
        if (r.state != Runtime_Registered) return;
        r.initializeResult = r.participant->Initialize();
        if (r.initializeResult == 0) {
            r.state = Runtime_Initialized;
        } else {
            r.state = Runtime_InitFailed;
            Logger::LogErrorString(lifecycle_component, QStringLiteral("Failed to initialize runtime %1").arg(id));
        }
    };
    for (int id : initializeFirst_)
        if (runtimes_.count(id)) init(id);
    for (int id : runtimeOrder_) init(id);
}

// The single entry for events. The return value goes back to the sender: OnShow's result for a
// show request, 1 for the end-of-session query and 0 otherwise. Show, hide and hide-all requests
// are dropped while paused, whereas exit, pause, resume and power events still get through.
int Lifecycle::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    // Writes one line before and one after the body, so a body that never returns shows in the log
    // as a request without its completion.
    auto logged = [&](const wchar_t* before, const wchar_t* after, auto&& body) {
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"%ls", before);
        body();
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"%ls", after);
    };
    switch (args->eventId) {
    case WM_CREATE:
        logged(L"OnEventManagerStarted request recieved", L"OnEventManagerStarted request completed",
               [&] { OnEventManagerStarted(); });
        {
            // The event is opened only to learn whether it exists, and its handle is closed at
            // once. If some process holds it, the recording host is left alone; otherwise the host
            // is restarted.
            HANDLE dvr = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
            if (dvr)
                CloseHandle(dvr);
            else
                RestartRecordingHost();
        }
        return 0;
    case WM_QUERYENDSESSION:
        // The session may end: shown windows are hidden and the scene is
        // unloaded, while the UI thread stays for a session that goes on.
        if (runner_) {
            HideShownShellsForUnload();
            UnloadAllUIs(false);
        }
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"WM_QUERYENDSESSION request completed");
        // A nonzero answer to WM_QUERYENDSESSION tells Windows that this process doesn't object to
        // the end of the session.
        return 1;
    case WM_POWERBROADCAST:
        logged(L"OnPowerBroadCast request recieved", L"OnPowerBroadCast request completed", [&] {
            // Suspend and resume share paused_ with the session events. If the session is locked
            // and the machine then sleeps, the wake-up finds sessionInactive_ set and stays
            // paused; the unlock resumes later. Without that test a wake-up would resume behind
            // the lock screen.
            if (args->wParam == PBT_APMSUSPEND) {
                if (!paused_) OnPause();
            } else if (args->wParam == PBT_APMRESUMEAUTOMATIC) {
                if (paused_ && !sessionInactive_) OnResume();
            }
        });
        return 0;
    case WM_WTSSESSION_CHANGE:
        logged(L"OnSessionChange request recieved", L"OnSessionChange request completed",
               [&] { OnSessionChange(args->wParam); });
        return 0;
    case WMQK_SHOW: {
        if (paused_) return 0;
        // The narrowed id serves the log lines and the call below. The range test reads the full
        // wParam, since a value such as 0x100000001 would narrow to 1 and pass for a valid shell.
        const int shell = static_cast<int>(args->wParam);
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"OnShow request recieved: Shell %d", shell);
        int result = 0;
        // The ids come from other processes: anything outside the id range is
        // no shell or application of ours, refused like any unknown one.
        if (args->wParam > 0xFFFF)
            Logger::LogError(lifecycle_component, L"Request recieved to show unknown shell UI");
        else if (args->lParam < 0 || args->lParam > 0xFFFF)
            Logger::LogError(lifecycle_component, L"Request recieved to show unknown application UI");
        else
            result = OnShow(shell, static_cast<int>(args->lParam));
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"OnShow request completed: Shell %d", shell);
        return result;
    }
    case WMQK_HIDE: {
        if (paused_) return 0;
        const int shell = static_cast<int>(args->wParam);
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"OnHide request recieved: Shell %d", shell);
        if (args->wParam > 0xFFFF || args->lParam < 0 || args->lParam > 0xFFFF)
            Logger::LogError(lifecycle_component, L"Request recieved to hide unknown shell UI");
        else
            OnHide(shell, static_cast<int>(args->lParam));
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"OnHide request completed: Shell %d", shell);
        return 0;
    }
    case WMQK_HIDEALL:
        if (paused_) return 0;
        logged(L"OnHideAll request recieved", L"OnHideAll request completed", [&] { OnHideAll(); });
        return 0;
    case WMQK_EXIT:
        // The recording host is stopped while the runtimes and the event registrations still
        // exist; OnExit then takes them down.
        logged(L"OnExit request recieved", L"OnExit request completed", [&] {
            StopRecordingHost();
            OnExit();
        });
        return 0;
    case WMQK_PAUSE: logged(L"OnPause request recieved", L"OnPause request completed", [&] { OnPause(); }); return 0;
    case WMQK_RESUME:
        logged(L"OnResume request recieved", L"OnResume request completed", [&] { OnResume(); });
        return 0;
    case WMQK_LOG_ENABLE: OnLogEnable(args); return 0;
    case WMQK_LOG_DISABLE: Logger::Close(); return 0;
    // Bit 0 of wParam lets a runtime's wish for a reboot count, and bit 1 stops the UI thread even
    // if no runtime asks for it. A wParam of 3 sets both, 2 only the forced stop.
    case QK_EVENT_RESTORE_TO_FACTORY: RestoreToFactory(args->wParam & 1, (args->wParam & 2) != 0); return 0;
    case QK_EVENT_ASYNC_RESTORE_DONE: OnAsyncRestoreDone(static_cast<int>(args->lParam)); return 0;
    case QK_EVENT_GD_EXTERNALGPU_UNPLUG_START:
        logged(L"QK_EVENT_GD_EXTERNALGPU_UNPLUG_START received", L"QK_EVENT_GD_EXTERNALGPU_UNPLUG_START completed",
               [&] { OnExternalGpuUnplugStart(); });
        return 0;
    case QK_EVENT_GD_EXTERNALGPU_UNPLUG_DONE:
        logged(L"QK_EVENT_GD_EXTERNALGPU_UNPLUG_DONE received", L"QK_EVENT_GD_EXTERNALGPU_UNPLUG_DONE completed",
               [&] { OnExternalGpuUnplugDone(); });
        return 0;
    case QK_EVENT_MOBILE_CONNECTION:
        Logger::LogDebug(lifecycle_component, L"Preload all UI/Runtime Component when Mobile Client Connected");
        // Only a zero wParam triggers the preload, and only once: the handler unregisters itself
        // afterwards. With any other value the registration stays for a later event. The runtimes
        // are preloaded here, the UIs are not.
        if (args->wParam != 0) return 0;
        PreloadRuntimes();
        eventManager_->UnregisterForEvent(lifecycle_component, QK_EVENT_MOBILE_CONNECTION, this);
        Logger::LogDebug(lifecycle_component, L"Unregister to moblie connection event afte preload.");
        return 0;
    default:
        // Timers arrive with their timer id as the event id, so they can't have case labels of
        // their own. The comparison with -1 keeps an event from matching a timer that isn't
        // running. An id that fits neither timer is logged and has no other effect.
        logged(L"OnTimer request recieved", L"OnTimer request completed", [&] {
            int id = static_cast<int>(args->eventId);
            if (preloadTimerId_ != -1 && id == preloadTimerId_)
                OnPreloadTimer();
            else if (unloadTimerId_ != -1 && id == unloadTimerId_)
                OnUnloadTimer();
        });
        return 0;
    }
}

// The record is a row of 32-bit integers: minimum level, destination, then component ids up to a
// component_id_count entry or the end of the data. With cbData of 20 there are 5 integers, of
// which the last 3 are read as ids.
void Lifecycle::OnLogEnable(const EventArgs* args) {
    // The record comes from another process: its size is checked before any
    // integer of it is read.
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(args->lParam);
    if (!cds || !cds->lpData || cds->cbData < 2 * sizeof(int32_t)) {
        Logger::LogError(log_component, L"WMQK_LOG_ENABLE record is too short");
        return;
    }
    const auto* data = static_cast<const int32_t*>(cds->lpData);
    // Integer division drops an incomplete trailing integer: 11 bytes give a count of 2, so the
    // level and the destination are read and no ids.
    size_t count = cds->cbData / sizeof(int32_t);
    int minimumLevel = data[0];
    int destination = data[1];
    Logger::ComponentFilter filter;
    for (size_t i = 2; i < count && i - 2 < static_cast<size_t>(kMaxLogComponentIds); ++i) {
        if (data[i] == component_id_count) break;
        // Ids outside the known range are skipped one by one, so a sender that knows other
        // components can still have the valid ones applied.
        if (data[i] >= 0 && data[i] < component_id_count) filter.insert(data[i]);
    }
    Logger::Open(minimumLevel, destination, filter);
}

// Handles WM_CREATE once and then unregisters it. The thread it runs on is remembered as the main
// thread, which StopUiThread later insists on. In PreloadAtStart mode the preloading calls are
// made here, before the ready event is signalled; the two delayed modes only arm the timer, and
// LoadOnDemand does neither.
void Lifecycle::OnEventManagerStarted() {
    mainThreadId_ = GetCurrentThreadId();
    eventManager_->UnregisterForEvent(lifecycle_component, WM_CREATE, this);
    if (preloadMode_ == PreloadAtStart) {
        PreloadRuntimes();
        PreloadUIs();
    } else if (preloadMode_ == PreloadDelayed || preloadMode_ == PreloadAndRefresh) {
        CreatePreloadTimer(preloadDelay_ * 1000);
    }
    // The event is opened, not created: if no process made it, nobody is waiting and the step is
    // skipped. It is set last, after the preload calls or the arming of the timer.
    if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"qkorbready")) {
        SetEvent(ready);
        CloseHandle(ready);
    }
}

// The delay is in milliseconds, while preloadDelay_ is in seconds, so callers multiply by 1000:
// 300 becomes 300000. The timer id doubles as the event id to register for. On failure
// preloadTimerId_ is left as it was. The id of a running timer would be overwritten here, so kill
// that timer first or check for -1.
void Lifecycle::CreatePreloadTimer(int delayMs) {
    int id = -1;
    if (eventManager_->CreateTimerEvent(static_cast<UINT>(delayMs), &id) != 0) {
        Logger::LogError(lifecycle_component, L"Failed to create preload timer");
        return;
    }
    preloadTimerId_ = id;
    eventManager_->RegisterForEvent(lifecycle_component, static_cast<uint32_t>(id), this);
}

// Takes its delay from unloadDelay_, in seconds. As with the preload timer, an id already stored
// would be overwritten, which is why OnHideAll tests for -1 and ArmTimersAfterHide kills the old
// timer first.
void Lifecycle::CreateUnloadTimer() {
    int id = -1;
    if (eventManager_->CreateTimerEvent(static_cast<UINT>(unloadDelay_) * 1000u, &id) != 0) {
        Logger::LogError(lifecycle_component, L"Failed to create unload timer");
        return;
    }
    unloadTimerId_ = id;
    eventManager_->RegisterForEvent(lifecycle_component, static_cast<uint32_t>(id), this);
}

// Does nothing when no timer runs, so it can be called at any time. The id is needed for both the
// unregistration and the kill, hence it is reset to -1 last.
void Lifecycle::KillPreloadTimer() {
    if (preloadTimerId_ == -1) return;
    eventManager_->UnregisterForEvent(lifecycle_component, static_cast<uint32_t>(preloadTimerId_), this);
    eventManager_->KillTimerEvent(preloadTimerId_);
    preloadTimerId_ = -1;
}

void Lifecycle::KillUnloadTimer() {
    if (unloadTimerId_ == -1) return;
    eventManager_->UnregisterForEvent(lifecycle_component, static_cast<uint32_t>(unloadTimerId_), this);
    eventManager_->KillTimerEvent(unloadTimerId_);
    unloadTimerId_ = -1;
}

// The timer is killed first, so the handler runs once per arming and a later hide can arm it
// again. Runtimes are preloaded before the UIs because pages may name them as prerequisites. The
// application list is built only if no one has asked for it yet.
void Lifecycle::OnPreloadTimer() {
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Preload timer event is recieved");
    KillPreloadTimer();
    PreloadRuntimes();
    if (HasUIsToPreload()) PreloadUIs();
    BuildApplicationList(false);
    if (ServiceLocator::GetRegistryConfig()->IsTrimMemory()) TrimWorkingSet();
}

void Lifecycle::OnUnloadTimer() {
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Unload timer event is recieved");
    KillUnloadTimer();
    // A long-running process that grew past its bound starts afresh through
    // the settings command tool instead of unloading.
    const int threshold = ServiceLocator::GetRegistryConfig()->GetMemorySizeThreshold();
    bool restarted = false;
    if (threshold != 0) {
        const uint64_t workingSet = Utilities::GetPrivateWorkingSet();
        if (workingSet == 0)
            Logger::LogDebug(lifecycle_component, L"Failed to get private working set size");
        else if (ExceedsMemoryThreshold(threshold, workingSet)) {
            RestartUI(false);
            restarted = true;
        }
    }
    if (!restarted) {
        // The scene goes; the UI thread stays for the next show.
        if (HasLoadedUIs()) UnloadAllUIs(false);
        // What follows the unload depends on the mode. LoadOnDemand also unloads the runtimes,
        // since nothing is wanted until the next show. PreloadAndRefresh keeps them and schedules
        // a fresh preload of the UIs.
        if (preloadMode_ == LoadOnDemand) {
            UnloadRuntimes();
        } else if (preloadMode_ == PreloadAndRefresh && HasUIsToPreload()) {
            CreatePreloadTimer(kRefreshPreloadMs);
        }
    }
    if (ServiceLocator::GetRegistryConfig()->IsTrimMemory()) TrimWorkingSet();
}

// Megabytes are decimal, and the division drops the remainder before a strict comparison. With a
// threshold of 200, a working set of 200,999,999 bytes counts as 200 and stays within it, while
// 201,000,000 counts as 201 and exceeds it. A zero or negative threshold is never exceeded.
bool Lifecycle::ExceedsMemoryThreshold(int thresholdMB, uint64_t workingSetBytes) {
    return thresholdMB > 0 && static_cast<uint64_t>(thresholdMB) < workingSetBytes / 1000000;
}

// Only makes the call and logs around it. The caller has to check the state beforehand and record
// the outcome.
bool Lifecycle::PreloadRuntime(RuntimeParticipantRecord& record) {
    if (LoggingEnabled())
        Logger::LogDebug(lifecycle_component, L"Starting preloading runtime %s",
                         ComponentName(record.participant->GetId()));
    bool ok = record.participant->Preload();
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Finished preloading runtime");
    return ok;
}

// Preloads each runtime that is in Runtime_Initialized, the preloadFirst_ ones ahead of the rest.
// A failure is recorded as Runtime_PreloadFailed and doesn't stop the loop. Since that state is no
// longer Runtime_Initialized, a later call doesn't try the runtime again.
void Lifecycle::PreloadRuntimes() {
    auto preload = [&](int id) {
        auto it = runtimes_.find(id);
        if (it == runtimes_.end() || it->second->state != Runtime_Initialized) return;
        RuntimeParticipantRecord& r = *it->second;
        if (PreloadRuntime(r)) {
            r.preloadResult = 1;
            r.state = Runtime_Preloaded;
        } else {
            r.preloadResult = 0;
            r.state = Runtime_PreloadFailed;
            Logger::LogErrorString(lifecycle_component,
                                   QStringLiteral("Failed to preload runtime component with id %1").arg(id));
        }
    };
    for (int id : preloadFirst_) preload(id);
    for (int id : runtimeOrder_)
        if (!IsPreloadFirst(id)) preload(id);
}

// Makes sure that the runtimes a shell or page depends on are preloaded, in the order it lists
// them. It stops at the first one that is unknown, fails now or is in any state other than
// initialized or preloaded. Runtimes preloaded before that point stay preloaded. An empty list
// succeeds.
bool Lifecycle::PreloadPrerequisiteRuntimes(Foundations::IUILifecycleParticipant* participant) {
    std::vector<int> ids;
    participant->GetPrerequisiteRuntimes(&ids);
    for (int id : ids) {
        auto it = runtimes_.find(id);
        if (it == runtimes_.end()) {
            Logger::LogErrorString(lifecycle_component,
                                   QStringLiteral("PreloadPrerequisiteRuntimes, Can't find runtime %1").arg(id));
            return false;
        }
        RuntimeParticipantRecord& r = *it->second;
        if (r.state == Runtime_Initialized) {
            if (!PreloadRuntime(r)) {
                r.state = Runtime_PreloadFailed;
                Logger::LogErrorString(lifecycle_component,
                                       QStringLiteral("Failed to preload runtime component with id %1").arg(id));
                return false;
            }
            r.state = Runtime_Preloaded;
        } else if (r.state != Runtime_Preloaded) {
            Logger::LogErrorString(
                lifecycle_component,
                QStringLiteral("PreloadPrerequisiteRuntimes, runtime %1 in state %2 can't be preloaded. ")
                    .arg(id)
                    .arg(r.state));
            return false;
        }
    }
    return true;
}

// Unloading and destroying undo a step in the order of registration, but the
// runtimes that took the step first undo it last, in reverse.
void Lifecycle::StepDownRuntimes(const std::vector<int>& first, int from, int to,
                                 void (Foundations::IRuntimeLifecycleParticipant::*step)()) {
    // Only runtimes in the state `from` are touched, so a repeated call does nothing and a runtime
    // that failed earlier isn't asked to undo a step it never finished. With order S, A, B and S
    // in `first`, the calls are A, B, S.
    auto stepDown = [&](RuntimeParticipantRecord& r) {
        if (r.state != from) return;
        (r.participant->*step)();
        r.state = to;
    };
    for (int id : runtimeOrder_)
        if (std::find(first.begin(), first.end(), id) == first.end()) stepDown(*runtimes_[id]);
    for (auto it = first.rbegin(); it != first.rend(); ++it) {
        auto r = runtimes_.find(*it);
        if (r != runtimes_.end()) stepDown(*r->second);
    }
}

// Goes back to Runtime_Initialized, from where PreloadRuntimes or PreloadPrerequisiteRuntimes can
// load the runtimes again.
void Lifecycle::UnloadRuntimes() {
    StepDownRuntimes(preloadFirst_, Runtime_Preloaded, Runtime_Initialized,
                     &Foundations::IRuntimeLifecycleParticipant::Unload);
}

// Accepts only runtimes in Runtime_Initialized, so UnloadRuntimes has to come first: a runtime
// that is still preloaded would be passed over and never destroyed.
void Lifecycle::DestroyRuntimes() {
    StepDownRuntimes(initializeFirst_, Runtime_Initialized, Runtime_Registered,
                     &Foundations::IRuntimeLifecycleParticipant::Destroy);
}

// Pauses without looking at the runtime's state, so a participant must cope with Pause even if its
// initialization failed. The preloadFirst_ runtimes are paused last, while the others can still
// use them.
void Lifecycle::PauseRuntimes() {
    for (int id : runtimeOrder_)
        if (!IsPreloadFirst(id)) runtimes_[id]->participant->Pause();
    for (auto it = preloadFirst_.rbegin(); it != preloadFirst_.rend(); ++it) {
        auto r = runtimes_.find(*it);
        if (r != runtimes_.end()) r->second->participant->Pause();
    }
}

// The runtimes that were paused last come back first, so that the others find them working.
void Lifecycle::UnpauseRuntimes() {
    for (int id : preloadFirst_) {
        auto r = runtimes_.find(id);
        if (r != runtimes_.end()) r->second->participant->Unpause();
    }
    for (int id : runtimeOrder_) runtimes_[id]->participant->Unpause();
}

void Lifecycle::UnregisterUIEvents() {
    for (int id : applicationOrder_) applications_[id]->participant->UnregisterEvents();
    for (int id : shellOrder_) shells_[id]->participant->UnregisterEvents();
}

void Lifecycle::RegisterUIEvents() {
    for (int id : applicationOrder_) applications_[id]->participant->RegisterEvents();
    for (int id : shellOrder_) shells_[id]->participant->RegisterEvents();
}

// UI events are cut off before the runtimes pause, so no page handles an event while its runtimes
// are stopping. Running timers are killed and noted in the rearm flags, since preloading or
// unloading must not happen during the pause. A second pause only logs a warning, which keeps
// pauses from nesting: one resume ends them.
void Lifecycle::OnPause() {
    if (paused_) {
        Logger::LogWarning(lifecycle_component, L"Pause request was recieved to already paused process");
        return;
    }
    UnregisterUIEvents();
    PauseRuntimes();
    if (preloadTimerId_ != -1) {
        KillPreloadTimer();
        rearmPreloadTimer_ = true;
    }
    if (unloadTimerId_ != -1) {
        KillUnloadTimer();
        rearmUnloadTimer_ = true;
    }
    paused_ = true;
}

void Lifecycle::OnResume() {
    if (!paused_) {
        Logger::LogWarning(lifecycle_component, L"Resume request was recieved when not-paused.");
    } else {
        // The reverse of OnPause: the runtimes work again before the pages can receive events that
        // use them.
        UnpauseRuntimes();
        RegisterUIEvents();
        // A timer that was pending at the pause starts over with its whole configured delay; the
        // time that had already passed isn't credited.
        if (rearmPreloadTimer_) {
            CreatePreloadTimer(preloadDelay_ * 1000);
            rearmPreloadTimer_ = false;
        }
        if (rearmUnloadTimer_) {
            CreateUnloadTimer();
            rearmUnloadTimer_ = false;
        }
        paused_ = false;
    }
    if (ServiceLocator::GetRegistryConfig()->IsTrimMemory()) TrimWorkingSet();
}

void Lifecycle::OnSessionChange(uint64_t code) {
    switch (code) {
    case WTS_CONSOLE_DISCONNECT:
        // The console leaves: what it showed goes with it. A lock or a remote
        // disconnect keeps the windows for the user's return.
        OnHideAll();
        // Hiding the windows may just have armed a preload or unload timer. The pause below kills
        // it again and marks it for the resume, so the fallthrough has to come after OnHideAll.
        [[fallthrough]];
    case WTS_REMOTE_DISCONNECT:
    case WTS_SESSION_LOCK:
        // Set even when the process is already paused, because a power resume consults it: without
        // it, waking up in a locked session would resume too early.
        sessionInactive_ = true;
        if (!paused_) OnPause();
        break;
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
    case WTS_SESSION_UNLOCK:
        sessionInactive_ = false;
        if (paused_) OnResume();
        // A remote session, or graphics that may have been detached meanwhile,
        // can have changed the GPUs: asking for them rebuilds a stale cache.
        if (SystemServices* system = ServiceLocator::Get<SystemServices>())
            if (code == WTS_REMOTE_CONNECT || system->IsDetachableGraphics()) system->GetGPUsBDFs();
        break;
    default: break;
    }
}

// Hides each shown shell in registration order, then arms the timer that the mode calls for. If no
// shell was shown, it logs a warning but still goes on to the timers. A timer that is already
// running keeps its remaining time, unlike in ArmTimersAfterHide, which starts it anew.
void Lifecycle::OnHideAll() {
    bool any = false;
    for (int id : shellOrder_)
        if (shells_[id]->state == UI_Shown) {
            any = true;
            OnHide(id, 0);
        }
    if (!any) Logger::LogWarning(lifecycle_component, L"OnHideAll. No single componenet to hide");
    // OnHide may leave a shell shown; in that case nothing may be preloaded or unloaded behind it,
    // so no timer is armed here.
    if (!AreAllShellsHidden()) return;
    if (preloadMode_ == PreloadDelayed && HasPendingPreload() && preloadTimerId_ == -1)
        CreatePreloadTimer(preloadDelay_ * 1000);
    if ((preloadMode_ == LoadOnDemand || preloadMode_ == PreloadAndRefresh) && HasLoadedComponents() &&
        unloadTimerId_ == -1)
        CreateUnloadTimer();
}

void Lifecycle::ArmTimersAfterHide() {
    if (!AreAllShellsHidden()) return;
    const bool trim = ServiceLocator::GetRegistryConfig()->IsTrimMemory();
    switch (preloadMode_) {
    case PreloadDelayed:
        // What is still to preload waits the whole delay again.
        if (HasPendingPreload()) {
            KillPreloadTimer();
            CreatePreloadTimer(preloadDelay_ * 1000);
        }
        if (trim) TrimWorkingSet();
        break;
    case PreloadAtStart:
        if (!HasPendingPreload() && trim) TrimWorkingSet();
        break;
    case LoadOnDemand:
    case PreloadAndRefresh:
        // The timer is killed and created again, so the unload delay counts from the latest hide.
        // With nothing loaded there is nothing to unload and no timer is needed.
        if (HasLoadedComponents()) {
            KillUnloadTimer();
            CreateUnloadTimer();
            if (trim) TrimWorkingSet();
        }
        break;
    default: break;
    }
}

// Tears down in the order of dependence: first the UI, which uses the runtimes, then the runtimes'
// preloaded data, then the runtimes themselves. Unload has to precede Destroy because
// DestroyRuntimes accepts only initialized ones. The events go last, so this object stays
// registered until its parts are gone.
void Lifecycle::OnExit() {
    CollectEndedUIThread();
    if (uiThread_) {
        HideShownShellsForUnload();
        if (runner_) UnloadAllUIs(true);
    }
    UnloadRuntimes();
    DestroyRuntimes();
    KillPreloadTimer();
    KillUnloadTimer();
    UnregisterEvents();
    // Windows 7 needs a moment before the event window goes.
    if (SystemServices* system = ServiceLocator::Get<SystemServices>())
        if (system->GetOSType() == 1) Sleep(200);
}

// Asks each runtime for its flags: 1 takes part, 2 must wait until the UI thread is stopped, 4
// finishes asynchronously under asyncId, 8 needs a reboot. A runtime with flags 7 is entered as
// pending and deferred; one with flags 1 is restored on the spot. The request is dropped while
// paused.
void Lifecycle::RestoreToFactory(bool honourReboot, bool forceStop) {
    if (paused_) return;
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"RestoreToFactory request recieved");
    std::vector<Foundations::IRuntimeLifecycleParticipant*> deferred;
    for (int id : runtimeOrder_) {
        RuntimeParticipantRecord& r = *runtimes_[id];
        int flags = 0, asyncId = 0;
        r.participant->QueryRestoreToFactory(&flags, &asyncId);
        if (!(flags & 1)) continue;
        // Once one runtime has asked for a reboot, a later one without the flag can't take it
        // back.
        if (honourReboot && !rebootRequired_) rebootRequired_ = (flags & 8) != 0;
        if (flags & 4) {
            // The pending id and the event registration are in place before the runtime's restore
            // is started, so a completion that arrives quickly isn't lost. The first pending id
            // registers the event, and OnAsyncRestoreDone unregisters it after the last.
            if (pendingRestores_.empty())
                eventManager_->RegisterForEvent(lifecycle_component, QK_EVENT_ASYNC_RESTORE_DONE, this);
            pendingRestores_.insert(asyncId);
        }
        if (flags & 2)
            deferred.push_back(r.participant);
        else
            r.participant->RestoreToFactory();
    }
    if (!deferred.empty() || forceStop) {
        // StopUiThread returns 0 only if a UI was running and has been stopped. Only then is the
        // UI started again afterwards, so a restore with no UI open doesn't bring one up. The
        // deferred restores run in either case.
        restartUIAfterRestore_ = StopUiThread() == 0;
        if (restartUIAfterRestore_) {
            StopRecordingHost();
            StopWorkstationTools();
        }
        for (Foundations::IRuntimeLifecycleParticipant* participant : deferred) participant->RestoreToFactory();
    }
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"RestoreToFactory request goes async");
    // With purely synchronous restores the request ends here. Otherwise the last
    // OnAsyncRestoreDone ends it.
    if (pendingRestores_.empty()) FinishRestoreToFactory();
}

void Lifecycle::OnAsyncRestoreDone(int asyncId) {
    // An id that isn't pending, such as one reported twice, is ignored, so it can't finish the
    // request a second time.
    if (!pendingRestores_.erase(asyncId)) return;
    if (pendingRestores_.empty())
        eventManager_->UnregisterForEvent(lifecycle_component, QK_EVENT_ASYNC_RESTORE_DONE, this);
    FinishRestoreToFactory();
}

// Returns until the last pending restore is done. With restores 5 and 9 pending, the completion of
// 5 leaves one entry and nothing happens; the completion of 9 empties the set and the restart or
// reboot follows.
void Lifecycle::FinishRestoreToFactory() {
    if (!pendingRestores_.empty()) return;
    // A reboot brings everything down anyway, so the UI and the recording host are restarted only
    // when none is due. Both flags are cleared at the end so they don't leak into the next restore
    // request.
    if (restartUIAfterRestore_ && !rebootRequired_) {
        RestartUI(true);
        RestartRecordingHost();
    }
    if (rebootRequired_) Utilities::RestartSystem();
    rebootRequired_ = false;
    restartUIAfterRestore_ = false;
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"RestoreToFactory request completed");
}

// The windows may be drawn by the GPU that is leaving: the UI thread goes
// while it leaves and comes back, with the launcher, once it is gone.
void Lifecycle::OnExternalGpuUnplugStart() {
    externalGpuUnplugInProgress_ = true;
    auto launcher = shells_.find(launcher_ui_component);
    // Has to be read before StopUiThread, which hides the shells and so changes the state.
    // OnExternalGpuUnplugDone restarts the UI only if the launcher was visible at this point.
    launcherShownAtUnplug_ = launcher != shells_.end() && launcher->second->state == UI_Shown;
    if (launcherShownAtUnplug_) StopUiThread();
}

void Lifecycle::OnExternalGpuUnplugDone() {
    externalGpuUnplugInProgress_ = false;
    // If the launcher wasn't shown, the start handler stopped nothing, so there is nothing to
    // bring back and the subscription stays as it is. The flag is cleared before the restart, so a
    // second done event has no effect.
    if (!launcherShownAtUnplug_) return;
    launcherShownAtUnplug_ = false;
    SubscribeExternalGpuUnplug(false);
    UnregisterApplicationRestart();
    RestartUI(true);
}

// Registers or unregisters the start and done events as a pair, since the done handler relies on
// what the start handler recorded.
void Lifecycle::SubscribeExternalGpuUnplug(bool subscribe) {
    if (!eventManager_) return;
    for (uint32_t id : {QK_EVENT_GD_EXTERNALGPU_UNPLUG_START, QK_EVENT_GD_EXTERNALGPU_UNPLUG_DONE}) {
        if (subscribe)
            eventManager_->RegisterForEvent(lifecycle_component, id, this);
        else
            eventManager_->UnregisterForEvent(lifecycle_component, id, this);
    }
}

// Returns 0 when a running UI was hidden and unloaded along with its thread, and -1 when it is
// called on the wrong thread or no UI is running. Before WM_CREATE the main thread id is still 0
// and the thread check is skipped. waitingForStoppedUIThread_ is set even if there turns out to be
// no UI; RestartUI clears it.
int Lifecycle::StopUiThread() {
    if (mainThreadId_ != 0 && GetCurrentThreadId() != mainThreadId_) {
        Logger::LogError(lifecycle_component, L"StopUiThread is called on wrong thread");
        return -1;
    }
    waitingForStoppedUIThread_ = true;
    CollectEndedUIThread();
    if (!runner_) return -1;
    HideShownShellsForUnload();
    UnloadAllUIs(true);
    return 0;
}

void Lifecycle::StopWorkstationTools() { RunWorkstationTool("shutdown"); }

// Tells the runtimes which shell and application went and which came. Those that are neither
// initialized nor preloaded are left out, as they aren't ready to react.
void Lifecycle::NotifyRuntimesUIChange(int hiddenShell, int hiddenApp, int shownShell, int shownApp) {
    for (int id : runtimeOrder_) {
        RuntimeParticipantRecord& r = *runtimes_[id];
        if (r.state == Runtime_Initialized || r.state == Runtime_Preloaded)
            r.participant->NotifyUIChange(hiddenShell, hiddenApp, shownShell, shownApp);
    }
}

// The hidden preload window is neither a shell nor an application record, so its loading is kept
// in a flag of its own. HasUIsToPreload and HasLoadedUIs read it. The id is then passed on to the
// startup latch like any other.
bool Lifecycle::NotifyUIPreloaded(int id) {
    if (id == hidden_preload_component) hiddenPreloadWindowLoaded_ = true;
    return NotifyApplicationPreloaded(id);
}

bool Lifecycle::NotifyApplicationPreloaded(int id) {
    // The lock keeps startupLatch_ from being replaced or removed between the null test and
    // Arrive, provided that other code changes it under the same mutex. A missing latch or a
    // refused id is only logged, and the result is true on each path.
    std::lock_guard<std::mutex> guard(latchMutex_);
    if (!startupLatch_) {
        Logger::LogErrorString(lifecycle_component, QStringLiteral("Failed to notify UI %1 - not found").arg(id));
        return true;
    }
    if (!startupLatch_->Arrive(id))
        Logger::LogErrorString(lifecycle_component, QStringLiteral("Failed to notify UI %1 preload finished").arg(id));
    return true;
}

// Doesn't look at the IsTrimMemory setting itself; the caller checks that before calling.
void Lifecycle::TrimWorkingSet() { Utilities::TrimProcessHeap(); }

// Starts the host's restart and returns without waiting. It does nothing if the host's program
// isn't in the application folder, or if recording is neither supported through the in-content UI
// nor switched on by a nonzero DvrEnabled value.
void Lifecycle::RestartRecordingHost() {
    Logger::LogDebug(lifecycle_component, L"DVR restart begins");
    namespace fs = std::filesystem;
    fs::path dir = ServiceLocator::GetRegistryConfig()->GetApplicationDir().toStdString();
    std::error_code ec;
    if (!fs::exists(dir / "qvxdvr.exe", ec) && !fs::exists(dir / "qvxdvr", ec)) return;
    DWORD dvrEnabled = 0;
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    bool enabled =
        (system && system->IsInContentUISupported()) ||
        (Utilities::ReadRegistryDword(u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", &dvrEnabled, false) && dvrEnabled);
    Logger::LogError(lifecycle_component, L"Restart DVR? %d", enabled ? 1 : 0);
    if (!enabled) return;
    // The handle of an earlier restart command is closed before it is overwritten. The new one is
    // kept so that StopRecordingHost can wait for the command to end.
    if (hostRestart_) CloseHandle(hostRestart_);
    hostRestart_ = StartDvrCommand(QStringLiteral("restart"));
    if (hostRestart_)
        Logger::LogDebug(lifecycle_component, L"DVR restart success");
    else
        Logger::LogError(lifecycle_component, L"%s %s failed to execute.", "kinrecctl.exe", "restart");
}

void Lifecycle::StopRecordingHost() {
    Logger::LogDebug(lifecycle_component, L"DVR stop begins");
    // A stop soon after a restart (an exit request during start-up) would
    // find no host yet and leave the one being started running on its own:
    // the tool returns once the new host holds its exit event.
    if (hostRestart_) {
        WaitForSingleObject(hostRestart_, kHostRestartWaitMs);
        CloseHandle(hostRestart_);
        hostRestart_ = nullptr;
    }
    // Checked after the wait, because a host started by the pending restart may only be visible
    // now.
    if (!Utilities::IsRecordingHostRunning()) return;
    if (!RunDvrCommand(QStringLiteral("exit"))) {
        Logger::LogError(lifecycle_component, L"Failed to send exit command to qvxdvr.");
        return;
    }
    Logger::LogDebug(lifecycle_component, L"DVR shutdown success: exit");
    // Gives the host one second, then up to five more, checking before each further second. The
    // wait is thus at most 6 seconds, and the method returns even if the host is still running
    // then.
    Sleep(1000);
    for (int i = 0; i < 5 && Utilities::IsRecordingHostRunning(); ++i) Sleep(1000);
}

bool Lifecycle::AreAllShellsHidden() const {
    for (auto& [id, s] : shells_)
        if (s->state == UI_Shown) return false;
    return true;
}

// True while the hidden preload window, a shell or an application page is still unloaded. In
// PreloadAndRefresh mode the pages aren't counted: there the hidden window and the shells are
// enough, and a page never loaded would otherwise keep the preload pending for ever.
bool Lifecycle::HasUIsToPreload() const {
    if (!hiddenPreloadWindowLoaded_) return true;
    if (preloadMode_ != PreloadAndRefresh)
        for (auto& [id, a] : applications_)
            for (auto& [shell, state] : a->statePerShell)
                if (state == UI_NotLoaded) return true;
    for (auto& [id, s] : shells_)
        if (s->state == UI_NotLoaded) return true;
    return false;
}

// A runtime counts as pending only in Runtime_Initialized. One whose preload failed doesn't, so it
// can't keep rearming the preload timer.
bool Lifecycle::HasPendingPreload() const {
    for (auto& [id, r] : runtimes_)
        if (r->state == Runtime_Initialized) return true;
    return HasUIsToPreload();
}

// Counts UI_Loaded only. A shell or page that is UI_Shown isn't included, so a true result means
// there is something loaded but not on screen, or the hidden preload window.
bool Lifecycle::HasLoadedUIs() const {
    if (hiddenPreloadWindowLoaded_) return true;
    for (auto& [id, a] : applications_)
        for (auto& [shell, state] : a->statePerShell)
            if (state == UI_Loaded) return true;
    for (auto& [id, s] : shells_)
        if (s->state == UI_Loaded) return true;
    return false;
}

bool Lifecycle::HasLoadedComponents() const {
    for (auto& [id, r] : runtimes_)
        if (r->state == Runtime_Preloaded) return true;
    return HasLoadedUIs();
}

// An unknown id gives -1, which here means that no such runtime is registered. GetShellState
// follows the same rule.
int Lifecycle::GetRuntimeState(int id) const {
    auto it = runtimes_.find(id);
    return it == runtimes_.end() ? -1 : it->second->state;
}

int Lifecycle::GetShellState(int shellId) const {
    auto it = shells_.find(shellId);
    return it == shells_.end() ? -1 : it->second->state;
}

// Returns a copy of the ids that InitShellApps linked, so it is empty before BeginLifecycle as
// well as for an unknown shell. The overload with `rebuild` returns the applications themselves,
// filtered by support and availability.
std::vector<int> Lifecycle::GetShellApplications(int shellId) const {
    auto it = shells_.find(shellId);
    return it == shells_.end() ? std::vector<int>() : it->second->applicationIds;
}

// Goes through the event manager instead of calling OnShow, so the request meets the same pause
// and range checks in OnEvent as one from another process. A negative shell id becomes a huge
// unsigned value and is refused there.
void Lifecycle::PostShowRequest(int shellId, int applicationId) {
    ServiceLocator::GetEventManager()->PostEvent(WMQK_SHOW, static_cast<uint64_t>(shellId), applicationId);
}

void Lifecycle::PostHideRequest(int shellId, int applicationId) {
    ServiceLocator::GetEventManager()->PostEvent(WMQK_HIDE, static_cast<uint64_t>(shellId), applicationId);
}

// Takes the lock and leaves the work to the Locked variant. The split is needed because
// GetShellApplications builds the list while holding the same mutex, and a std::mutex must not be
// locked twice by one thread.
void Lifecycle::BuildApplicationList(bool rebuild) {
    std::lock_guard<std::mutex> guard(applicationListMutex_);
    BuildApplicationListLocked(rebuild);
}

// The caller must hold applicationListMutex_. The list is kept after the first build, so a change
// in what IsSupported answers is seen only with `rebuild` set. An application without an
// IApplication object is skipped.
void Lifecycle::BuildApplicationListLocked(bool rebuild) {
    if (rebuild || !applicationListBuilt_) {
        applicationList_.clear();
        bool placeholders = false;
        for (int id : applicationOrder_) {
            Foundations::IApplication* application = applications_[id]->participant->GetApplication();
            if (application && application->IsSupported()) applicationList_.push_back(application);
            // Noted apart from the support test, so a placeholder counts even if it isn't
            // supported yet and didn't enter the list.
            placeholders = placeholders || (application && application->IsPlaceholder());
        }
        applicationListBuilt_ = true;
        // Nothing to offer means the driver is unusable and a show request
        // gets the driver error box, unless pages still to come are why.
        if (applicationList_.empty() && !placeholders)
            ServiceLocator::GetErrorFlags()->Set(7);
        else
            ServiceLocator::GetErrorFlags()->Clear(7);
    }
}

// Support is taken from the cached list, but IsAvailable is asked anew on each call, as it depends
// on the shell and may change. The result follows the registration order of the applications. The
// list is built even if the shell then proves unknown and the result is empty.
std::vector<Foundations::IApplication*> Lifecycle::GetShellApplications(int shellId, bool rebuild) {
    std::lock_guard<std::mutex> guard(applicationListMutex_);
    BuildApplicationListLocked(rebuild);
    auto shell = shells_.find(shellId);
    if (shell == shells_.end()) {
        Logger::LogError(lifecycle_component, L"Failed to init shell apps. Unknown shell %d", shellId);
        return {};
    }
    std::vector<Foundations::IApplication*> out;
    for (Foundations::IApplication* application : applicationList_) {
        const std::vector<int>& ids = shell->second->applicationIds;
        if (std::find(ids.begin(), ids.end(), application->GetApplicationId()) != ids.end() &&
            application->IsAvailable(shellId))
            out.push_back(application);
    }
    return out;
}

// Hands the restart to the command tool, which runs as a process of its own. `show` selects the
// word that also brings up the window. Each path returns 0, so a failure is visible only in the
// log.
int Lifecycle::RestartUI(bool show) {
    waitingForStoppedUIThread_ = false;
    QString dir = ServiceLocator::GetRegistryConfig()->GetApplicationDir();
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder = dir.toStdString();
    if (!fs::exists(folder / "qkcmd.exe", ec) && !fs::exists(folder / "qkcmd", ec)) {
        Logger::LogError(lifecycle_component, L"Failed to find qkcmd to restart.");
        return 0;
    }
    std::u16string path = (dir + QStringLiteral("\\qkcmd.exe")).toStdU16String();
    HINSTANCE rc =
        ShellExecuteW(nullptr, u"open", path.c_str(), show ? u"restartandshow" : u"restart", nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a number in the guise of a handle: values above 32 mean success, the
    // others are error codes.
    if (reinterpret_cast<INT_PTR>(rc) <= 32) Logger::LogError(lifecycle_component, L"Failed to start qkcmd restart.");
    return 0;
}

// Only queries the runtimes and starts no restore. It looks at flag 8 alone and doesn't touch
// rebootRequired_, so it can be asked before a restore is requested.
bool Lifecycle::IsSystemRebootRequired() const {
    for (int id : runtimeOrder_) {
        int flags = 0, asyncId = 0;
        runtimes_.at(id)->participant->QueryRestoreToFactory(&flags, &asyncId);
        if (flags & 8) return true;
    }
    return false;
}

// Stores the two functions without calling them, so whatever they capture has to stay valid for as
// long as this object may use them.
void Lifecycle::SetGraphicsFacts(std::function<bool()> detachable, std::function<bool()> makerGpuPresent) {
    detachableGraphics_ = std::move(detachable);
    makerGpuPresent_ = std::move(makerGpuPresent);
}

// A present GPU takes precedence over detachable graphics: with both true, the text asks for a
// display to be connected, not for the graphics. The workstation variant exists for these two
// cases only; the last text is the same for both products. QT_TRANSLATE_NOOP merely marks the
// strings for the translation tools, and Translate does the lookup at the end.
QString Lifecycle::DriverErrorText(bool detachableGraphics, bool makerGpuPresent, bool workstation) {
    const char* text = nullptr;
    if (makerGpuPresent)
        text = workstation ? QT_TRANSLATE_NOOP("Lifecycle", "Valtor Pro and Qvx Halvorn Settings are currently not "
                                                            "available. Please try again after connecting a display "
                                                            "to Qvx graphics and extending the display.")
                           : QT_TRANSLATE_NOOP("Lifecycle", "Valtor Settings are currently not available. Please try "
                                                            "again after connecting a display to Qvx graphics and "
                                                            "extending the display.");
    else if (detachableGraphics)
        text = workstation ? QT_TRANSLATE_NOOP("Lifecycle", "Valtor Pro and Qvx Halvorn Settings are currently not "
                                                            "available. Please try again after connecting Qvx "
                                                            "graphics.")
                           : QT_TRANSLATE_NOOP("Lifecycle", "Valtor Settings are currently not available. Please try "
                                                            "again after connecting Qvx graphics.");
    else
        text = QT_TRANSLATE_NOOP("Lifecycle", "No Qvx graphics driver is installed, or the Qvx driver is not "
                                              "functioning properly. Please install the Qvx driver appropriate for "
                                              "your Qvx hardware.");
    return Translate(text);
}

// The context "Lifecycle" has to match the one given to QT_TRANSLATE_NOOP, or the texts won't be
// found. Without a Localization service the source text itself is returned, so an early error can
// still be shown.
QString Lifecycle::Translate(const char* text) {
    Localization* language = ServiceLocator::Get<Localization>();
    return language ? language->Translate("Lifecycle", text, nullptr, -1) : QString::fromUtf8(text);
}

void Lifecycle::ShowMessageAndWait(const QString& text, const QString& caption) {
    // The box blocks only its own thread; this thread waits for it, so no
    // event is handled while it is open.
    std::u16string body = text.toStdU16String();
    std::u16string title = caption.toStdU16String();
    // The strings are captured by reference, which is sound only because join keeps this frame
    // alive until the box is closed.
    std::thread box([&] { MessageBoxW(nullptr, body.c_str(), title.c_str(), MB_ICONINFORMATION); });
    box.join();
}

void Lifecycle::WriteLogonStartEntry() {
    // The size passed below is one character less than the buffer, so the last element stays zero
    // and the text is always terminated.
    WCHAR existing[520] = {};
    // An entry that already holds text is kept, even if it names another command. Only a missing
    // or empty one is written.
    if (Utilities::ReadRegistryString(kRunKey, u"StartQk", existing, sizeof existing - sizeof(WCHAR), false) &&
        existing[0])
        return;
    // The path is quoted because the folder may contain spaces, which would otherwise split the
    // command at logon.
    QString command = QStringLiteral("\"") + ServiceLocator::GetRegistryConfig()->GetApplicationDir() +
                      QStringLiteral("\\ValtorSettings.exe\" atlogon");
    std::u16string text = command.toStdU16String();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The text's own bytes, no terminating null.
    RegSetValueExW(key, u"StartQk", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                   static_cast<DWORD>(text.size() * sizeof(char16_t)));
    RegCloseKey(key);
}

} // namespace Core
