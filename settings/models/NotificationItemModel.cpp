#include "NotificationItemModel.h"

#include "Notifications.h"

namespace UI_Launcher {

NotificationItemModel::NotificationItemModel(const NotificationRecord& record, QString title, QString description,
                                             QObject* parent)
    : QObject(parent), read_(record.isRead), msgId_(record.msgId), title_(std::move(title)),
      description_(std::move(description)), link_(record.link), appId_(record.appId) {}

} // namespace UI_Launcher
