/*
 * Ties the launcher's models to QML, to Core events and to the window. ConnectModel builds a child
 * context and hangs the models on it, then subscribes, so an event that arrives finds a model to
 * act on. From then on OnEvent turns events into calls and signals on launcherModel_, handed over
 * through RunOnModelThread, while OnShow and OnHide drive the models and the window together.
 * UnloadModels undoes the connection but keeps the registry event's id, so that ConnectModel can
 * run again and reuse it.
 */
#include "Launcher.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>

#include <windows.h>

#include "AppViewModel.h"
#include "BrandingImageProvider.h"
#include "CliTool.h"
#include "ComponentId.h"
#include "DriverUpdateModel.h"
#include "EventIds.h"
#include "EventManager.h"
#include "IconSheetProvider.h"
#include "LauncherModel.h"
#include "LauncherServices.h"
#include "ModelThread.h"
#include "NewsFeedImageProvider.h"
#include "NewsFeedModel.h"
#include "NotificationViewModel.h"
#include "QkQmlTypes.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace UI_Launcher {

namespace {

constexpr int kShellId = Core::launcher_ui_component;
// RegisterEvents and UnregisterEvents both walk this one list, which keeps them paired; an id
// added here also needs its case in OnEvent. The registry event is handled apart because its id is
// known only at run time.
constexpr uint32_t kEvents[] = {Core::QK_EVENT_SYSTEM_TRAY_CHANGED, Core::QK_EVENT_REBOOT_NEEDED,
                                Core::QK_EVENT_RESTORE_TO_FACTORY, Core::QK_EVENT_GD_HOTPLUG};
// QML image addresses name their provider by these ids, so a changed id must be changed in the QML
// as well.
const char kIconSheet[] = "iconsheet";
const char kBrandingImages[] = "brandingImgProvider";
const char kNewsFeedImages[] = "newsfeedip";

// Null without a context, and also while the launcherWindow property is unset or holds something
// other than a window. ConnectModel does not set that property, so callers test the result.
QWindow* ShellWindow(QQmlContext* context) {
    return context
               ? qobject_cast<QWindow*>(context->contextProperty(QStringLiteral("launcherWindow")).value<QObject*>())
               : nullptr;
}

} // namespace

Launcher::Launcher(LauncherParts parts) : parts_(std::move(parts)) {}

// Events are unsubscribed before the registry event is killed, since UnregisterEvents still needs
// its id. A model the application object has already destroyed reads as null through its QPointer,
// and deleting null does nothing. The context belongs to the engine, its parent object.
Launcher::~Launcher() {
    UnregisterEvents();
    if (registryEventId_ && parts_.eventManager) parts_.eventManager->KillRegistryEvent(registryEventId_);
    delete launcherModel_.data();
    delete appViewModel_.data();
    delete notificationViewModel_.data();
    delete newsFeedModel_.data();
}

int Launcher::GetShellId() { return kShellId; }

bool Launcher::IsBuilt(int runtimeId) const { return !parts_.isRuntimeBuilt || parts_.isRuntimeBuilt(runtimeId); }

void Launcher::RegisterQmlTypes() {
    UI_Common::QkQmlTypes::RegisterShellTypes();
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
}

// The subscribed_ flag makes a repeated call harmless. On a reconnect registryEventId_ is already
// set and is subscribed here; on the first connect it is still 0 and CreateComponentRegistryEvent
// subscribes it.
void Launcher::RegisterEvents() {
    if (!parts_.eventManager || subscribed_) return;
    for (uint32_t id : kEvents) parts_.eventManager->RegisterForEvent(kShellId, id, this);
    if (registryEventId_)
        parts_.eventManager->RegisterForEvent(kShellId, static_cast<uint32_t>(registryEventId_), this);
    subscribed_ = true;
}

// Leaves registryEventId_ set, so a later RegisterEvents picks the same registry event up again.
// After UnloadModels, the destructor's own call finds subscribed_ false and returns.
void Launcher::UnregisterEvents() {
    if (!parts_.eventManager || !subscribed_) return;
    for (uint32_t id : kEvents) parts_.eventManager->UnregisterForEvent(kShellId, id, this);
    if (registryEventId_)
        parts_.eventManager->UnregisterForEvent(kShellId, static_cast<uint32_t>(registryEventId_), this);
    subscribed_ = false;
}

