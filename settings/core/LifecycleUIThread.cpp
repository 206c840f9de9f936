// The lifecycle's UI-thread side: the two thread bodies, the building of
// shells and pages, and the blocking hand-over from the main thread.
#include <cstdio>

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

#include "CommandLineArgs.h"
#include "ComponentId.h"
#include "ErrorFlags.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "QtPlatform.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"
#include "StartupLatch.h"
#include "UIModes.h"
#include "UIThreadRunner.h"
#include "UIThreadSetup.h"

namespace Core {

namespace {

// Builds, shows, hides and unloads the QML windows of the shells, and the pages inside them, on a
// UI thread that the main thread steers. A request that needs something built first creates a
// latch naming the awaited ids, then starts a thread or signals the running one through runner_,
// and waits until each id has arrived or been reported as failed. The records carry the outcome
// between the threads: UI_NotLoaded invites a build, UI_Loaded and UI_Shown mean built, and the
// remaining states refuse one. Only the latch has a mutex here; the records depend on the order of
// the hand-over. A set uiThread_ with a null runner_ is a thread without an event loop, which must
// be joined before another starts. Teardown goes from models to views, then the engine, and last
// the application object.
constexpr DWORD kUIThreadEndWaitMs = 14000;
const char kPreloadWindowUrl[] = "qrc:/Qml/Common/PreloadWindow.qml";
// Must equal the objectName of the root window in the QML file above, because
// CloseHiddenPreloadWindow finds the window by this name alone.
const char kPreloadWindowObjectName[] = "preloadWindowObjectName";

// Both UIThreadMain and ShowOrRefuse derive the UI mode from this test. If they disagreed, the
// repeated-request check in ShowOrRefuse, which compares modes, would no longer recognise a
// preloaded shell that is already shown.
bool IsInContentShell(int shellId) { return shellId == popup_ui_component || shellId == metrics_ui_component; }

// Qt's own messages (the rendering information among them) go to the log.
void RouteQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Critical and fatal messages are copied to stderr as well. After a fatal one Qt aborts the
    // process as soon as the handler returns, so nothing later can report it.
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg: Logger::LogDebugString(lifecycle_component, text); break;
    case QtWarningMsg: Logger::LogWarningString(lifecycle_component, text); break;
    case QtCriticalMsg:
    case QtFatalMsg:
        Logger::LogErrorString(lifecycle_component, text);
        std::fprintf(stderr, "%s\n", qPrintable(text));
        break;
    }
}

// Null when there is no display to show anything on. The environment Qt reads
// was made before this thread started (PrepareUIThreadEnvironment): other
// threads read it while this one runs.
std::unique_ptr<QApplication> CreateApplication(UIThreadSetup* setup) {
    CommandLineArgs* arguments = ServiceLocator::GetCommandLine();
    // The handler is process-wide and goes in before the application object is made, so messages
    // from Qt's own start-up are routed too.
    qInstallMessageHandler(RouteQtMessages);
    std::unique_ptr<QApplication> application = CreateApplicationOnDisplay(arguments->Count(), arguments->Narrow());
    if (!application) return nullptr;
    // Closing the last window must not end the UI thread.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The backend is chosen and the setup called while no engine or window exists: both thread
    // bodies create the engine only after this function has returned.
    ChooseSceneGraphBackend();
    if (setup) setup->PrepareApplication();
    return application;
}

} // namespace

// An unknown shell gives 0, which differs from the 1 a fresh record starts with.
int Lifecycle::GetShellUIMode(int shellId) const {
    auto it = shells_.find(shellId);
    return it == shells_.end() ? 0 : it->second->uiMode;
}

// Counts one arrival for the id. With no latch nobody is waiting and the arrival is dropped, which
// is why the latch has to exist before the work is requested. The lock keeps WaitForLatch from
// destroying the latch during the call.
void Lifecycle::ArriveAtLatch(int id) {
    std::lock_guard<std::mutex> guard(latchMutex_);
    if (startupLatch_) startupLatch_->Arrive(id);
}

void Lifecycle::ReportFailedUI(int id) { ArriveAtLatch(id); }

