#include "PopupNotificationItem.h"

#include <QDesktopServices>
#include <QUrl>

#include "ComponentId.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Lifecycle.h"
#include "ModelThread.h"
#include "Notifications.h"

namespace UI_Launcher {

PopupNotificationItem::PopupNotificationItem(Runtime::Notifications* runtime, Core::EventManager* eventManager,
                                             QObject* parent)
    : QObject(parent), runtime_(runtime), eventManager_(eventManager) {
    if (eventManager_)
        eventManager_->RegisterForEvent(Core::popup_notification_ui_component, Core::QK_POPUP_NOTIFICATION_UPDATE,
                                        this);
    Refresh();
}

PopupNotificationItem::~PopupNotificationItem() {
    if (eventManager_)
        eventManager_->UnregisterForEvent(Core::popup_notification_ui_component, Core::QK_POPUP_NOTIFICATION_UPDATE,
                                          this);
}

int PopupNotificationItem::OnEvent(const EventArgs* args) {
    if (args && args->eventId == Core::QK_POPUP_NOTIFICATION_UPDATE) RunOnModelThread(this, [this] { Refresh(); });
    return 0;
}

void PopupNotificationItem::Refresh() {
    NotificationRecord record;
    if (!runtime_ || !runtime_->GetLatestToastNotification(&record, true)) return;
    title_ = record.category;
    description_ = record.message;
    msgId_ = record.msgId;
    link_ = record.link;
    appId_ = record.appId;
    emit popupNotificationItemChanged();
}

void PopupNotificationItem::GoToLink() {
    QUrl url(link_);
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) QDesktopServices::openUrl(url);
}

void PopupNotificationItem::GoToApp() { Core::Lifecycle::PostShowRequest(Core::launcher_ui_component, appId_); }

} // namespace UI_Launcher
