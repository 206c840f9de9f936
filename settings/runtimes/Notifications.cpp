/*
 * Turns incoming events into numbered messages and keeps the resulting notifications in memory and
 * in the registry. OnEvent picks a message id and fills parameters_ or recorderText_, Inputs hands
 * these to the message table, and Arrive builds the record, shows it and stores its time. Until
 * Preload has run, arrivals are held only as times in pendingTimes_; Preload then merges them over
 * the stored ones into notifications_. Methods call each other with lock_ held, so the lock has to
 * stay recursive. Initialize subscribes to the events and Destroy undoes that.
 */
#include "Notifications.h"

#include <cstring>
#include <map>

#include <QStringList>

#include "ComponentId.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemUtils.h"
#include "ToastNotification.h"

namespace Runtime {

using Core::Logger;
using Core::notifications_runtime_component;

namespace {

const WCHAR kQkKey[] = u"SOFTWARE\\Qvx\\Qk";
// One value per notification: the name is the message id in decimal, the data is the arrival time
// as Qt text, followed by _read once it has been read. Preload parses exactly what Arrive and
// MarkAsRead write.
const WCHAR kStoreKey[] = u"SOFTWARE\\Qvx\\Qk\\Notification";
const WCHAR kOverlayKey[] = u"SOFTWARE\\Qvx\\Qk\\OverlayNotification";
// 24 * 3600 * 1000 ms, one day. The expiry limit is counted in hours, so a listed record can
// outlive its limit until the next sweep.
constexpr UINT kExpiryTimerMs = 86400000;
constexpr uint32_t kLauncherPreferences = 0x8082;
constexpr int kLauncherShell = 12;

// Initialize and Destroy both walk this table, so an id added here is registered and unregistered
// together. It also needs a case in OnEvent before it can raise a message. WM_CREATE raises none;
// it starts the expiry timer.
const uint32_t kEvents[] = {Core::QK_EVENT_OWB_EVENTID,
                            Core::QK_EVENT_OWB_DVR_EVENTID,
                            Core::QK_EVENT_BOOTUP_NOTIFICATION_EVENTID,
                            Core::QK_EVENT_VIDEO_PLAYING_ON_BATTERY,
                            Core::QK_EVENT_CVN_TEMPERATURE_LIMITS_EXCEEDED,
                            0x1F7,
                            0x808E,
                            WM_COPYDATA,
                            0x404,
                            0x405,
                            Core::QK_EVENT_PELLIX_INSTALL,
                            WM_CREATE};

// Registry value names come from here for writing and deleting alike, and Preload reads them back
// with toInt in base 10, so the form must stay plain decimal.
QString IdName(int msgId) { return QString::number(msgId); }

std::u16string Wide(const QString& s) { return s.toStdU16String(); }

} // namespace

// Until SetOSTypeSource supplies a real source the type is 4, which makes Show use toasts. The
// lock has to be initialized here because every later method that takes it relies on that.
Notifications::Notifications() : osType_([] { return 4; }) { lock_.Initialize(); }

// Nothing is unregistered here. Destroy has to run first, because the event manager was given this
// object's pointer.
Notifications::~Notifications() { lock_.Close(); }

// An empty function is accepted: Show then only logs that there is no balloon.
void Notifications::SetBalloon(std::function<void(const QString&, const QString&)> balloon) {
    Core::ScopedLock guard(&lock_);
    balloon_ = std::move(balloon);
}

void Notifications::SetOSTypeSource(std::function<int()> osType) {
    Core::ScopedLock guard(&lock_);
    osType_ = std::move(osType);
}

// Returns 1 only when the component is not available. When all notifications are hidden it still
// returns 0 but leaves eventManager_ null and subscribed_ false, so no event is registered, no
// timer is started and Destroy has nothing to undo.
int Notifications::Initialize() {
    if (!Core::ServiceLocator::GetRegistryConfig()->IsComponentAvailable(notifications_runtime_component)) {
        Logger::LogError(notifications_runtime_component, L"Initialize (NOTIFICATIONS NOT SUPPORTED)");
        return 1;
    }
    WCHAR hideAll[260] = {};
    // The size is passed in bytes, 520 for 260 characters. Only the exact lower-case text true
    // hides everything, unlike the toast setting, which IsToastEnabled compares without regard to
    // case.
    if (Utilities::ReadRegistryString(kQkKey, u"Qk_Hide_All_Notification", hideAll, sizeof hideAll, false) &&
        std::u16string(hideAll) == u"true") {
        toastEnabled_ = false;
        return 0;
    }
    eventManager_ = Core::ServiceLocator::GetEventManager();
    if (eventManager_) {
        for (uint32_t id : kEvents) eventManager_->RegisterForEvent(notifications_runtime_component, id, this);
        subscribed_ = true;
    }
    // Reads the setting from the registry; the member starts out false, so without this call no
    // toast would be shown.
    toastEnabled_ = IsToastEnabled(true);
    DWORD hours = 0;
    // Without a stored value the limit stays at the default of 10 hours. A stored 0 makes every
    // record expire at once, since IsExpired compares with >=.
    if (Utilities::ReadRegistryDword(kQkKey, u"Qk_Notification_Expiry", &hours, false))
        expiryHours_ = static_cast<int>(hours);
    return 0;
}

// Rebuilds the list in two passes: first all stored values are parsed into maps keyed by id, then
// each time that has not expired becomes a record. The maps are ordered, so restored records stand
// in ascending id order, and later arrivals are appended behind them.
bool Notifications::Preload() {
    Core::ScopedLock guard(&lock_);
    std::map<std::u16string, std::u16string> values;
    Utilities::ReadRegistryValues(HKEY_CURRENT_USER, kStoreKey, &values);
    std::map<int, QDateTime> storedTime;
    std::map<int, bool> storedRead;
    for (const auto& [name, data] : values) {
        bool ok = false;
        const int id = QString::fromStdU16String(name).toInt(&ok, 10);
        const QString text = QString::fromStdU16String(data);
        // The time text holds no underscore, so one part means unread and two parts mean a time
        // and its read mark. With three or more parts the time stays invalid and the value is
        // skipped below.
        const QStringList parts = text.split(QLatin1Char('_'));
        QDateTime time;
        if (parts.size() == 1) {
            time = QDateTime::fromString(text, Qt::TextDate);
        } else if (parts.size() == 2) {
            time = QDateTime::fromString(parts[0], Qt::TextDate);
            storedRead[id] = parts[1] == QLatin1String("read");
        }
        // A value another program or an older version left malformed is
        // skipped, never guessed at.
        if (!ok || !time.isValid()) {
            Logger::LogError(notifications_runtime_component, L"Skipped stored notification value %ls",
                             QString::fromStdU16String(name).toStdWString().c_str());
            // The read mark was noted before the checks, so it has to be taken back. A name that
            // is no number parses as id 0 and would otherwise leave a mark under that id.
            storedRead.erase(id);
            continue;
        }
        storedTime[id] = time;
    }
    // Arrivals from before the load are newer than anything stored under the same id, so their
    // times replace the stored ones.
    for (auto it = pendingTimes_.cbegin(); it != pendingTimes_.cend(); ++it) storedTime[it.key()] = it.value();

    // No translation is loaded in this application yet, so restored records
    // carry no text until they are built again.
    const bool translationsLoaded = false;
    const MessageInputs inputs = Inputs();
    for (const auto& [id, time] : storedTime) {
        if (IsExpired(time)) {
            // Only the registry value goes; the expired id was never turned into a record in this
            // pass.
            DeleteNotification(id, true);
            continue;
        }
        // Keeps the rule of one record per id when Preload runs again over a filled list. Because
        // Arrive keeps the same rule, the loop can stop at the first match.
        for (int i = 0; i < notifications_.size(); ++i)
            if (notifications_[i].msgId == id) {
                notifications_.removeAt(i);
                break;
            }
        NotificationRecord r;
        r.isRead = storedRead.count(id) ? storedRead[id] : false;
        r.msgId = id;
        if (translationsLoaded) {
            r.message = NotificationMessages::GetMessageText(id, inputs);
            r.category = NotificationMessages::GetCategory(id);
        }
        r.time = time;
        r.appId = NotificationMessages::GetAppId(id);
        notifications_.append(r);
    }
    // The overlay hint (215) belongs to the in-game overlay, which the
    // system services report; until they do, it is not raised.
    listLoaded_ = true;
    return true;
}

void Notifications::Unload() { Logger::LogDebug(notifications_runtime_component, L"Unload"); }

// Does nothing unless Initialize subscribed, and nothing on a second call, because subscribed_ is
// cleared at the end.
void Notifications::Destroy() {
    Core::ScopedLock guard(&lock_);
    if (!eventManager_ || !subscribed_) return;
    for (uint32_t id : kEvents) eventManager_->UnregisterForEvent(notifications_runtime_component, id, this);
    // The timer's id doubles as its event id, so it is unregistered apart from the table. Setting
    // it back to -1 keeps OnEvent from matching it again.
    if (expiryTimerId_ > 0) {
        eventManager_->UnregisterForEvent(notifications_runtime_component, static_cast<uint32_t>(expiryTimerId_), this);
        eventManager_->KillTimerEvent(expiryTimerId_);
        expiryTimerId_ = -1;
    }
    subscribed_ = false;
}

void Notifications::Pause() { Logger::LogDebug(notifications_runtime_component, L"Pause"); }

void Notifications::Unpause() { Logger::LogDebug(notifications_runtime_component, L"Unpause"); }

int Notifications::GetId() { return notifications_runtime_component; }

void Notifications::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 1;
    if (asyncId) *asyncId = 0;
}