// Works out what the coming wait is for; shell 0 means everything still to preload. The set must
// match what the UI thread will really build or report as failed: an id too many would block the
// main thread for ever, one too few would let it go on early.
void Lifecycle::CreatePreloadLatch(int shellId, int applicationId) {
    std::vector<int> ids;
    std::map<int, int> counts;
    // Each id is listed once but counted for every shell that will build it. With page 7 unbuilt
    // in two shells, ids holds 7 once and counts[7] is 2, so the latch needs two arrivals for it.
    auto add = [&](int id) {
        if (counts[id]++ == 0) ids.push_back(id);
    };
    if (shellId == 0) {
        if (!hiddenPreloadWindowLoaded_) add(hidden_preload_component);
        for (int s : shellOrder_) {
            UIShellParticipantRecord& shell = *shells_[s];
            if (shell.state == UI_NotLoaded) add(s);
            // Pages of a shell that cannot be built are never built either.
            if (preloadMode_ == PreloadAndRefresh ||
                (shell.state != UI_NotLoaded && shell.state != UI_Loaded && shell.state != UI_Shown))
                continue;
            for (int a : applicationOrder_) {
                UIApplicationParticipantRecord& app = *applications_[a];
                if (app.GetState(s) != UI_NotLoaded) continue;
                // A page whose runtimes are not ready is left out, because PreloadUIPrerequisites
                // marks such a page without reporting it.
                if (!ArePrerequisitesPreloaded(app.participant)) continue;
                add(a);
            }
        }
    } else {
        // For a single show only the missing parts are awaited: with the shell built and page 7
        // not, the latch holds just 7. ShowOrRefuse has already checked both ids, so the lookups
        // find their records.
        if (shells_[shellId]->state == UI_NotLoaded) add(shellId);
        if (applicationId != 0 && applications_[applicationId]->GetState(shellId) == UI_NotLoaded) add(applicationId);
    }
    // A thread about to start also has to announce itself. It does so after setting runner_, so
    // the main thread finds a runner once the wait ends. A running thread sends no such arrival
    // and must not be waited for this way.
    if (!uiThread_) add(lifecycle_component);
    std::lock_guard<std::mutex> guard(latchMutex_);
    startupLatch_ = std::make_unique<StartupLatch>(ids);
    for (auto& [id, count] : counts) startupLatch_->SetTarget(id, count);
}

// True when each prerequisite is in Runtime_Preloaded; an empty list passes, while an unknown id
// or a runtime that is merely initialised does not. The UI thread reads runtimes_ here without a
// lock, which works because the main thread is then held in WaitForLatch.
bool Lifecycle::ArePrerequisitesPreloaded(Foundations::IUILifecycleParticipant* participant) const {
    std::vector<int> ids;
    participant->GetPrerequisiteRuntimes(&ids);
    for (int id : ids) {
        auto it = runtimes_.find(id);
        if (it == runtimes_.end() || it->second->state != Runtime_Preloaded) return false;
    }
    return true;
}

// The wait itself happens outside the lock, since ArriveAtLatch needs the same mutex and would
// otherwise never get in. The raw pointer stays valid because the latch is reset only afterwards,
// on this same thread.
void Lifecycle::WaitForLatch() {
    StartupLatch* latch = nullptr;
    {
        std::lock_guard<std::mutex> guard(latchMutex_);
        latch = startupLatch_.get();
    }
    if (latch && !latch->Wait(INFINITE))
        Logger::LogError(lifecycle_component, L"Failed to wait for all UI preload finish");
    // Taking the lock again lets an arrival that has just ended the wait leave the latch before it
    // is destroyed.
    std::lock_guard<std::mutex> guard(latchMutex_);
    startupLatch_.reset();
}

// uiThread_ must be empty or already joined here: replacing a std::thread that is still joinable
// terminates the process. The callers ensure this by calling CollectEndedUIThread first.
void Lifecycle::StartUIThread(std::function<void()> body) {
    uiThread_ = std::make_unique<std::thread>(std::move(body));
}

// A UI thread without a runner while the main thread is not waiting for it
// is one that could not show its shell: it ends without an event loop, and
// never waits for the main thread, so it is joined before a new one starts.
void Lifecycle::CollectEndedUIThread() {
    if (uiThread_ && !runner_) {
        uiThread_->join();
        // With the pointer cleared, CreatePreloadLatch adds the thread's own arrival and the
        // caller starts a new thread instead of signalling one that has gone.
        uiThread_.reset();
    }
}

// The order matters: the ended thread is collected first, because the latch depends on whether a
// thread exists, and the latch comes before the request, because an early arrival without one
// would be lost.
void Lifecycle::PreloadUIs() {
    CollectEndedUIThread();
    CreatePreloadLatch(0, 0);
    if (uiThread_) {
        if (runner_)
            emit runner_.load()->PreloadRemainingUIsOnUIThread(this);
        else
            Logger::LogError(lifecycle_component, L"No UIThreadRunner_");
    } else {
        StartUIThread([this] { UIThreadMain(); });
    }
    WaitForLatch();
    if (ServiceLocator::GetRegistryConfig()->IsTrimMemory()) TrimWorkingSet();
}

// Body of a thread started to preload everything. Shells and pages are built before the event loop
// runs, so the main thread waits through the whole build, and the loop then serves later requests
// until an unload calls exit.
void Lifecycle::UIThreadMain() {
    std::unique_ptr<QApplication> application = CreateApplication(uiThreadSetup_);
    if (!application) {
        EndUIThreadWithoutDisplay();
        return;
    }
    for (int s : shellOrder_)
        shells_[s]->uiMode = IsInContentShell(s) ? Foundations::UIMode_InContent : Foundations::UIMode_Window;
    engine_ = std::make_unique<QQmlApplicationEngine>();
    // The root context is filled before any component is created, so that QML evaluated during
    // creation already finds these names.
    if (uiThreadSetup_) uiThreadSetup_->PublishRootContext(*engine_, UIThreadSetup::Order::AppConfigFirst);
    bool shellsOnly = preloadMode_ == PreloadAndRefresh;
    // All shells are checked before the first is built. Those marked UI_PrerequisitesMissing are
    // then passed over by the loop below, and their awaited ids have already been reported.
    for (int s : shellOrder_) PreloadUIPrerequisites(s, 0, shellsOnly);
    for (int s : shellOrder_)
        if (shells_[s]->state == UI_NotLoaded) PreloadShell(*shells_[s], !shellsOnly, 0);
    // The runner is made on the UI thread and published before the arrival below. In the other
    // order the main thread could wake with uiThread_ set and runner_ null, and take this thread
    // for an ended one.
    runner_ = new UIThreadRunner();
    ConnectUIThreadRunner(runner_.load());
    LoadHiddenPreloadWindow();
    RegisterForRestart();
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Enerting UI Thread application.exec");
    ArriveAtLatch(lifecycle_component);
    application->exec();
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Exiting UI Thread application.exec");
    EndUIThread();
}

