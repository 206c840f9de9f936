#pragma once
// Decides when each runtime and UI is initialised, preloaded, paused,
// unloaded and destroyed, reacting to events on the main thread.
#include <windows.h>

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "EventManagerClient.h"
#include "IRuntimeLifecycleParticipant.h"
#include "IUIApplicationLifecycleParticipant.h"
#include "IUIShellLifecycleParticipant.h"

namespace Foundations {
class IApplication;
}

class QObject;
class QQmlApplicationEngine;

namespace Core {

class EventManager;
class StartupLatch;
class UIThreadRunner;
class UIThreadSetup;

enum RuntimeState {
    Runtime_Registered = 0,
    Runtime_Initialized = 1,
    Runtime_InitFailed = 2,
    Runtime_Preloaded = 3,
    Runtime_PreloadFailed = 4
};
enum UIState {
    UI_NotLoaded = 0,
    UI_Loaded = 1,
    UI_LoadFailed = 2,
    UI_PrerequisitesMissing = 3,
    UI_NotSupported = 4,
    UI_Shown = 5
};
enum PreloadMode { PreloadDelayed = 0, PreloadAtStart = 1, LoadOnDemand = 2, PreloadAndRefresh = 3 };

struct RuntimeParticipantRecord {
    int state = Runtime_Registered;
    Foundations::IRuntimeLifecycleParticipant* participant = nullptr;
    int initializeResult = 0;
    int preloadResult = -1;
};

struct UIShellParticipantRecord {
    Foundations::IUIShellLifecycleParticipant* participant = nullptr;
    int connectResult = -1;
    int currentApplicationId = 0;
    std::vector<int> applicationIds;
    void* window = nullptr;
    int state = UI_NotLoaded;
    int uiMode = 1;
};

class UIApplicationParticipantRecord {
public:
    explicit UIApplicationParticipantRecord(Foundations::IUIApplicationLifecycleParticipant* p);
    int GetState(int shellId) const;
    bool GetStateAndResult(int shellId, int* state, int* result) const;
    void SetState(int shellId, int state);
    void SetResult(int shellId, int result);
    std::vector<int> ShellsLoadedOrShown() const;
    Foundations::IUIApplicationLifecycleParticipant* participant;
    std::map<int, int> statePerShell;
    std::map<int, int> resultPerShell;
};

class Lifecycle final : public EventManagerClient {
public:
    Lifecycle();
    ~Lifecycle();
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    void AddRuntime(Foundations::IRuntimeLifecycleParticipant* runtime);
    void AddShellUI(Foundations::IUIShellLifecycleParticipant* shell);
    void AddApplicationUI(Foundations::IUIApplicationLifecycleParticipant* application);
    void BeginLifecycle();
    // What the UI thread sets up of the QML side at its start; without one it
    // starts bare. The setup must outlive the UI thread.
    void SetUIThreadSetup(UIThreadSetup* setup) { uiThreadSetup_ = setup; }
    int OnEvent(const EventArgs* args) override;

    bool NotifyUIPreloaded(int id);
    bool NotifyApplicationPreloaded(int id);

    // Shows a shell (0 stands for the launcher) with at most one application
    // page, building it on the UI thread first when it is not built yet.
    int OnShow(int shellId, int applicationId);
    void OnHide(int shellId, int applicationId);
    // Hides every shown shell; once none is shown, arms the preload or unload
    // timer the preload mode asks for.
    void OnHideAll();
    // Main thread: unloads every UI on the UI thread; with exitUiThread the
    // thread ends too and is waited for (at most 14 s).
    void UnloadAllUIs(bool exitUiThread);
    QQmlApplicationEngine* GetQmlEngine() const { return engine_.get(); }
    int GetShellUIMode(int shellId) const;
    bool IsUIThreadRunning() const { return uiThread_ != nullptr; }

    // Any thread: the main thread shows or hides the shell with that page
    // when it takes the posted request.
    static void PostShowRequest(int shellId, int applicationId);
    static void PostHideRequest(int shellId, int applicationId);
    // The supported applications offered in a shell, in registration order;
    // rebuild drops the kept list first. The main thread and the UI thread
    // both ask, so the list is built under a lock of its own.
    std::vector<Foundations::IApplication*> GetShellApplications(int shellId, bool rebuild);
    // Starts the settings command tool, which ends this instance and starts a
    // new one (showing the launcher when show is set). Always 0.
    int RestartUI(bool show);
    // Some runtime's factory restore needs the machine restarted.
    bool IsSystemRebootRequired() const;