// Reads a record made of a 4-byte id followed by text: UTF-16 for the recorder, single bytes
// otherwise. Returns the id and leaves the text in recorderText_ or parameters_ for Inputs. A
// missing record clears the old text, while a malformed one leaves it as it was; both return -1.
int Notifications::ReadCopyData(const EventArgs* args, bool recorder) {
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(static_cast<intptr_t>(args->lParam));
    if (!record || !record->lpData) {
        if (recorder)
            recorderText_.clear();
        else
            parameters_.clear();
        return -1;
    }
    const auto* bytes = static_cast<const char*>(record->lpData);
    const size_t size = record->cbData;
    // The id and a terminated text, all inside the record; anything else is
    // ignored and changes nothing.
    int32_t id = -1;
    if (size < sizeof id) return -1;
    // Copied rather than read through a cast pointer, since the sender's buffer need not be
    // aligned for an int32_t.
    std::memcpy(&id, bytes, sizeof id);
    if (recorder) {
        std::u16string text;
        bool terminated = false;
        // The test on at + 1 keeps both bytes of each character inside the record. For a
        // two-letter text in a 10-byte record, the letters are at 4 and 6 and the terminator at 8;
        // with 9 bytes the terminator is cut and the record is ignored.
        for (size_t at = sizeof id; at + 1 < size; at += 2) {
            char16_t c;
            std::memcpy(&c, bytes + at, 2);
            if (c == 0) {
                terminated = true;
                break;
            }
            text.push_back(c);
        }
        if (!terminated) {
            Logger::LogError(notifications_runtime_component, L"Ignored DVR Msg record of %u bytes", record->cbData);
            return -1;
        }
        recorderText_ = QString::fromStdU16String(text);
        Logger::LogDebug(notifications_runtime_component, L"DVR Msg ID is %d: ", id);
        return id;
    }
    const char* text = bytes + sizeof id;
    // The search covers only the bytes after the id. A record of exactly 4 bytes leaves none to
    // search, so it is ignored too.
    const void* end = std::memchr(text, 0, size - sizeof id);
    if (!end) {
        Logger::LogError(notifications_runtime_component, L"Ignored OLM Msg record of %u bytes", record->cbData);
        return -1;
    }
    size_t length = static_cast<size_t>(static_cast<const char*>(end) - text);
    // The parameter text has a buffer of 512 bytes: a longer one is cut.
    length = std::min(length, kParameterBufferBytes - 1);
    Logger::LogDebug(notifications_runtime_component, L"OLM Msg ID is %d: ", id);
    parameters_.clear();
    // Empty pieces are dropped, so a;;b gives two parameters, a and b, and an empty text gives
    // none.
    for (const QByteArray& piece : QByteArray(text, static_cast<int>(length)).split(';'))
        if (!piece.isEmpty()) parameters_.append(piece);
    return id;
}