// Body of a thread started for one show request: only the asked shell and, if given, its one page
// are built. The window is shown before the event loop starts, and the main thread is released
// after that.
void Lifecycle::UIThreadMainShowSingle(int shellId, int applicationId, int uiMode) {
    PreloadUIPrerequisites(shellId, applicationId, applicationId == 0);
    std::unique_ptr<QApplication> application = CreateApplication(uiThreadSetup_);
    if (!application) {
        EndUIThreadWithoutDisplay();
        return;
    }
    engine_ = std::make_unique<QQmlApplicationEngine>();
    if (uiThreadSetup_) uiThreadSetup_->PublishRootContext(*engine_, UIThreadSetup::Order::BrandingFirst);
    UIShellParticipantRecord& shell = *shells_[shellId];
    shell.uiMode = uiMode;
    PreloadShell(shell, false, applicationId);
    if (shell.connectResult == 0) {
        if (applicationId != 0) {
            UIApplicationParticipantRecord& app = *applications_[applicationId];
            // A page that was not built leaves the shell unshown, so control reaches the branch
            // below that releases the waits and ends the thread without a loop.
            if (app.GetState(shellId) == UI_Loaded) {
                shell.participant->NavigateToApplication(applicationId);
                app.participant->OnShow(shellId);
                app.SetState(shellId, UI_Shown);
                shell.participant->OnShow();
                shell.currentApplicationId = applicationId;
                shell.state = UI_Shown;
            }
        } else {
            shell.participant->NavigateToDefault();
            shell.participant->OnShow();
            shell.currentApplicationId = 0;
            shell.state = UI_Shown;
        }
    }
    // Only a shown shell earns a runner and an event loop. Otherwise runner_ stays null, and by
    // that sign CollectEndedUIThread later joins this thread.
    if (shell.state == UI_Shown) {
        runner_ = new UIThreadRunner();
        ConnectUIThreadRunner(runner_.load());
        RegisterForRestart();
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Enerting UI Thread application.exec");
        ArriveAtLatch(lifecycle_component);
        application->exec();
        if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"Exiting UI Thread application.exec");
    } else {
        ArriveAtLatch(lifecycle_component);
        // Nothing was shown: what the main thread waits for will not come.
        ReportFailedUI(shellId);
        if (applicationId != 0) ReportFailedUI(applicationId);
    }
    EndUIThread();
}

// After a crash, a hang or an update restart the system starts the resident
// instance again, as the logon start would.
void Lifecycle::RegisterForRestart() {
    SubscribeExternalGpuUnplug(true);
    // The text is the command line the restarted instance receives; flags of 0 exclude no kind of
    // restart.
    RegisterApplicationRestart(u"atlogon", 0);
}

// Last step of both thread bodies, also when there was no display; then the runner, the object
// list and the engine are all empty and only the event can matter.
void Lifecycle::EndUIThread() {
    // A UI thread that ran its loop registered the restart; leaving on purpose
    // withdraws it.
    // An unplug in progress brings the thread back when it is done.
    if (runner_ && !externalGpuUnplugInProgress_) {
        SubscribeExternalGpuUnplug(false);
        UnregisterApplicationRestart();
    }
    // The exchange makes the main thread see null before the runner is deleted, so a check of
    // runner_ made after that point does not find the dying object.
    delete runner_.exchange(nullptr);
    // Whatever an unload left behind goes before the engine it was made with.
    for (QObject* object : createdObjects_) delete object;
    createdObjects_.clear();
    // The engine has to go before the QApplication, which the thread body holds as a local and
    // destroys only after this method returns.
    engine_.reset();
    // The event exists only while UnloadAllUIs waits for the thread's end. It is signalled with
    // the QApplication still alive; the join that follows the wait covers the destruction of that
    // object.
    if (uiThreadTerminationEvent_ && !SetEvent(uiThreadTerminationEvent_))
        Logger::LogError(lifecycle_component, L"Failed to notify main thread about UI Thread termination");
}

// Nothing can be built: the main thread stops waiting for what it asked,
// and the next request tries again.
void Lifecycle::EndUIThreadWithoutDisplay() {
    {
        std::lock_guard<std::mutex> guard(latchMutex_);
        // The whole latch is released instead of single ids, since nothing that was asked for can
        // arrive. Because runner_ is still null, the next request joins this thread and starts
        // another.
        if (startupLatch_) startupLatch_->Release();
    }
    EndUIThread();
}