    void OnPause();
    void OnResume();
    void OnSessionChange(uint64_t code);
    void OnExit();
    // Event 0x8009: honour reboot is wParam bit 0, force stop bit 1.
    void RestoreToFactory(bool honourReboot, bool forceStop);
    // Event 0x809F: the asynchronous restore with this id has finished.
    void OnAsyncRestoreDone(int asyncId);
    // Main thread: hides the shown shells and ends the UI thread; show
    // requests are refused until RestartUI. 0 when the thread has ended.
    int StopUiThread();
    // Whether the private working set (bytes) is above the threshold
    // (decimal megabytes); 0 or less is no limit.
    static bool ExceedsMemoryThreshold(int thresholdMB, uint64_t workingSetBytes);
    void OnExternalGpuUnplugStart();
    void OnExternalGpuUnplugDone();
    void SubscribeExternalGpuUnplug(bool subscribe);
    bool IsWaitingForStoppedUIThread() const { return waitingForStoppedUIThread_; }
    bool HasPendingRestores() const { return !pendingRestores_.empty(); }
    // The workstation command-line tool is told to shut down.
    void StartWorkstationTools();
    void StopWorkstationTools();
    // The text the driver error box shows.
    static QString DriverErrorText(bool detachableGraphics, bool makerGpuPresent, bool workstation);
    // A text of the boxes through the language service's translator, which
    // serves also while no UI thread runs.
    static QString Translate(const char* text);
    // Where the driver error box learns whether the graphics are detachable
    // and whether a GPU of the maker is present; without them, neither.
    void SetGraphicsFacts(std::function<bool()> detachable, std::function<bool()> makerGpuPresent);
    void PreloadRuntimes();
    bool PreloadPrerequisiteRuntimes(Foundations::IUILifecycleParticipant* participant);
    void UnloadRuntimes();
    void DestroyRuntimes();
    void StepDownRuntimes(const std::vector<int>& first, int from, int to,
                          void (Foundations::IRuntimeLifecycleParticipant::*step)());
    void NotifyRuntimesUIChange(int hiddenShell, int hiddenApp, int shownShell, int shownApp);
    void RegisterEvents();
    void UnregisterEvents();

    bool AreAllShellsHidden() const;
    bool HasUIsToPreload() const;
    bool HasPendingPreload() const;
    bool HasLoadedUIs() const;
    bool HasLoadedComponents() const;

    // Queries for the shell side and for tests.
    int GetPreloadMode() const { return preloadMode_; }
    int GetPreloadDelay() const { return preloadDelay_; }
    int GetUnloadDelay() const { return unloadDelay_; }
    int GetRuntimeState(int id) const;
    int GetShellState(int shellId) const;
    std::vector<int> GetShellApplications(int shellId) const;
    std::vector<int> RuntimeOrder() const { return runtimeOrder_; }
    std::vector<int> ShellOrder() const { return shellOrder_; }
    std::vector<int> ApplicationOrder() const { return applicationOrder_; }
    bool IsPaused() const { return paused_; }
    int PreloadTimerId() const { return preloadTimerId_; }
    int UnloadTimerId() const { return unloadTimerId_; }

private:
    friend class UIThreadRunner;

