/*
 * Keeps the lists and answers that a test sets and tells QML about each change by signal. Data is
 * updated before the signal that announces it, because bindings read it again while the signal is
 * being delivered. List entries are QObjects held as pointers in QVariants and parented to their
 * model. An entry that leaves a list is freed with deleteLater(), so QML code still running on it
 * can finish first.
 */
#include "FakeLauncherModels.h"

#include <utility>

// Sets the members directly and without signals, as nothing can be connected yet. Properties not
// named here keep their zero value: false, 0 or empty.
FakeLauncherModel::FakeLauncherModel(QObject* parent) : QObject(parent) {
    m_companyName = QStringLiteral("Qvx");
    m_allowWebBanner = true;
    m_showSocials = true;
    m_showGeneralSocial = true;
    m_driverUpdateVisible = true;
    m_notificationSupported = true;
    m_driverRuntimeAvailable = true;
    m_installNextAvailable = true;
    m_trayVisible = true;
    m_isNewsfeedSupported = true;
    m_languages = QStringList{QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Français")};
    m_skins = QStringList{QStringLiteral("Default"), QStringLiteral("Alternate")};
    m_overlayHotKey = QStringLiteral("Alt,Z");
    m_qkorbVersion = QStringLiteral("26.12.1");
}

FakeNotificationItem::FakeNotificationItem(int msgId, QString title, QString description, bool isRead, bool link,
                                           QObject* parent)
    : QObject(parent), m_msgId(msgId), m_title(std::move(title)), m_description(std::move(description)),
      m_isRead(isRead), m_isLinkAvailable(link) {}

// Counted afresh on each read, so no separate counter has to be kept in step. It relies on every
// entry being a FakeNotificationItem, as the cast is not checked.
int FakeNotificationModel::unreaditemCount() const {
    int count = 0;
    for (const QVariant& item : m_list)
        if (!qobject_cast<FakeNotificationItem*>(item.value<QObject*>())->m_isRead) ++count;
    return count;
}

void FakeNotificationModel::setVisible(bool value) {
    // Counted before the comparison. The signal goes out even for an unchanged value, because
    // visibleWrites is announced through it too.
    ++m_visibleWrites;
    if (value == m_visible) {
        emit visibleChanged();
        return;
    }
    m_visible = value;
    emit visibleChanged();
}

void FakeNotificationModel::record(const QString& call) {
    m_calls.append(call);
    emit callsChanged();
}

void FakeNotificationModel::clearCalls() {
    m_calls.clear();
    m_visibleWrites = 0;
    emit callsChanged();
}

void FakeNotificationModel::add(int msgId, const QString& title, const QString& description, bool isRead,
                                bool isLinkAvailable) {
    // Since an old entry is taken out before the new one goes in, an id occurs at most once and
    // the search can stop at the first hit. With ids 7, 5 in the list, adding 5 gives 5, 7.
    for (int i = 0; i < m_list.size(); ++i) {
        auto* item = qobject_cast<FakeNotificationItem*>(m_list[i].value<QObject*>());
        if (item->m_msgId == msgId) {
            m_list.removeAt(i);
            item->deleteLater();
            break;
        }
    }
    m_list.prepend(QVariant::fromValue<QObject*>(
        new FakeNotificationItem(msgId, title, description, isRead, isLinkAvailable, this)));
    emit notificationListChanged();
    emit unreadItemCountChanged();
}

bool FakeNotificationModel::MarkAllAsRead() {
    record(QStringLiteral("MarkAllAsRead"));
    // The isRead property has no change signal, so existing rows do not follow this write; they
    // show it once the list is read anew, as after RefreshUI().
    for (const QVariant& item : m_list) qobject_cast<FakeNotificationItem*>(item.value<QObject*>())->m_isRead = true;
    emit unreadItemCountChanged();
    // True for any list with entries, even if all of them had been read before.
    return !m_list.isEmpty();
}

void FakeNotificationModel::RefreshUI() {
    record(QStringLiteral("RefreshUI"));
    // The list is announced empty and then full again, which makes views drop their rows and build
    // new ones. The entries themselves live on.
    const QVariantList kept = m_list;
    m_list.clear();
    emit notificationListChanged();
    m_list = kept;
    emit notificationListChanged();
}

// An unknown id leaves the list as it is, but the call is still recorded and both signals are
// sent.
void FakeNotificationModel::DeleteNotification(int msgId) {
    record(QStringLiteral("Delete:%1").arg(msgId));
    for (int i = 0; i < m_list.size(); ++i) {
        auto* item = qobject_cast<FakeNotificationItem*>(m_list[i].value<QObject*>());
        if (item->m_msgId == msgId) {
            m_list.removeAt(i);
            item->deleteLater();
            break;
        }
    }
    emit unreadItemCountChanged();
    emit notificationListChanged();
}

void FakeNotificationModel::DeleteAllNotification() {
    record(QStringLiteral("DeleteAll"));
    for (const QVariant& item : m_list) item.value<QObject*>()->deleteLater();
    m_list.clear();
    emit unreadItemCountChanged();
    emit notificationListChanged();
}

void FakeNotificationModel::GoToApp(int msgId) { record(QStringLiteral("GoToApp:%1").arg(msgId)); }

void FakeNewsFeedModel::setVisible(bool value) {
    // Recorded as "visible:1" or "visible:0" even when nothing changes; visibleChanged is sent
    // only for a new value.
    m_calls.append(QStringLiteral("visible:%1").arg(value ? 1 : 0));
    emit callsChanged();
    if (value == m_visible) return;
    m_visible = value;
    emit visibleChanged();
}

void FakeNewsFeedModel::setItems(const QStringList& titles, const QStringList& links, const QStringList& backgrounds,
                                 const QStringList& logos) {
    // All four lists are replaced before the single signal, so a page does not read new titles
    // beside old links.
    m_titles = titles;
    m_links = links;
    m_backgrounds = backgrounds;
    m_logos = logos;
    emit newsfeedListChanged();
}

FakeDriverItem::FakeDriverItem(QString display, QString actual, QString build, QString note, QObject* parent)
    : QObject(parent), m_versionNumberToDisplay(std::move(display)), m_actualVersionNumber(std::move(actual)),
      m_buildName(std::move(build)), m_releaseNote(std::move(note)) {}

void FakeDriverUpdateModel::record(const QString& call) {
    m_calls.append(call);
    emit callsChanged();
}

void FakeDriverUpdateModel::rebuild(const QStringList& releases) {
    for (const QVariant& item : m_list) item.value<QObject*>()->deleteLater();
    m_list.clear();
    for (const QString& release : releases) {
        // Missing fields become empty strings: "1.2|1.2.3" gives display "1.2", actual "1.2.3" and
        // an empty build name and note.
        const QStringList f = release.split(QLatin1Char('|'));
        m_list.append(
            QVariant::fromValue<QObject*>(new FakeDriverItem(f.value(0), f.value(1), f.value(2), f.value(3), this)));
    }
    // Both list properties read the same m_list, so both have to be announced.
    emit buildDetailsListChanged();
    emit availableDriversListChanged();
}

void FakeDriverUpdateModel::answerDrivers(bool available, const QStringList& drivers) {
    m_DriverAvailable = available;
    // The list is rebuilt before the answer is sent, so a handler of isDriverAvailable already
    // finds the new entries.
    if (available) rebuild(drivers);
    emit isDriverAvailable(available);
}

void FakeDriverUpdateModel::answer(bool available, const QStringList& releases) {
    m_UpdateAvailable = available;
    if (available) rebuild(releases);
    emit isUpdateAvailable(available);
}

void FakeDriverUpdateModel::answerError(const QString& text) {
    m_Error = text;
    // Sent even when the text is the same as before, so a repeated error reaches the page again.
    emit isError(m_Error);
}

void FakeDriverUpdateModel::updateSelectedDriverType(int build, int type) {
    record(QStringLiteral("updateSelectedDriverType:%1:%2").arg(build).arg(type));
}

void FakeDriverUpdateModel::updateDriver(int value) { record(QStringLiteral("updateDriver:%1").arg(value)); }