void Lifecycle::LoadHiddenPreloadWindow() {
    // The type has to be registered before the load, or the QML that uses it would not resolve.
    // The loaded window becomes a root object of the engine, which is where
    // CloseHiddenPreloadWindow looks for it.
    if (uiThreadSetup_) uiThreadSetup_->RegisterPreloadWindowType();
    engine_->load(QUrl(QString::fromLatin1(kPreloadWindowUrl)));
}

// Marks a shell and its pages as unbuildable when their runtimes are not preloaded; it loads no
// runtime itself. Only UI_NotLoaded entries change, so built or failed ones keep their state. An
// applicationId of 0 stands for all pages of the shell.
void Lifecycle::PreloadUIPrerequisites(int shellId, int applicationId, bool shellsOnly) {
    auto shellIt = shells_.find(shellId);
    if (shellIt == shells_.end()) return;
    UIShellParticipantRecord& shell = *shellIt->second;
    auto warn = [&](int id) {
        if (LoggingEnabled())
            Logger::LogWarningString(lifecycle_component,
                                     QStringLiteral("Can't preload UI %1. NO_PREREQUISITES").arg(id));
    };
    if (shell.state == UI_NotLoaded && !ArePrerequisitesPreloaded(shell.participant)) {
        warn(shellId);
        shell.state = UI_PrerequisitesMissing;
        // Neither the shell nor its pages will be built.
        ReportFailedUI(shellId);
        for (int a : shell.applicationIds)
            if (applications_[a]->GetState(shellId) == UI_NotLoaded) ReportFailedUI(a);
    }
    if (shellsOnly) return;
    for (int a : shell.applicationIds) {
        if (applicationId != 0 && a != applicationId) continue;
        UIApplicationParticipantRecord& app = *applications_[a];
        if (app.GetState(shellId) != UI_NotLoaded) continue;
        if (!ArePrerequisitesPreloaded(app.participant)) {
            warn(a);
            // No report is needed for a page alone. A full preload did not count it in the latch,
            // and before a single show ShowOrRefuse has turned the request away if its runtimes
            // could not be loaded.
            app.SetState(shellId, UI_PrerequisitesMissing);
        }
    }
}

// Builds the shell's window if it is still missing, then the chosen pages. It can be called again
// on a built shell, in which case it only adds pages not yet built. What fails on the way is
// reported, so that the latch does not wait for it.
void Lifecycle::PreloadShell(UIShellParticipantRecord& shell, bool allApplications, int applicationId) {
    const int shellId = shell.participant->GetShellId();
    if (LoggingEnabled()) Logger::LogWarning(lifecycle_component, L"Preload Shell Start: Shell %d", shellId);
    // Nothing is reported here: a full preload does not wait for a shell already in such a state,
    // ShowOrRefuse refuses to show one, and PreloadUIPrerequisites has reported one it has just
    // marked.
    if (shell.state == UI_LoadFailed || shell.state == UI_PrerequisitesMissing || shell.state == UI_NotSupported) {
        if (LoggingEnabled())
            Logger::LogWarningString(lifecycle_component,
                                     QStringLiteral("Can't preload shell %1. Bad state.").arg(shellId));
        return;
    }
    if (shell.state == UI_NotLoaded) {
        // Types are registered before the component is created, because the shell's QML is
        // resolved against them.
        shell.participant->RegisterQmlTypes();
        QQmlContext* context = nullptr;
        shell.connectResult = shell.participant->ConnectModel(engine_.get(), &context);
        // A zero result alone is not enough: without a context there is nothing to create the
        // window in.
        if (shell.connectResult != 0 || !context) {
            shell.state = UI_LoadFailed;
            Logger::LogErrorString(lifecycle_component,
                                   QStringLiteral("Can't preload shell UI %1. ConnectModel failed.").arg(shellId));
        } else {
            // The name is defined as null first so that QML evaluated during creation can resolve
            // it. The window exists only after create() and then replaces the null.
            context->setContextProperty(QStringLiteral("launcherWindow"), nullptr);
            QQmlComponent component(engine_.get(), QUrl(shell.participant->GetQmlUrl()));
            // A window that cannot be made fails like a model that cannot:
            // the waits for the shell's pages are released below, or the
            // start would wait for them for ever.
            QObject* object = component.isReady() ? component.create(context) : nullptr;
            auto* window = qobject_cast<QQuickWindow*>(object);
            if (!component.isReady()) {
                Logger::LogErrorString(
                    lifecycle_component,
                    QStringLiteral("Can't create component for shell UI %1 (%2). Component is not ready.")
                        .arg(shellId)
                        .arg(shell.participant->GetQmlUrl()));
                for (const QQmlError& error : component.errors())
                    Logger::LogErrorString(lifecycle_component, error.toString());
                shell.state = UI_LoadFailed;
            } else if (window) {
                shell.state = UI_Loaded;
                context->setContextProperty(QStringLiteral("launcherWindow"), window);
                // The caller of create() owns the result. This list is that ownership: an unload
                // deletes its objects, and EndUIThread deletes any that are left.
                createdObjects_.push_back(window);
                shell.window = window;
            } else {
                // The root object exists but is not a window, or is null, which delete accepts. It
                // was not yet in createdObjects_, so it has to be freed here.
                delete object;
                shell.state = UI_LoadFailed;
                Logger::LogErrorString(lifecycle_component,
                                       QStringLiteral("Can't preload shell UI %1. View creation failed.").arg(shellId));
            }
        }
        if (shell.state != UI_Loaded) ReportFailedUI(shellId);
    }
    if (shell.state == UI_LoadFailed || shell.state == UI_PrerequisitesMissing) {
        // Its pages will not be built: release the waits for them.
        for (int a : shell.applicationIds)
            if (applications_[a]->GetState(shellId) == UI_NotLoaded) ReportFailedUI(a);
    } else if (allApplications || applicationId != 0) {
        // With allApplications false and applicationId 12, only page 12 is built; with it true,
        // each page still UI_NotLoaded is. A page that failed before is not tried again.
        for (int a : shell.applicationIds) {
            UIApplicationParticipantRecord& app = *applications_[a];
            if (app.GetState(shellId) != UI_NotLoaded) continue;
            if (!allApplications && a != applicationId) continue;
            PreloadApplication(shell, app);
        }
    }
    if (LoggingEnabled()) Logger::LogWarning(lifecycle_component, L"Preload Shell End: Shell %d", shellId);
}

