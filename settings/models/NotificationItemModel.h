#pragma once
// One entry of the launcher's notification list, read only; the list model
// sets its read flag.
#include <QObject>
#include <QString>

struct NotificationRecord;

namespace UI_Launcher {

class NotificationItemModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRead READ isRead CONSTANT)
    Q_PROPERTY(bool isLinkAvailable READ isLinkAvailable CONSTANT)
    Q_PROPERTY(bool isAppIdAvailable READ isAppIdAvailable CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(int msgId READ msgId CONSTANT)

public:
    NotificationItemModel(const NotificationRecord& record, QString title, QString description,
                          QObject* parent = nullptr);

    bool isRead() const { return read_; }
    bool isLinkAvailable() const { return !link_.isEmpty(); }
    bool isAppIdAvailable() const { return appId_ != 0; }
    QString title() const { return title_; }
    QString description() const { return description_; }
    int msgId() const { return msgId_; }
    QString link() const { return link_; }
    int appId() const { return appId_; }
    void SetRead(bool read) { read_ = read; }

private:
    bool read_;
    int msgId_;
    QString title_;
    QString description_;
    QString link_;
    int appId_;
};

} // namespace UI_Launcher
