#include "NotificationViewModel.h"

#include <QDesktopServices>
#include <QUrl>

#include "ComponentId.h"
#include "EventIds.h"
#include "EventManager.h"
#include "ModelThread.h"
#include "NotificationItemModel.h"
#include "Notifications.h"

namespace UI_Launcher {

namespace {

constexpr uint32_t kEvents[] = {Core::QK_EVENT_NOTIFICATION_RUNTIME_VALUE_CHANGED, Core::QK_NOTIFICATION_CLEANUP,
                                Core::QK_POPUP_NOTIFICATION_UPDATE};

NotificationItemModel* Item(QObject* object) { return static_cast<NotificationItemModel*>(object); }

} // namespace

NotificationViewModel::NotificationViewModel(Runtime::Notifications* runtime, Core::EventManager* eventManager,
                                             QObject* parent)
    : BaseUiModel(parent), runtime_(runtime), eventManager_(eventManager) {
    if (eventManager_)
        for (uint32_t id : kEvents) eventManager_->RegisterForEvent(Core::notifications_ui_component, id, this);
}

NotificationViewModel::~NotificationViewModel() {
    if (eventManager_)
        for (uint32_t id : kEvents) eventManager_->UnregisterForEvent(Core::notifications_ui_component, id, this);
}

void NotificationViewModel::setVisible(bool value) {
    if (value && rebuild_) Rebuild();
    BaseUiModel::setVisible(value);
}

NotificationItemModel* NotificationViewModel::MakeItem(const NotificationRecord& record) {
    // A record restored before the translations were loaded has no texts:
    // the runtime's table gives them now.
    if (record.message.isEmpty() && record.category.isEmpty() && runtime_)
        return new NotificationItemModel(record, runtime_->GetCategory(record.msgId),
                                         runtime_->GetMessageText(record.msgId), this);
    return new NotificationItemModel(record, record.category, record.message, this);
}

NotificationItemModel* NotificationViewModel::Find(int msgId) const {
    for (QObject* object : items_)
        if (Item(object)->msgId() == msgId) return Item(object);
    return nullptr;
}

bool NotificationViewModel::RemoveFirst(int msgId) {
    NotificationItemModel* item = Find(msgId);
    if (!item) return false;
    items_.removeOne(item);
    // QML may still hold the object until it reads the new list.
    item->deleteLater();
    return true;
}

void NotificationViewModel::Rebuild() {
    for (QObject* object : items_) object->deleteLater();
    items_.clear();
    if (runtime_)
        for (const NotificationRecord& record : runtime_->GetNotifications()) {
            items_.prepend(MakeItem(record));
            emit notificationListChanged();
        }
    rebuild_ = false;
}

int NotificationViewModel::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    const uint32_t eventId = args->eventId;
    const int64_t lParam = args->lParam;
    RunOnModelThread(this, [this, eventId, lParam] { Handle(eventId, lParam); });
    return 0;
}

void NotificationViewModel::Handle(uint32_t eventId, int64_t lParam) {
    const int msgId = eventId == Core::QK_EVENT_NOTIFICATION_RUNTIME_VALUE_CHANGED ? static_cast<int>(lParam) : -1;
    NotificationRecord record;
    if (runtime_ && runtime_->IsKnownMessage(msgId) && runtime_->FindLatest(msgId, &record)) {
        RemoveFirst(msgId);
        UpdateUnreadNotificationItemCount();
        emit notificationListChanged();
        emit notificationListChanged();
        items_.prepend(MakeItem(record));
        if (!record.isRead) UpdateUnreadNotificationItemCount();
        emit notificationListChanged();
        return;
    }
    if (eventId == Core::QK_NOTIFICATION_CLEANUP) {
        rebuild_ = true;
    } else if (eventId == Core::QK_POPUP_NOTIFICATION_UPDATE && runtime_) {
        NotificationRecord latest;
        if (runtime_->GetLatestToastNotification(&latest, true)) MarkAsRead(latest.msgId);
    }
}

int NotificationViewModel::ListCount() { return items_.size(); }

void NotificationViewModel::MarkAsRead(int msgId_) {
    if (NotificationItemModel* item = Find(msgId_)) {
        item->SetRead(true);
        if (runtime_) runtime_->MarkAsRead(msgId_);
    }
    UpdateUnreadNotificationItemCount();
    RefreshUI();
}

void NotificationViewModel::GoToLink(int msgId_) {
    NotificationItemModel* item = Find(msgId_);
    if (!item || item->link().isEmpty()) return;
    // Only web addresses leave for the browser: a stored link is outside input.
    QUrl url(item->link());
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) QDesktopServices::openUrl(url);
}

void NotificationViewModel::GoToApp(int msgId_) {
    if (runtime_) runtime_->Activate(msgId_);
}

void NotificationViewModel::DeleteNotification(int msgId_, bool isRuntimeCleanUpRequired_) {
    RemoveFirst(msgId_);
    if (isRuntimeCleanUpRequired_ && runtime_) runtime_->DeleteNotification(msgId_, false);
    UpdateUnreadNotificationItemCount();
    emit notificationListChanged();
}

void NotificationViewModel::DeleteNotification(int msgId_) { DeleteNotification(msgId_, true); }

void NotificationViewModel::DeleteAllNotification(bool isRuntimeCleanUpRequired_) {
    while (!items_.isEmpty()) items_.takeLast()->deleteLater();
    if (isRuntimeCleanUpRequired_ && runtime_) runtime_->DeleteAllNotifications();
    UpdateUnreadNotificationItemCount();
    emit notificationListChanged();
}

void NotificationViewModel::DeleteAllNotification() { DeleteAllNotification(true); }

bool NotificationViewModel::MarkAllAsRead() {
    for (QObject* object : items_) Item(object)->SetRead(true);
    unread_ = 0;
    emit unreadItemCountChanged();
    if (runtime_) runtime_->MarkAllAsRead();
    return !items_.isEmpty();
}

void NotificationViewModel::RefreshUI() {
    QList<QObject*> kept = items_;
    items_.clear();
    emit notificationListChanged();
    items_ = kept;
    emit notificationListChanged();
}

void NotificationViewModel::UpdateUnreadNotificationItemCount() {
    int unread = 0;
    for (QObject* object : items_)
        if (!Item(object)->isRead()) ++unread;
    unread_ = unread;
    emit unreadItemCountChanged();
}

} // namespace UI_Launcher