// Builds one page into an existing shell window, in the shell's own QML context. A missing context
// or window leaves the page's state as it was, while later failures set UI_LoadFailed; both kinds
// report, so the wait ends.
void Lifecycle::PreloadApplication(UIShellParticipantRecord& shell, UIApplicationParticipantRecord& app) {
    const int shellId = shell.participant->GetShellId();
    const int a = app.participant->GetApplicationId();
    app.participant->RegisterQmlTypes();
    QQmlContext* context = shell.participant->GetContext();
    if (!context) {
        Logger::LogErrorString(lifecycle_component,
                               QStringLiteral("Can't preload application UI %1. Can't find shell's context.").arg(a));
        ReportFailedUI(a);
        return;
    }
    // The pointer was stored from a QQuickWindow*, and a void* may only be cast back to that same
    // type. Storing it as a base class pointer would break this cast.
    auto* window = static_cast<QQuickWindow*>(shell.window);
    if (!window) {
        Logger::LogErrorString(lifecycle_component,
                               QStringLiteral("Can't preload application UI %1. Can't find shell's VIEW.").arg(a));
        ReportFailedUI(a);
        return;
    }
    app.SetResult(shellId, app.participant->ConnectModel(context, shellId));
    // The result starts at -1, so a page for which nothing is filled in counts as failed.
    int state = UI_NotLoaded, result = -1;
    app.GetStateAndResult(shellId, &state, &result);
    // The page cannot be built in this shell: say why when logging, and
    // release the wait for it.
    auto fail = [&](const char* why) {
        app.SetState(shellId, UI_LoadFailed);
        if (LoggingEnabled())
            Logger::LogErrorString(
                lifecycle_component,
                QStringLiteral("Can't preload application UI %1. %2").arg(a).arg(QLatin1String(why)));
        ReportFailedUI(a);
    };
    if (result != 0) return fail("Model creation failed.");
    const QString url = app.participant->GetQmlUrl(shellId);
    QQmlComponent component(engine_.get(), QUrl(url));
    // Unlike the failures that go through fail, this one does not check LoggingEnabled first, and
    // it lists each QML error.
    if (!component.isReady()) {
        Logger::LogErrorString(
            lifecycle_component,
            QStringLiteral("Can't create component for application UI %1 (%2) (error %3). Component is "
                           "not ready.")
                .arg(a)
                .arg(url)
                .arg(component.errorString()));
        for (const QQmlError& error : component.errors()) Logger::LogErrorString(lifecycle_component, error.toString());
        app.SetState(shellId, UI_LoadFailed);
        ReportFailedUI(a);
        return;
    }
    QObject* object = component.create(context);
    if (!object) return fail("View creation failed.");
    // Recorded before the canvas is looked up, so a page that turns out to have no place in the
    // shell is still deleted at the unload.
    createdObjects_.push_back(object);
    // The shell's QML must contain an item with this objectName; without it no page can be placed
    // in that shell.
    auto* area = window->findChild<QQuickItem*>(QStringLiteral("qkAppArea"));
    auto* item = qobject_cast<QQuickItem*>(object);
    if (area && item) {
        // This puts the page into the window's scene but does not make the area its owner;
        // createdObjects_ keeps that role.
        item->setParentItem(area);
        app.SetState(shellId, UI_Loaded);
    } else {
        fail("Can't find shell's canvas.");
    }
}

void Lifecycle::CloseHiddenPreloadWindow() {
    // Without an engine the list is empty and the search ends in the error message. The window is
    // closed but not deleted, as root objects belong to the engine.
    for (QObject* root : engine_ ? engine_->rootObjects() : QList<QObject*>()) {
        if (root->objectName() == QLatin1String(kPreloadWindowObjectName)) {
            if (auto* window = qobject_cast<QWindow*>(root)) window->close();
            return;
        }
    }
    Logger::LogError(lifecycle_component, L"Cant find hidden preload window");
}

