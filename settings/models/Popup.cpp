#include "Popup.h"

#include "PopupWindow.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

#include "ComponentId.h"
#include "GameInfo.h"
#include "IconSheetProvider.h"
#include "Logger.h"
#include "QkQmlTypes.h"

namespace UI_Popup {

namespace {

constexpr int kShellId = Core::popup_ui_component;
constexpr int kWorkstation = 2;
constexpr int kWindowMode = 1;
const char kIconSheet[] = "iconsheet";

} // namespace

Popup::Popup(PopupParts parts) : parts_(std::move(parts)) {}

Popup::~Popup() {
    delete model_.data();
    delete apps_.data();
    delete notification_.data();
}

int Popup::GetShellId() { return kShellId; }

int Popup::PanelWidthFor(int smallerSide) {
    if (smallerSide <= 768) return 440;
    if (smallerSide < 1440) return 500;
    if (smallerSide < 2160) return 620;
    return 980;
}

void Popup::RegisterQmlTypes() {
    UI_Popup::RegisterInGameWindowType();
    UI_Common::QkQmlTypes::RegisterShellTypes();
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
}

void Popup::GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) {
    if (runtimeIds) runtimeIds->clear();
}

int Popup::ConnectModel(QQmlEngine* engine, QQmlContext** context) {
    if (context) *context = nullptr;
    if (!engine || !context) return -1;
    context_ = new QQmlContext(engine->rootContext(), engine);
    *context = context_;
    context_->setContextProperty(QStringLiteral("shellId"), static_cast<unsigned>(kShellId));
    QObject* application = QCoreApplication::instance();
    model_ = new PopupModel(parts_.model, application);
    model_->setIsWorkstation(parts_.productType && parts_.productType() == kWorkstation);
    context_->setContextProperty(QStringLiteral("shell"), model_);
    apps_ = new UI_Common::AppViewModel(kShellId, parts_.applications);
    context_->setContextProperty(QStringLiteral("apps"), apps_);
    notification_ = new UI_Launcher::PopupNotificationItem(parts_.notifications, parts_.eventManager, application);
    context_->setContextProperty(QStringLiteral("popupNotificationItem"), notification_);
    // The engine owns its image providers; the launcher may have added it.
    if (!engine->imageProvider(QLatin1String(kIconSheet)))
        engine->addImageProvider(QLatin1String(kIconSheet), new UI_Common::IconSheetProvider());
    return 0;
}

void Popup::OnShow() {
    if (apps_) apps_->UpdateAppList();
    if (!model_) return;
    Core::GameInfo game;
    if (parts_.gameInfo && parts_.gameInfo(&game) && game.desktopWidth != -1 && game.desktopHeight != -1) {
        model_->setHeight(game.desktopHeight);
        model_->setWidth(PanelWidthFor(std::min(game.desktopWidth, game.desktopHeight)));
    }
    if (model_->uiMode() == kWindowMode) model_->setVisible(true);
    emit model_->show();
}

void Popup::OnHide() {
    if (model_) {
        model_->setVisible(false);
        emit model_->hide();
    }
    if (!parts_.runDvrCommand || !parts_.runDvrCommand(QStringLiteral("hide_toolbar")))
        Core::Logger::LogError(Core::dvr_ui_component, L"command failed!");
}

void Popup::NavigateToDefault() {
    if (model_) emit model_->navigateToDefault();
}

void Popup::NavigateToApplication(int applicationId) {
    if (!model_) return;
    emit model_->navigateToDefault();
    emit model_->navigateToApp(applicationId);
}

void Popup::UnloadModels() {
    if (model_) {
        emit model_->doClose();
        model_->deleteLater();
    }
    if (apps_) apps_->deleteLater();
    if (notification_) notification_->deleteLater();
    if (context_) context_->deleteLater();
    model_ = nullptr;
    apps_ = nullptr;
    notification_ = nullptr;
    context_ = nullptr;
}

} // namespace UI_Popup
