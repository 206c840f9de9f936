#pragma once
// The launcher shell (id 12): builds the launcher window's QML context with
// its models, shows and hides them with the window, follows the events that
// change them and forwards page requests.
#include <QPointer>
#include <QString>

#include <functional>

#include "AppViewModel.h"
#include "DriverUpdateModel.h"
#include "EventManagerClient.h"
#include "IUIShellLifecycleParticipant.h"
#include "LauncherModel.h"
#include "NewsFeedModel.h"
#include "NotificationViewModel.h"

class QObject;

namespace Core {
class EventManager;
}
namespace Runtime {
class Notifications;
}
namespace UI_NewsFeed {
class NewsFeedRuntime;
class NewsFeedSettings;
} // namespace UI_NewsFeed

namespace UI_Launcher {

class DriverUpdateRuntime;
class LauncherServices;

// What the launcher's models are made over; each must outlive the launcher.
struct LauncherParts {
    LauncherServices* services = nullptr;
    DriverUpdateRuntime* driverUpdate = nullptr;
    UI_NewsFeed::NewsFeedRuntime* newsFeed = nullptr;
    UI_NewsFeed::NewsFeedSettings* newsFeedSettings = nullptr;
    Runtime::Notifications* notifications = nullptr;
    Core::EventManager* eventManager = nullptr;
    // The folder the news feed's images are served from.
    QString newsFeedFolder;
    // Whether a runtime id is built; one that is not yet is no prerequisite
    // to wait for. Null: every runtime is.
    std::function<bool(int runtimeId)> isRuntimeBuilt;
    // Tells the news feed whether the launcher is hidden (checks every
    // polling period) or shown (within two hours). Null: nothing to tell.
    std::function<void(bool hiding)> scheduleNewsCheck;
};

class Launcher final : public Foundations::IUIShellLifecycleParticipant, public Core::EventManagerClient {
public:
    explicit Launcher(LauncherParts parts);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    void RegisterQmlTypes() override;
    void UnregisterEvents() override;
    void RegisterEvents() override;
    void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) override;
    int ConnectModel(QQmlEngine* engine, QQmlContext** context) override;
    QQmlContext* GetContext() override { return context_; }
    void OnShow() override;
    void OnHide() override;
    QString GetQmlUrl() override { return QStringLiteral("qrc:/Qml/Launcher/Launcher.qml"); }
    void NavigateToDefault() override;
    void NavigateToApplication(int applicationId) override;
    int GetShellId() override;
    void UnloadModels() override;
    int OnEvent(const EventArgs* args) override;

    LauncherModel* GetLauncherModel() const { return launcherModel_; }
    UI_Common::AppViewModel* GetAppViewModel() const { return appViewModel_; }
    NotificationViewModel* GetNotificationViewModel() const { return notificationViewModel_; }
    DriverUpdateModel* GetDriverUpdateModel() const { return driverUpdateModel_; }
    int GetComponentRegistryEvent() const { return registryEventId_; }

private:
    void CreateComponentRegistryEvent();
    bool IsBuilt(int runtimeId) const;
    void OnFactoryRestore();

    LauncherParts parts_;
    // The models belong to the UI thread's application object and may go
    // with it: the launcher only watches them.
    QPointer<UI_Common::AppViewModel> appViewModel_;
    QPointer<LauncherModel> launcherModel_;
    QPointer<DriverUpdateModel> driverUpdateModel_;
    QPointer<NotificationViewModel> notificationViewModel_;
    QPointer<UI_NewsFeed::NewsFeedModel> newsFeedModel_;
    QQmlContext* context_ = nullptr;
    bool subscribed_ = false;
    int registryEventId_ = 0;
};

} // namespace UI_Launcher