// Replaces whatever the caller's list held. The mobile runtime stands outside the loop because its
// availability comes from a different question to the config.
void Launcher::GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) {
    if (!runtimeIds) return;
    runtimeIds->clear();
    Core::RegistryConfig* config = Core::ServiceLocator::GetRegistryConfig();
    for (int id : {Core::notifications_runtime_component, Core::news_feed_runtime_component,
                   Core::driverupdate_runtime_component, Core::infocenter_runtime_component})
        if (config->IsComponentAvailable(id) && IsBuilt(id)) runtimeIds->push_back(id);
    if (config->IsMobileCompanionAvailable() && IsBuilt(Core::mobile_runtime_component))
        runtimeIds->push_back(Core::mobile_runtime_component);
}

// Returns -1 with a null context, and with nothing created, when the engine, the services or the
// driver update runtime is absent; 0 means connected. launcherModel_ must be made before
// driverUpdateModel_, which takes it as an argument.
int Launcher::ConnectModel(QQmlEngine* engine, QQmlContext** context) {
    if (context) *context = nullptr;
    if (!engine || !context || !parts_.services || !parts_.driverUpdate) return -1;
    // A child of the root context, so the names set below stay out of the root context; the engine
    // as parent object destroys it at the latest with itself.
    context_ = new QQmlContext(engine->rootContext(), engine);
    *context = context_;
    context_->setContextProperty(QStringLiteral("shellId"), kShellId);
    QObject* application = QCoreApplication::instance();
    launcherModel_ = new LauncherModel(*parts_.services, application);
    context_->setContextProperty(QStringLiteral("shell"), launcherModel_);
    appViewModel_ = new UI_Common::AppViewModel(kShellId);
    context_->setContextProperty(QStringLiteral("apps"), appViewModel_);
    driverUpdateModel_ = new DriverUpdateModel(*parts_.driverUpdate, parts_.eventManager, launcherModel_);
    context_->setContextProperty(QStringLiteral("driverUpdate"), driverUpdateModel_);
    // The engine owns its image providers; a second launcher context (after
    // an unload) finds them there.
    if (!engine->imageProvider(QLatin1String(kIconSheet)))
        engine->addImageProvider(QLatin1String(kIconSheet), new UI_Common::IconSheetProvider());
    // The logo is looked up when the provider calls the function, not captured at registration.
    if (!engine->imageProvider(QLatin1String(kBrandingImages)))
        engine->addImageProvider(QLatin1String(kBrandingImages), new UI_Common::BrandingImageProvider([] {
                                     return Core::ServiceLocator::GetRegistryConfig()->GetOEMLogo();
                                 }));
    if (!engine->imageProvider(QLatin1String(kNewsFeedImages)))
        engine->addImageProvider(QLatin1String(kNewsFeedImages),
                                 new UI_NewsFeed::NewsFeedImageProvider(parts_.newsFeedFolder));
    notificationViewModel_ = new NotificationViewModel(parts_.notifications, parts_.eventManager, application);
    context_->setContextProperty(QStringLiteral("notificationModel"), notificationViewModel_);
    // The model takes both by reference, so both must exist. Without them newsFeedModel_ stays
    // null, which OnShow, OnHide and UnloadModels allow for.
    if (parts_.newsFeed && parts_.newsFeedSettings) {
        newsFeedModel_ = new UI_NewsFeed::NewsFeedModel(*parts_.newsFeed, *parts_.newsFeedSettings, application);
        context_->setContextProperty(QStringLiteral("newsfeedModel"), newsFeedModel_);
    }
    // Runs before the registry event is created: on a first connect the id is still 0 here, so the
    // event is subscribed once, by its creator. On a reconnect the id is set, this call subscribes
    // it and the creation below is skipped.
    RegisterEvents();
    if (!registryEventId_ && Core::ServiceLocator::GetRegistryConfig()->IsComponentKeyPresent())
        CreateComponentRegistryEvent();
    return 0;
}