// Runs in two steps: the switch turns the event into a message id and stores its parameters, then
// the message table decides whether that id is known. Events without a message leave msgId at -1.
// The return value is 0 in every case.
int Notifications::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    Core::ScopedLock guard(&lock_);
    // Compared before the switch because the timer's event id is only known at run time. The test
    // for > 0 keeps the unset -1 from matching event 0xFFFFFFFF after the cast.
    if (expiryTimerId_ > 0 && args->eventId == static_cast<uint32_t>(expiryTimerId_)) {
        ExpirySweep();
        return 0;
    }
    int msgId = -1;
    switch (args->eventId) {
    case 0x1F7: msgId = 503; break;
    case 0x404:
        Logger::LogDebug(notifications_runtime_component, L"OLM Msg is received");
        msgId = ReadCopyData(args, false);
        break;
    case 0x405:
        Logger::LogDebug(notifications_runtime_component, L"DVR Msg is received");
        msgId = ReadCopyData(args, true);
        break;
    case Core::QK_EVENT_VIDEO_PLAYING_ON_BATTERY: msgId = 501; break;
    case Core::QK_EVENT_CVN_TEMPERATURE_LIMITS_EXCEEDED: msgId = 502; break;
    case 0x808E:
        // Cleared first so that parameters of an earlier message cannot end up in this one. An
        // lParam of 7 then gives the single parameter 7, and 0 gives none.
        parameters_.clear();
        if (args->lParam != 0) {
            Logger::LogDebug(notifications_runtime_component, L"OLM Msg ID is %d: ", 505);
            parameters_.append(QByteArray::number(static_cast<qlonglong>(args->lParam)));
        }
        msgId = 505;
        break;
    case Core::QK_EVENT_PELLIX_INSTALL:
        parameters_.clear();
        if (args->lParam != 0) {
            Logger::LogDebug(notifications_runtime_component, L"INSTALL Msg ID is %d: ", 216);
            parameters_.append(QByteArray::number(static_cast<qlonglong>(args->lParam)));
        }
        msgId = 216;
        break;
    case Core::QK_EVENT_OWB_EVENTID:
    case Core::QK_EVENT_OWB_DVR_EVENTID:
    case Core::QK_EVENT_BOOTUP_NOTIFICATION_EVENTID:
        // These events carry the message id itself in lParam. Only the low 32 bits count, read as
        // signed, so 0xFFFFFFFF becomes -1.
        msgId = static_cast<int32_t>(static_cast<uint32_t>(args->lParam));
        break;
    default: break;
    }
    // Inputs has to be taken after the switch, since it copies the parameters that were just
    // stored.
    if (NotificationMessages::IsKnown(msgId, Inputs())) {
        Arrive(msgId);
    } else if (args->eventId == WM_CREATE && expiryTimerId_ <= 0 && subscribed_ && eventManager_) {
        // The timer is started once, so this registration has done its work. If the timer cannot
        // be created, expiryTimerId_ stays -1 and no sweep runs.
        eventManager_->UnregisterForEvent(notifications_runtime_component, WM_CREATE, this);
        int timerId = -1;
        if (eventManager_->CreateTimerEvent(kExpiryTimerMs, &timerId) != 0 || timerId <= 0) {
            Logger::LogError(notifications_runtime_component, L"Failed to create notification timer");
        } else {
            expiryTimerId_ = timerId;
            eventManager_->RegisterForEvent(notifications_runtime_component, static_cast<uint32_t>(timerId), this);
        }
    }
    return 0;
}