// Serves a preload request when the thread already runs. Loading the hidden window depends on the
// same flag that CreatePreloadLatch tests, so the window is loaded exactly when its arrival is
// awaited.
void Lifecycle::PreloadRemainingUIsOnUIThread() {
    bool shellsOnly = preloadMode_ == PreloadAndRefresh;
    for (int s : shellOrder_) PreloadShell(*shells_[s], !shellsOnly, 0);
    if (!hiddenPreloadWindowLoaded_) LoadHiddenPreloadWindow();
}

// Used when the event loop runs but the shell or the page is not built yet. The mode is set before
// the build, so it is already in the record when the shell's model is connected.
void Lifecycle::PreloadAndShowSingleUIOnUIThread(int shellId, int applicationId, int uiMode) {
    PreloadUIPrerequisites(shellId, applicationId, applicationId == 0);
    UIShellParticipantRecord& shell = *shells_[shellId];
    shell.uiMode = uiMode;
    PreloadShell(shell, false, applicationId);
    if (shell.connectResult != 0) return;
    ShowOnUIThread(&shell, applicationId ? applications_[applicationId].get() : nullptr);
}

// Switches pages and shows the shell if needed. Going from page 5 to page 7, page 5 is hidden and
// returns to UI_Loaded, page 7 becomes UI_Shown, and currentApplicationId turns from 5 to 7. A
// null application means the default page.
void Lifecycle::ShowOnUIThread(UIShellParticipantRecord* shell, UIApplicationParticipantRecord* application) {
    const int shellId = shell->participant->GetShellId();
    if (shell->currentApplicationId != 0) {
        auto current = applications_.find(shell->currentApplicationId);
        if (current != applications_.end()) {
            current->second->participant->OnHide(shellId);
            current->second->SetState(shellId, UI_Loaded);
        }
    }
    if (application) {
        application->participant->OnShow(shellId);
        application->SetState(shellId, UI_Shown);
        shell->participant->NavigateToApplication(application->participant->GetApplicationId());
        shell->currentApplicationId = application->participant->GetApplicationId();
    } else {
        shell->participant->NavigateToDefault();
        shell->currentApplicationId = 0;
    }
    // The shell's own OnShow is sent only when it was not shown, and after navigation, so the
    // window appears with the right page and a page change does not show it twice.
    if (shell->state != UI_Shown) {
        shell->participant->OnShow();
        shell->state = UI_Shown;
    }
}

// The page is hidden before its shell, and both stay built, so a later show needs no rebuild.
// Navigating to the default page keeps the shell in step with currentApplicationId being 0.
void Lifecycle::HideOnUIThread(UIShellParticipantRecord* shell) {
    const int shellId = shell->participant->GetShellId();
    if (shell->currentApplicationId != 0) {
        auto current = applications_.find(shell->currentApplicationId);
        if (current != applications_.end()) {
            current->second->participant->OnHide(shellId);
            current->second->SetState(shellId, UI_Loaded);
        }
        shell->participant->NavigateToDefault();
        shell->currentApplicationId = 0;
    }
    shell->participant->OnHide();
    shell->state = UI_Loaded;
}

// Pages give up their models before the shells they live in, and the views are deleted only after
// all models are unloaded. Entries that failed or lack prerequisites keep their state, so an
// unload does not make them buildable again.
void Lifecycle::UnloadAllUIsOnUIThread(bool exitUiThread) {
    if (hiddenPreloadWindowLoaded_) {
        CloseHiddenPreloadWindow();
        hiddenPreloadWindowLoaded_ = false;
    }
    for (int a : applicationOrder_) {
        UIApplicationParticipantRecord& app = *applications_[a];
        // The shells come as a separate vector, so changing statePerShell inside the loop does not
        // disturb it.
        for (int s : app.ShellsLoadedOrShown()) {
            if (app.GetState(s) == UI_Shown)
                Logger::LogWarning(lifecycle_component, L"Unloading displayed applicatino UI");
            app.SetState(s, UI_NotLoaded);
            app.participant->UnloadModels(s);
        }
    }
    for (int s : shellOrder_) {
        UIShellParticipantRecord& shell = *shells_[s];
        if (shell.state != UI_Loaded && shell.state != UI_Shown) continue;
        if (shell.state == UI_Shown) Logger::LogWarning(lifecycle_component, L"Unloading displayed shell UI");
        shell.state = UI_NotLoaded;
        shell.currentApplicationId = 0;
        shell.participant->UnloadModels();
        shell.window = nullptr;
    }
    for (QObject* object : createdObjects_) delete object;
    // Emptied because EndUIThread walks the same list once the loop has ended and would delete the
    // objects a second time.
    createdObjects_.clear();
    // This only asks the event loop to stop; the thread body then goes on after exec() and runs
    // EndUIThread.
    if (exitUiThread) QCoreApplication::exit(0);
}