// Falls back to the key under Wow6432Node, where 64-bit Windows keeps the software keys of 32-bit
// programs. When both attempts fail the id stays 0 and the launcher runs without following the
// registry.
void Launcher::CreateComponentRegistryEvent() {
    if (!parts_.eventManager) return;
    int id = 0;
    if (parts_.eventManager->CreateRegistryEvent(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq\\J5\\Current", &id) != 0 &&
        parts_.eventManager->CreateRegistryEvent(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vkq\\J5", &id) != 0)
        return;
    registryEventId_ = id;
    parts_.eventManager->RegisterForEvent(kShellId, static_cast<uint32_t>(id), this);
}

// The launcher model is marked visible only in UI mode 1, but its show signal goes out in every
// mode. Reading parts_.services after the model test is sound, since ConnectModel makes no model
// without services.
void Launcher::OnShow() {
    if (launcherModel_ && parts_.services->GetShellUIMode(kShellId) == 1) launcherModel_->setVisible(true);
    if (newsFeedModel_) newsFeedModel_->setVisible(true);
    if (parts_.scheduleNewsCheck) parts_.scheduleNewsCheck(false);
    if (launcherModel_) emit launcherModel_->show();
    if (QWindow* window = ShellWindow(context_)) {
        window->show();
        // Showing alone may leave an already visible window behind others; raising brings it to
        // the front.
        window->raise();
    }
}

void Launcher::OnHide() {
    if (launcherModel_) {
        launcherModel_->setVisible(false);
        emit launcherModel_->hide();
    }
    if (notificationViewModel_) {
        notificationViewModel_->setVisible(false);
        emit notificationViewModel_->hide();
    }
    if (newsFeedModel_) {
        newsFeedModel_->setVisible(false);
        newsFeedModel_->ReportImpressions();
        emit newsFeedModel_->hide();
    }
    if (parts_.scheduleNewsCheck) parts_.scheduleNewsCheck(true);
    if (QWindow* window = ShellWindow(context_)) window->hide();
}

void Launcher::NavigateToDefault() {
    if (launcherModel_) emit launcherModel_->navigateToDefault();
}

// Help is switched off first, so a handler of navigateToApp already reads showHelp as false.
void Launcher::NavigateToApplication(int applicationId) {
    if (!launcherModel_) return;
    launcherModel_->toggleShowHelp(false);
    emit launcherModel_->navigateToApp(applicationId);
}

// doClose goes out while each model is still whole, and deleteLater leaves the destruction to the
// event loop, so a handler still running on a model does not lose it midway.
void Launcher::UnloadModels() {
    for (UI_Common::BaseUiModel* model : std::initializer_list<UI_Common::BaseUiModel*>{
             launcherModel_.data(), notificationViewModel_.data(), newsFeedModel_.data()}) {
        if (!model) continue;
        emit model->doClose();
        model->deleteLater();
    }
    if (appViewModel_) appViewModel_->deleteLater();
    if (context_) context_->deleteLater();
    // A QPointer clears itself only once its object is destroyed, which deleteLater postpones.
    // Clearing by hand keeps OnShow, OnEvent and the destructor off models that are on their way
    // out.
    launcherModel_ = nullptr;
    notificationViewModel_ = nullptr;
    newsFeedModel_ = nullptr;
    appViewModel_ = nullptr;
    driverUpdateModel_ = nullptr;
    context_ = nullptr;
    UnregisterEvents();
}

int Launcher::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    LauncherModel* model = launcherModel_;
    // Compared outside the switch because a run-time id cannot be a case label; the id 0 means
    // there is no registry event.
    if (registryEventId_ && args->eventId == static_cast<uint32_t>(registryEventId_) && model)
        RunOnModelThread(model, [model] { model->RefreshServiceStatus(); });
    switch (args->eventId) {
    case Core::QK_EVENT_RESTORE_TO_FACTORY: OnFactoryRestore(); break;
    case Core::QK_EVENT_GD_HOTPLUG:
        if (model) RunOnModelThread(model, [model] { emit model->refreshAppList(); });
        break;
    case Core::QK_EVENT_SYSTEM_TRAY_CHANGED:
        if (model) {
            // Copied out of args, so the lambda does not depend on args when it runs. The setter
            // neither stores the value in the config nor posts again, so the event cannot circle.
            const bool shown = args->lParam != 0;
            RunOnModelThread(model, [model, shown] { model->setShowSystemTray(shown); });
        }
        break;
    case Core::QK_EVENT_REBOOT_NEEDED:
        // Only pages 0 to 3 are followed: a wParam of 2 opens preference page 2, a wParam of 4 is
        // dropped.
        if (model && args->wParam <= 3) {
            const int page = static_cast<int>(args->wParam);
            RunOnModelThread(model, [model, page] { emit model->navigateToPrefPage(page); });
        }
        break;
    default: break;
    }
    return 0;
}

// The skin and the config are restored first because RefreshAfterFactoryRestore reads both back.
// The event's wParam is not passed in, so each kind of restore takes this same path.
void Launcher::OnFactoryRestore() {
    parts_.services->ResetSkin();
    Core::ServiceLocator::GetRegistryConfig()->RestoreDefaults();
    if (LauncherModel* model = launcherModel_)
        RunOnModelThread(model, [model] { model->RefreshAfterFactoryRestore(); });
    StartCliTool({QStringLiteral("start"), QStringLiteral("icomponent"), QStringLiteral("factory")});
}

} // namespace UI_Launcher