// Called by OnEvent with lock_ held. Replaces any earlier notification with the same id, so a
// repeated message moves to the end of the list as unread with a new time.
void Notifications::Arrive(int msgId) {
    const MessageInputs inputs = Inputs();
    NotificationRecord r;
    r.msgId = msgId;
    r.message = NotificationMessages::GetMessageText(msgId, inputs);
    r.category = NotificationMessages::GetCategory(msgId);
    r.time = QDateTime::currentDateTime();
    r.appId = NotificationMessages::GetAppId(msgId);
    // Must come before the new value is written: it also deletes the registry value of that name,
    // and run later it would remove the fresh one.
    if (listLoaded_) DeleteNotification(msgId, false);
    if (NotificationMessages::IsInToastSet(msgId)) {
        // Hiding toasts suppresses only the display; the notification is still stored and listed.
        if (toastEnabled_ && IsToastAllowed(msgId)) Show(r.category, r.message);
        WriteStoredValue(msgId, r.time.toString(Qt::TextDate));
    }
    if (listLoaded_)
        notifications_.append(r);
    else
        pendingTimes_[msgId] = r.time;
    if (eventManager_)
        eventManager_->PostEvent(Core::QK_EVENT_NOTIFICATION_RUNTIME_VALUE_CHANGED, 0, static_cast<int64_t>(msgId));
}