void Lifecycle::UnloadAllUIs(bool exitUiThread) {
    if (!uiThread_) {
        Logger::LogError(lifecycle_component, L"Nothing to unload. UI thread is not running");
        return;
    }
    if (!runner_) {
        Logger::LogError(lifecycle_component, L"UnloadAllUIs. No UIThreadRunner_");
        return;
    }
    if (exitUiThread) {
        // Created before the request goes out, so that EndUIThread finds it however quickly the
        // thread ends. Being a manual-reset event, it stays signalled if the thread finishes
        // before the wait begins.
        uiThreadTerminationEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!uiThreadTerminationEvent_)
            Logger::LogError(lifecycle_component, L"Failed to create UIThreadTerminationEvent_");
    }
    emit runner_.load()->UnloadAllUIsOnUIThread(this, exitUiThread);
    // Without exitUiThread there is no event and the thread keeps running for later requests. If
    // the event could not be created, uiThread_ stays set too, and CollectEndedUIThread joins the
    // thread once its runner is gone.
    if (!uiThreadTerminationEvent_) return;
    DWORD rc = WaitForSingleObject(uiThreadTerminationEvent_, kUIThreadEndWaitMs);
    if (rc != WAIT_OBJECT_0)
        Logger::LogErrorString(lifecycle_component,
                               QStringLiteral("Failed to wait for UIThreadTerminationEvent_ rc:%1").arg(rc));
    CloseHandle(uiThreadTerminationEvent_);
    uiThreadTerminationEvent_ = nullptr;
    // A thread that reported its end is joined, so nothing of it outlives the
    // process's teardown; one that did not is let go.
    if (rc == WAIT_OBJECT_0)
        uiThread_->join();
    else
        uiThread_->detach();
    uiThread_.reset();
}

void Lifecycle::HideShownShellsForUnload() {
    if (!runner_) return;
    for (int id : shellOrder_) {
        UIShellParticipantRecord& shell = *shells_[id];
        if (shell.state != UI_Shown) continue;
        // Read before the hide, which sets currentApplicationId to 0; the runtimes have to be told
        // which page disappeared.
        const int shownApplication = shell.currentApplicationId;
        emit runner_.load()->HideOnUIThread(this, &shell);
        NotifyRuntimesUIChange(id, shownApplication, 0, 0);
    }
}

// Main-thread side of showing something not yet built. It follows the order of PreloadUIs
// (collect, latch, request, wait) but for one shell and at most one page, and returns once those
// are built or have failed.
void Lifecycle::ShowNotPreloadedUI(UIShellParticipantRecord& shell, UIApplicationParticipantRecord* application,
                                   int uiMode) {
    const int shellId = shell.participant->GetShellId();
    const int applicationId = application ? application->participant->GetApplicationId() : 0;
    CollectEndedUIThread();
    CreatePreloadLatch(shellId, applicationId);
    if (uiThread_) {
        if (runner_)
            emit runner_.load()->PreloadAndShowSingleUIOnUIThread(this, shellId, applicationId, uiMode);
        else
            Logger::LogError(lifecycle_component, L"No UIThreadRunner_ in ShowNotPreloadedUI");
    } else {
        StartUIThread(
            [this, shellId, applicationId, uiMode] { UIThreadMainShowSingle(shellId, applicationId, uiMode); });
    }
    WaitForLatch();
}

int Lifecycle::OnShow(int shellId, int applicationId) {
    // This comes before the refusals, so it also happens for a request that is then turned down.
    if (ServiceLocator::GetRegistryConfig()->GetLazeStart()) WriteLogonStartEntry();
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"OnShow request recieved");
    if (waitingForStoppedUIThread_) {
        Logger::LogDebug(lifecycle_component,
                         L"OnShow request recieved when waiting for some action that requires the UI thread stopped");
        return 0;
    }
    int result = ShowOrRefuse(shellId, applicationId);
    if (LoggingEnabled()) Logger::LogDebug(lifecycle_component, L"OnShow request completed");
    return result;
}

