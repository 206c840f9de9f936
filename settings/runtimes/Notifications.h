#pragma once
// The notifications runtime: numbered messages from the driver, display,
// tuning, recording and installer events and from other programs' copy-data
// records become notifications: toasted (or shown as tray balloons where the
// system has no toasts), stored in the registry with their arrival time and
// read state, restored at Preload, forgotten after their expiry, and listed
// for the launcher. A notification's action opens its page.
#include <QByteArrayList>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include "EventManagerClient.h"
#include "IRuntimeLifecycleParticipant.h"
#include "NotificationMessages.h"
#include "RecursiveLock.h"

namespace Core {
class EventManager;
}

struct NotificationRecord {
    bool isRead = false;
    int msgId = -1;
    QString message;
    QString category;
    QDateTime time;
    QString link;
    int appId = 0;
};

namespace Runtime {

class Notifications final : public Foundations::IRuntimeLifecycleParticipant, public Core::EventManagerClient {
public:
    // The copy-data record 0x404 carries its parameter text in a buffer of
    // this many bytes, the terminator included.
    static constexpr size_t kParameterBufferBytes = 512;

    Notifications();
    ~Notifications();

    int Initialize() override;
    bool Preload() override;
    void Unload() override;
    void Destroy() override;
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override;
    void Unpause() override;
    int GetId() override;
    void QueryRestoreToFactory(int* flags, int* asyncId) override;
    void RestoreToFactory() override {}
    int OnEvent(const EventArgs* args) override;

    QString GetMessageText(int msgId);
    QString GetCategory(int msgId);
    bool IsKnownMessage(int msgId);
    bool IsToastMessage(int msgId);
    bool IsToastAllowed(int msgId);
    bool IsToastEnabled(bool refresh);
    void SetToastEnabled(bool enabled);
    QList<NotificationRecord> GetNotifications();
    bool FindLatest(int msgId, NotificationRecord* out);
    bool GetLatestToastNotification(NotificationRecord* out, bool markRead);
    bool MarkAsRead(int msgId);
    void MarkAllAsRead();
    bool DeleteNotification(int msgId, bool storedValueOnly);
    void DeleteAllNotifications();
    void Activate(int msgId);

    // Where the system has no toasts, a notification is shown as a balloon of
    // the tray icon; the tray hands its balloon here. The OS type (3 and 4
    // have toasts) comes from the system services.
    void SetBalloon(std::function<void(const QString& title, const QString& text)> balloon);
    void SetOSTypeSource(std::function<int()> osType);

private:
    void Arrive(int msgId);
    void ExpirySweep();
    bool IsExpired(const QDateTime& time) const;
    bool WriteStoredValue(int msgId, const QString& data);
    MessageInputs Inputs() const;
    int ReadCopyData(const EventArgs* args, bool recorder);
    void Show(const QString& category, const QString& message);

    bool toastEnabled_ = false;
    bool listLoaded_ = false;
    int expiryTimerId_ = -1;
    int expiryHours_ = 10;
    bool subscribed_ = false;
    Core::RecursiveLock lock_;
    Core::EventManager* eventManager_ = nullptr;
    QHash<int, QDateTime> pendingTimes_;
    QList<NotificationRecord> notifications_;
    QByteArrayList parameters_;
    QString recorderText_;
    std::function<void(const QString&, const QString&)> balloon_;
    std::function<int()> osType_;
};

} // namespace Runtime