// OnEvent still holds lock_ here, so a balloon function must not wait for another thread that
// needs this object.
void Notifications::Show(const QString& category, const QString& message) {
    const int os = osType_ ? osType_() : 0;
    if (os == 3 || os == 4) {
        // The temporary strings live until the call returns, so the pointers are valid during it
        // and no longer.
        ShowToastNotification(Wide(category).c_str(), Wide(message).c_str());
        return;
    }
    if (balloon_)
        balloon_(category, message);
    else
        Logger::LogDebug(notifications_runtime_component, L"No tray balloon for a notification");
}

bool Notifications::IsExpired(const QDateTime& time) const {
    // With the default of 10 hours, 36000 seconds are added: a notification from 08:00 expires at
    // 18:00 sharp. The product is taken in 64 bits so a large hour count cannot overflow. An
    // invalid time never expires.
    return time.isValid() && QDateTime::currentDateTime() >= time.addSecs(static_cast<qint64>(expiryHours_) * 3600);
}

void Notifications::ExpirySweep() {
    Core::ScopedLock guard(&lock_);
    const int before = notifications_.size();
    // Walks backwards so that removing an entry does not shift those still to be checked.
    for (int i = notifications_.size() - 1; i >= 0; --i) {
        if (!IsExpired(notifications_[i].time)) continue;
        Utilities::DeleteRegistryValue(kStoreKey, Wide(IdName(notifications_[i].msgId)).c_str());
        notifications_.removeAt(i);
    }
    // Listeners are told only when something was really removed.
    if (notifications_.size() != before && eventManager_) eventManager_->PostEvent(Core::QK_NOTIFICATION_CLEANUP, 0, 0);
}

bool Notifications::WriteStoredValue(int msgId, const QString& data) {
    return Utilities::WriteRegistryString(kStoreKey, Wide(IdName(msgId)).c_str(), Wide(data).c_str());
}

// Callers hold lock_, as this copies the parameters last received. Message text therefore depends
// on when it is asked for; listed records keep the text built at their arrival.
MessageInputs Notifications::Inputs() const {
    MessageInputs in;
    in.parameters = parameters_;
    in.recorderText = recorderText_;
    in.workstation = Core::ServiceLocator::GetRegistryConfig()->GetProductType() == 2;
    // The hotkey manager and the system services are not part of this
    // application yet: no hotkey text, and message 59 names no adapter.
    in.hasGpu = false;
    return in;
}

