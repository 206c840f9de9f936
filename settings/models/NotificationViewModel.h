#pragma once
// The launcher's notification list (context property "notificationModel"),
// newest first, with its unread count and the read, delete, link and page
// actions. Built from the notifications runtime when the page first shows
// and after a clean-up; between those it follows the runtime one
// notification at a time. The events come on the main thread and are handed
// to the model's own thread, so QML and the events never change the list at
// once.
#include <QList>
#include <QObject>

#include "BaseUiModel.h"
#include "EventManagerClient.h"

namespace Core {
class EventManager;
}
namespace Runtime {
class Notifications;
}
struct NotificationRecord;

namespace UI_Launcher {

class NotificationItemModel;

class NotificationViewModel : public UI_Common::BaseUiModel, public Core::EventManagerClient {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> notificationList READ notificationList NOTIFY notificationListChanged)
    Q_PROPERTY(int unreaditemCount READ unreaditemCount NOTIFY unreadItemCountChanged)

public:
    // With an event manager the model follows the runtime's events.
    NotificationViewModel(Runtime::Notifications* runtime, Core::EventManager* eventManager, QObject* parent = nullptr);
    ~NotificationViewModel() override;

    QList<QObject*> notificationList() const { return items_; }
    int unreaditemCount() const { return unread_; }
    void setVisible(bool value) override;
    int OnEvent(const EventArgs* args) override;

    Q_INVOKABLE int ListCount();
    Q_INVOKABLE void MarkAsRead(int msgId_);
    Q_INVOKABLE void GoToLink(int msgId_);
    Q_INVOKABLE void GoToApp(int msgId_);
    Q_INVOKABLE void DeleteNotification(int msgId_, bool isRuntimeCleanUpRequired_);
    Q_INVOKABLE void DeleteNotification(int msgId_);
    Q_INVOKABLE void DeleteAllNotification(bool isRuntimeCleanUpRequired_);
    Q_INVOKABLE void DeleteAllNotification();
    Q_INVOKABLE bool MarkAllAsRead();
    Q_INVOKABLE void RefreshUI();
    Q_INVOKABLE void UpdateUnreadNotificationItemCount();

signals:
    void notificationListChanged();
    void unreadItemCountChanged();

private:
    void Rebuild();
    void Handle(uint32_t eventId, int64_t lParam);
    NotificationItemModel* MakeItem(const NotificationRecord& record);
    NotificationItemModel* Find(int msgId) const;
    bool RemoveFirst(int msgId);

    Runtime::Notifications* runtime_;
    Core::EventManager* eventManager_;
    bool rebuild_ = true;
    QList<QObject*> items_;
    int unread_ = 0;
};

} // namespace UI_Launcher
