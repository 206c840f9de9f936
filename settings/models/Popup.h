#pragma once
// The in-game popup shell (id 32): the overlay in which the popup pages and
// the recording toolbar's pages show over a running game. It builds the
// window's QML context with its models, sizes the panel by the game's
// desktop when it shows, and asks the recording host to close its toolbar
// when it hides.
#include <QPointer>
#include <QString>

#include <functional>

#include "AppViewModel.h"
#include "IUIShellLifecycleParticipant.h"
#include "PopupModel.h"
#include "PopupNotificationItem.h"

namespace Core {
class EventManager;
struct GameInfo;
} // namespace Core
namespace Runtime {
class Notifications;
}

namespace UI_Popup {

// What the popup's models are made over; each must outlive the shell.
struct PopupParts {
    PopupModel::Services model;
    // The popup pages; by default the lifecycle's list.
    UI_Common::AppViewModel::ApplicationSource applications;
    // The running game's record; false when none is known.
    std::function<bool(Core::GameInfo* out)> gameInfo;
    // A command word for the recording host's command tool; false on failure.
    std::function<bool(const QString& word)> runDvrCommand;
    // The product type (2 workstation).
    std::function<int()> productType;
    Runtime::Notifications* notifications = nullptr;
    Core::EventManager* eventManager = nullptr;
};

class Popup final : public Foundations::IUIShellLifecycleParticipant {
public:
    explicit Popup(PopupParts parts);
    ~Popup();
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    // The panel's width for the smaller side of the game's desktop.
    static int PanelWidthFor(int smallerSide);

    void RegisterQmlTypes() override;
    void UnregisterEvents() override {}
    void RegisterEvents() override {}
    void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) override;
    int ConnectModel(QQmlEngine* engine, QQmlContext** context) override;
    QQmlContext* GetContext() override { return context_; }
    void OnShow() override;
    void OnHide() override;
    QString GetQmlUrl() override { return QStringLiteral("qrc:/Qml/Launcher/PopupWindow.qml"); }
    void NavigateToDefault() override;
    void NavigateToApplication(int applicationId) override;
    int GetShellId() override;
    void UnloadModels() override;

    PopupModel* GetPopupModel() const { return model_; }
    UI_Common::AppViewModel* GetAppViewModel() const { return apps_; }
    UI_Launcher::PopupNotificationItem* GetPopupNotificationItem() const { return notification_; }

private:
    PopupParts parts_;
    // The models belong to the UI thread's application object and may go
    // with it: the shell only watches them.
    QPointer<PopupModel> model_;
    QPointer<UI_Common::AppViewModel> apps_;
    QPointer<UI_Launcher::PopupNotificationItem> notification_;
    QQmlContext* context_ = nullptr;
};

} // namespace UI_Popup