    // The UI thread's side; all of it runs on the UI thread.
    void UIThreadMain();
    void UIThreadMainShowSingle(int shellId, int applicationId, int uiMode);
    void RegisterForRestart();
    void EndUIThread();
    void EndUIThreadWithoutDisplay();
    void PreloadUIPrerequisites(int shellId, int applicationId, bool shellsOnly);
    void PreloadShell(UIShellParticipantRecord& shell, bool allApplications, int applicationId);
    void CloseHiddenPreloadWindow();
    void LoadHiddenPreloadWindow();
    void PreloadRemainingUIsOnUIThread();
    void PreloadAndShowSingleUIOnUIThread(int shellId, int applicationId, int uiMode);
    void UnloadAllUIsOnUIThread(bool exitUiThread);
    void ShowOnUIThread(UIShellParticipantRecord* shell, UIApplicationParticipantRecord* application);
    void HideOnUIThread(UIShellParticipantRecord* shell);
    // A UI that could not be built reports to the start-up latch all the same,
    // so the main thread's wait ends.
    void ReportFailedUI(int id);
    void PreloadApplication(UIShellParticipantRecord& shell, UIApplicationParticipantRecord& application);
    void ArriveAtLatch(int id);
    bool ArePrerequisitesPreloaded(Foundations::IUILifecycleParticipant* participant) const;
    void CollectEndedUIThread();
    void CreatePreloadLatch(int shellId, int applicationId);
    void StartUIThread(std::function<void()> body);
    void WaitForLatch();
    void ShowNotPreloadedUI(UIShellParticipantRecord& shell, UIApplicationParticipantRecord* application, int uiMode);
    // Before the UIs are unloaded: the shown shells are hidden and the
    // runtimes told, without the timers a user's hide arms.
    void HideShownShellsForUnload();
    // OnShow from the error checks on: -1 when an error box was shown instead.
    int ShowOrRefuse(int shellId, int applicationId);
    // After a hide that left no shell shown: the timer and trimming of the
    // preload mode.
    void ArmTimersAfterHide();
    void BuildApplicationList(bool rebuild);
    void BuildApplicationListLocked(bool rebuild);

    void ReadDelays();
    void InitShellApps();
    void InitializeRuntimes();
    void OnEventManagerStarted();
    bool PreloadRuntime(RuntimeParticipantRecord& record);
    void PreloadUIs();
    void CreatePreloadTimer(int delayMs);
    void CreateUnloadTimer();
    void KillPreloadTimer();
    void KillUnloadTimer();
    void OnPreloadTimer();
    void OnUnloadTimer();
    void PauseRuntimes();
    void UnpauseRuntimes();
    void UnregisterUIEvents();
    void RegisterUIEvents();
    void TrimWorkingSet();
    void OnLogEnable(const EventArgs* args);
    void RestartRecordingHost();
    void StopRecordingHost();
    bool IsPreloadFirst(int id) const;
    bool IsInitializeFirst(int id) const;
    bool LoggingEnabled() const;

    std::map<int, std::unique_ptr<RuntimeParticipantRecord>> runtimes_;
    std::map<int, std::unique_ptr<UIApplicationParticipantRecord>> applications_;
    std::map<int, std::unique_ptr<UIShellParticipantRecord>> shells_;
    // Registration order: the order in which the tables are visited.
    std::vector<int> runtimeOrder_;
    std::vector<int> applicationOrder_;
    std::vector<int> shellOrder_;
    EventManager* eventManager_;
    std::vector<int> initializeFirst_;
    std::vector<int> preloadFirst_;
    int preloadDelay_;
    int unloadDelay_;
    int preloadMode_;
    std::unique_ptr<StartupLatch> startupLatch_;
    int preloadTimerId_;
    int unloadTimerId_;
    std::atomic<bool> hiddenPreloadWindowLoaded_;
    bool paused_;
    bool sessionInactive_;
    bool rearmPreloadTimer_;
    bool rearmUnloadTimer_;
    DWORD mainThreadId_;
    std::unique_ptr<std::thread> uiThread_;
    // The latch is the one object both threads touch.
    std::mutex latchMutex_;
    // Written by the UI thread, read by the main thread.
    std::atomic<UIThreadRunner*> runner_{nullptr};
    std::unique_ptr<QQmlApplicationEngine> engine_;
    UIThreadSetup* uiThreadSetup_ = nullptr;
    HANDLE uiThreadTerminationEvent_ = nullptr;
    std::vector<QObject*> createdObjects_;
    void FinishRestoreToFactory();
    void ShowMessageAndWait(const QString& text, const QString& caption);
    void WriteLogonStartEntry();

    bool waitingForStoppedUIThread_ = false;
    bool rebootRequired_ = false;
    // The command tool restarting the recording host, until a stop has
    // waited for it.
    HANDLE hostRestart_ = nullptr;
    bool restartUIAfterRestore_ = false;
    bool externalGpuUnplugInProgress_ = false;
    bool launcherShownAtUnplug_ = false;
    std::set<int> pendingRestores_;
    std::function<bool()> detachableGraphics_;
    std::function<bool()> makerGpuPresent_;
    std::mutex applicationListMutex_;
    bool applicationListBuilt_ = false;
    std::vector<Foundations::IApplication*> applicationList_;
};

} // namespace Core