// Checks run from general to specific: error boxes, then the ids, then recorded states, then the
// runtimes. Runtimes are told and timers stopped only after all of them have passed, so a refused
// request leaves both alone.
int Lifecycle::ShowOrRefuse(int shellId, int applicationId) {
    ErrorFlags* errors = ServiceLocator::GetErrorFlags();
    if (errors->HasAnyBlockingError()) {
        const bool workstation = ServiceLocator::GetRegistryConfig()->GetProductType() == 2;
        // Each fact source is tested before it is called, because calling an empty std::function
        // throws.
        ShowMessageAndWait(DriverErrorText(detachableGraphics_ && detachableGraphics_(),
                                           makerGpuPresent_ && makerGpuPresent_(), workstation),
                           Translate(QT_TRANSLATE_NOOP("Lifecycle", "Graphics")));
        return -1;
    }
    if (errors->IsDriverVersionMismatch()) {
        ShowMessageAndWait(
            Translate(QT_TRANSLATE_NOOP("Lifecycle", "Valtor Settings and Driver versions do not match. Please "
                                                     "try again after updating to the latest version(s).")),
            Translate(QT_TRANSLATE_NOOP("Lifecycle", "Valtor Settings")));
        return -1;
    }
    // The recording host asks for its in-game windows by shell alone: the
    // metrics shell always shows the metrics page, in the in-content mode.
    if (shellId == 0) shellId = launcher_ui_component;
    const int uiMode = IsInContentShell(shellId) ? Foundations::UIMode_InContent : Foundations::UIMode_Window;
    // The page is replaced before the repeat check below. A second metrics request with page 0
    // therefore compares equal to the page on show and is ignored.
    if (shellId == metrics_ui_component) applicationId = metrics_ui_monitor_component;
    // A refused request is only logged; the caller sees 0 as for a show.
    auto shellIt = shells_.find(shellId);
    if (shellIt == shells_.end()) {
        Logger::LogError(lifecycle_component, L"Request recieved to show unknown shell UI");
        return 0;
    }
    UIShellParticipantRecord& shell = *shellIt->second;
    if (shell.state == UI_LoadFailed || shell.state == UI_PrerequisitesMissing) {
        Logger::LogError(lifecycle_component,
                         shell.state == UI_LoadFailed
                             ? L"Request recieved to show shell UI that we failed to preload"
                             : L"Request recieved to show shell UI with un-preloadable prerequisites ");
        return 0;
    }
    if (shell.state == UI_NotSupported) {
        Logger::LogError(lifecycle_component, L"OnShow request for shell %d refused: state %d", shellId, shell.state);
        return 0;
    }
    // Shell state, page and mode must all match. A shell showing page 5 that is asked for page 0
    // passes on and returns to its default page, which is what OnHide relies on when only a page
    // is hidden.
    if (shell.state == UI_Shown && shell.currentApplicationId == applicationId && shell.uiMode == uiMode) {
        // A repeated request (the in-game popup's hotkey held down) changes nothing.
        Logger::LogWarning(lifecycle_component, applicationId == 0
                                                    ? L"Request recieved to show already shown shell"
                                                    : L"Request recieved to show already shown application");
        return 0;
    }
    UIApplicationParticipantRecord* application = nullptr;
    if (applicationId != 0) {
        auto appIt = applications_.find(applicationId);
        if (appIt == applications_.end()) {
            Logger::LogError(lifecycle_component, L"Request recieved to show unknown application UI");
            return 0;
        }
        const int state = appIt->second->GetState(shellId);
        if (state == UI_LoadFailed || state == UI_PrerequisitesMissing || state == UI_NotSupported) {
            Logger::LogError(lifecycle_component,
                             state == UI_LoadFailed
                                 ? L"Request recieved to show application UI that we failed to preload"
                             : state == UI_PrerequisitesMissing
                                 ? L"Request recieved to show application UI with un-preloadable prerequisites "
                                 : L"Request recieved to show application that is not supported in the shell");
            return 0;
        }
        application = appIt->second.get();
    }
    // A UI still to build needs its runtimes first; one whose runtimes cannot
    // be had is never built.
    if (shell.state == UI_NotLoaded && !PreloadPrerequisiteRuntimes(shell.participant)) {
        // The state is recorded so that the next request for this shell is refused by the check
        // above without trying the runtimes again.
        shell.state = UI_PrerequisitesMissing;
        return 0;
    }
    if (application && application->GetState(shellId) == UI_NotLoaded &&
        !PreloadPrerequisiteRuntimes(application->participant)) {
        application->SetState(shellId, UI_PrerequisitesMissing);
        return 0;
    }
    // The page the shell showed until now is hidden by this request.
    if (shell.state == UI_Shown)
        NotifyRuntimesUIChange(shellId, shell.currentApplicationId, shellId, applicationId);
    else
        NotifyRuntimesUIChange(0, 0, shellId, applicationId);
    // From here on the request is carried out, so a pending preload or unload must not fire in the
    // middle of it.
    KillPreloadTimer();
    KillUnloadTimer();
    // The short way needs a running loop and both parts built. A built shell with an unbuilt page
    // 7 takes the long way, which then builds only page 7.
    if (runner_ && shell.state != UI_NotLoaded && (!application || application->GetState(shellId) != UI_NotLoaded))
        emit runner_.load()->ShowOnUIThread(this, &shell, application);
    else
        ShowNotPreloadedUI(shell, application, uiMode);
    return 0;
}

void Lifecycle::OnHide(int shellId, int applicationId) {
    if (shellId == 0) shellId = launcher_ui_component;
    auto shellIt = shells_.find(shellId);
    if (shellIt == shells_.end()) {
        Logger::LogError(lifecycle_component, L"Request recieved to hide unknown shell UI");
        return;
    }
    UIShellParticipantRecord& shell = *shellIt->second;
    // Without a runner there is no event loop that could carry out the hide.
    if (shell.state != UI_Shown || !runner_) {
        Logger::LogWarning(lifecycle_component, L"Request recieved to hide shell that is not shown");
        return;
    }
    // Hiding a page leaves its shell shown on its default page.
    if (applicationId != 0) {
        // The given page is not compared with the one on show: a non-zero id sends the shell to
        // page 0, subject to the refusals in OnShow. No timer is armed on this path, as the shell
        // stays visible.
        OnShow(shellId, 0);
        return;
    }
    // Kept before the hide clears it, so the runtimes learn which page went away along with the
    // shell.
    int shownApplication = shell.currentApplicationId;
    emit runner_.load()->HideOnUIThread(this, &shell);
    NotifyRuntimesUIChange(shellId, shownApplication, 0, 0);
    // Has to follow the hide, since the timers depend on no shell being shown any more.
    ArmTimersAfterHide();
}

} // namespace Core
