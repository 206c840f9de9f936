#pragma once
// The notification the in-game popup shows (context property
// "popupNotificationItem"): the latest toast-set one, refreshed when a toast
// is clicked. The event comes on the main thread and is handed to the
// item's own thread.
#include <QObject>
#include <QString>

#include "EventManagerClient.h"

namespace Core {
class EventManager;
}
namespace Runtime {
class Notifications;
}

namespace UI_Launcher {

class PopupNotificationItem : public QObject, public Core::EventManagerClient {
    Q_OBJECT
    Q_PROPERTY(bool isError READ isError CONSTANT)
    Q_PROPERTY(bool isLinkAvailable READ isLinkAvailable CONSTANT)
    Q_PROPERTY(bool isAppIdAvailable READ isAppIdAvailable CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)

public:
    PopupNotificationItem(Runtime::Notifications* runtime, Core::EventManager* eventManager, QObject* parent = nullptr);
    ~PopupNotificationItem() override;

    bool isError() const { return error_; }
    bool isLinkAvailable() const { return !link_.isEmpty(); }
    bool isAppIdAvailable() const { return appId_ != 0; }
    QString title() const { return title_; }
    QString description() const { return description_; }
    int msgId() const { return msgId_; }
    int OnEvent(const EventArgs* args) override;

    Q_INVOKABLE void GoToLink();
    Q_INVOKABLE void GoToApp();

signals:
    void popupNotificationItemChanged();

private:
    void Refresh();

    Runtime::Notifications* runtime_;
    Core::EventManager* eventManager_;
    bool error_ = false;
    int msgId_ = -1;
    QString title_ = QStringLiteral("");
    QString description_ = QStringLiteral("");
    QString link_ = QStringLiteral("");
    int appId_ = 0;
};

} // namespace UI_Launcher