QString Notifications::GetMessageText(int msgId) {
    Core::ScopedLock guard(&lock_);
    return NotificationMessages::GetMessageText(msgId, Inputs());
}

QString Notifications::GetCategory(int msgId) { return NotificationMessages::GetCategory(msgId); }

bool Notifications::IsKnownMessage(int msgId) {
    Core::ScopedLock guard(&lock_);
    return NotificationMessages::IsKnown(msgId, Inputs());
}

bool Notifications::IsToastMessage(int msgId) { return NotificationMessages::IsInToastSet(msgId); }

// Looks up one machine-wide value per message, for example ToastNotification_503_Hide. Only the
// number 1 hides the toast; a missing value or another number allows it.
bool Notifications::IsToastAllowed(int msgId) {
    DWORD hide = 0;
    const std::u16string name = Wide(QStringLiteral("ToastNotification_%1_Hide").arg(msgId));
    return !(Utilities::ReadRegistryDwordMachine(kQkKey, name.c_str(), &hide, sizeof hide, false) && hide == 1);
}

// Without refresh this is the cached state. With it the registry is read again, and a missing or
// empty value counts as enabled.
bool Notifications::IsToastEnabled(bool refresh) {
    Core::ScopedLock guard(&lock_);
    if (!refresh) return toastEnabled_;
    toastEnabled_ = true;
    WCHAR value[260] = {};
    if (Utilities::ReadRegistryString(kQkKey, u"Qk_Hide_Toast_Notification", value, sizeof value, false) && value[0] &&
        QString::fromStdU16String(value).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        toastEnabled_ = false;
    return toastEnabled_;
}

void Notifications::SetToastEnabled(bool enabled) {
    Core::ScopedLock guard(&lock_);
    if (enabled == toastEnabled_) return;
    toastEnabled_ = enabled;
    // The stored setting says hide, so its text is the opposite of the flag: enabled is written as
    // false.
    Utilities::WriteRegistryString(kQkKey, u"Qk_Hide_Toast_Notification", enabled ? u"false" : u"true");
}

QList<NotificationRecord> Notifications::GetNotifications() {
    Core::ScopedLock guard(&lock_);
    return notifications_;
}

bool Notifications::FindLatest(int msgId, NotificationRecord* out) {
    Core::ScopedLock guard(&lock_);
    // Later arrivals stand further back, so the search starts at the end.
    for (int i = notifications_.size() - 1; i >= 0; --i)
        if (notifications_[i].msgId == msgId) {
            if (out) *out = notifications_[i];
            return true;
        }
    return false;
}

// Searches the loaded list from its end for a message of the toast set. When the list is empty or
// not yet loaded, it falls back to an arrival noted in pendingTimes_. Returns false when neither
// has one; out may be null.
bool Notifications::GetLatestToastNotification(NotificationRecord* out, bool markRead) {
    Core::ScopedLock guard(&lock_);
    if (listLoaded_ && !notifications_.isEmpty()) {
        for (int i = notifications_.size() - 1; i >= 0; --i) {
            if (!NotificationMessages::IsInToastSet(notifications_[i].msgId)) continue;
            // Copied before the marking, so the caller sees the read state as it was until now.
            if (out) *out = notifications_[i];
            if (markRead) MarkAsRead(notifications_[i].msgId);
            return true;
        }
        return false;
    }
    if (pendingTimes_.isEmpty()) return false;
    const int id = pendingTimes_.cbegin().key();
    // Only a time was noted for this id, so the record is put together here. Nothing is written to
    // the registry on this path.
    if (out) {
        *out = NotificationRecord{};
        out->isRead = markRead;
        out->msgId = id;
        out->message = NotificationMessages::GetMessageText(id, Inputs());
        out->category = NotificationMessages::GetCategory(id);
        out->time = QDateTime::currentDateTime();
        out->appId = NotificationMessages::GetAppId(id);
    }
    return true;
}

// Returns true only when an unread record was changed; an unknown id and one already read both
// give false.
bool Notifications::MarkAsRead(int msgId) {
    Core::ScopedLock guard(&lock_);
    for (NotificationRecord& r : notifications_) {
        if (r.msgId != msgId || r.isRead) continue;
        r.isRead = true;
        // The original arrival time is written again, so reading a notification does not extend
        // its life.
        WriteStoredValue(msgId, r.time.toString(Qt::TextDate) + QStringLiteral("_read"));
        return true;
    }
    return false;
}

void Notifications::MarkAllAsRead() {
    Core::ScopedLock guard(&lock_);
    for (NotificationRecord& r : notifications_) {
        if (r.isRead) continue;
        r.isRead = true;
        WriteStoredValue(r.msgId, r.time.toString(Qt::TextDate) + QStringLiteral("_read"));
    }
}

// With storedValueOnly the list is left alone and the result is always true. Otherwise record and
// value go together, and an id that is not listed returns false with the registry untouched.
bool Notifications::DeleteNotification(int msgId, bool storedValueOnly) {
    Core::ScopedLock guard(&lock_);
    const std::u16string name = Wide(IdName(msgId));
    if (storedValueOnly) {
        Utilities::DeleteRegistryValue(kStoreKey, name.c_str());
        return true;
    }
    for (int i = 0; i < notifications_.size(); ++i)
        if (notifications_[i].msgId == msgId) {
            notifications_.removeAt(i);
            Utilities::DeleteRegistryValue(kStoreKey, name.c_str());
            return true;
        }
    return false;
}

void Notifications::DeleteAllNotifications() {
    Core::ScopedLock guard(&lock_);
    // The names come from the list, so the values have to be deleted before it is cleared.
    for (const NotificationRecord& r : notifications_)
        Utilities::DeleteRegistryValue(kStoreKey, Wide(IdName(r.msgId)).c_str());
    notifications_.clear();
}

// Carries out the action tied to a message. An id of -1 stands for the latest toast, which is also
// marked as read; an id given directly is not marked. Ids without a case do nothing.
void Notifications::Activate(int msgId) {
    Core::ScopedLock guard(&lock_);
    if (msgId == -1) {
        NotificationRecord latest;
        if (!GetLatestToastNotification(&latest, true)) return;
        msgId = latest.msgId;
    }
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    switch (msgId) {
    case 101: {
        const QString tool = Core::ServiceLocator::GetRegistryConfig()->GetCliToolPath();
        if (tool.isEmpty()) return;
        // The path is quoted because it may contain spaces. The line is a local string since
        // CreateProcessW requires a writable buffer.
        std::u16string line = Wide(QStringLiteral("\"%1\" start dashboard LeafName=Leaf_Juxtral").arg(tool));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                           &pi)) {
            // The tool runs on by itself; closing the handles only gives up this process's hold on
            // it.
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        return;
    }
    case 105:
    case 106:
        if (events) events->PostEvent(Core::WMQK_SHOW, kLauncherShell, 47);
        return;
    case 214:
        if (events) events->PostEvent(Core::WMQK_SHOW, kLauncherShell, 52);
        return;
    case 502:
        if (events) events->PostEvent(Core::WMQK_SHOW, kLauncherShell, 13);
        return;
    case 501:
        // The video runtime's battery option belongs to the video page, which
        // this application does not have yet.
        return;
    case 108:
        Logger::LogError(notifications_runtime_component, L"RestartSystem function is called");
        if (MessageBoxW(nullptr,
                        u"You must restart your computer before the new settings will take effect.\n\nDo you want to "
                        u"restart your computer now.",
                        u"Restart!!!", MB_ICONINFORMATION | MB_YESNO) == IDYES)
            Utilities::RestartSystem();
        return;
    case 109:
        if (events) {
            // The launcher is asked to show itself before the preferences event is posted, so the
            // two are queued in that order.
            events->PostEvent(Core::WMQK_SHOW, kLauncherShell, 0);
            events->PostEvent(kLauncherPreferences, 1, 0);
        }
        return;
    default: return;
    }
}

} // namespace Runtime
