// The launcher's notification list and the popup's latest notification over
// the real notifications runtime and registry: order, read state, deletion,
// the runtime's events, and events that arrive on another thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "NotificationItemModel.h"
#include "NotificationViewModel.h"
#include "Notifications.h"
#include "PopupNotificationItem.h"
#include "RegistryUtils.h"
#include "TestApp.h"

namespace {

using UI_Launcher::NotificationItemModel;
using UI_Launcher::NotificationViewModel;
using UI_Launcher::PopupNotificationItem;

const WCHAR kStore[] = u"SOFTWARE\\Qvx\\Qk\\Notification";

std::map<std::u16string, std::u16string> Stored() {
    std::map<std::u16string, std::u16string> values;
    Utilities::ReadRegistryValues(HKEY_CURRENT_USER, kStore, &values);
    return values;
}

std::vector<int> Ids(const QList<QObject*>& list) {
    std::vector<int> ids;
    for (QObject* item : list) ids.push_back(static_cast<NotificationItemModel*>(item)->msgId());
    return ids;
}

class NotificationViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        runtime_.SetOSTypeSource([] { return 4; });
        ASSERT_EQ(runtime_.Initialize(), 0);
        ASSERT_TRUE(runtime_.Preload());
    }
    void TearDown() override { runtime_.Destroy(); }

    // A 0x404 record of a message without parameters, as another program
    // sends it.
    void Arrive(int32_t id) {
        std::vector<char> data(sizeof id + 1, 0);
        std::memcpy(data.data(), &id, sizeof id);
        COPYDATASTRUCT record{0x404, static_cast<DWORD>(data.size()), data.data()};
        EventArgs args{0x404, 0, reinterpret_cast<intptr_t>(&record)};
        runtime_.OnEvent(&args);
    }
    static EventArgs Changed(int id) { return EventArgs{Core::QK_EVENT_NOTIFICATION_RUNTIME_VALUE_CHANGED, 0, id}; }

    Runtime::Notifications runtime_;
};

TEST_F(NotificationViewModelTest, TheListIsBuiltNewestFirstWhenFirstShown) {
    for (int id : {201, 202, 203}) Arrive(id);
    NotificationViewModel model(&runtime_, nullptr);
    QSignalSpy listSpy(&model, &NotificationViewModel::notificationListChanged);
    EXPECT_EQ(model.ListCount(), 0);
    model.setVisible(true);
    EXPECT_EQ(Ids(model.notificationList()), (std::vector<int>{203, 202, 201}));
    EXPECT_EQ(listSpy.count(), 3);
    auto* newest = static_cast<NotificationItemModel*>(model.notificationList().at(0));
    EXPECT_EQ(newest->title(), QStringLiteral("Error"));
    EXPECT_EQ(newest->description(), runtime_.GetMessageText(203));
    EXPECT_FALSE(newest->isRead());
    // Shown again without a clean-up: no rebuild.
    model.setVisible(false);
    model.setVisible(true);
    EXPECT_EQ(listSpy.count(), 3);
}

TEST_F(NotificationViewModelTest, MarkAsReadRecountsAlsoForAnIdNotListed) {
    for (int id : {201, 202}) Arrive(id);
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    QSignalSpy countSpy(&model, &NotificationViewModel::unreadItemCountChanged);
    model.MarkAsRead(999);
    EXPECT_EQ(countSpy.count(), 1);
    EXPECT_EQ(model.unreaditemCount(), 2);
    model.MarkAsRead(202);
    EXPECT_EQ(model.unreaditemCount(), 1);
    EXPECT_TRUE(QString::fromStdU16String(Stored()[u"202"]).endsWith(QStringLiteral("_read")));
    EXPECT_FALSE(QString::fromStdU16String(Stored()[u"201"]).endsWith(QStringLiteral("_read")));
}

TEST_F(NotificationViewModelTest, DeletionRemovesTheStoredValueOnlyWhenAsked) {
    struct Case {
        const char* what;
        std::function<void(NotificationViewModel&)> remove;
        bool storedKept;
    };
    const Case cases[] = {
        {"default", [](NotificationViewModel& m) { m.DeleteNotification(202); }, false},
        {"runtime too", [](NotificationViewModel& m) { m.DeleteNotification(202, true); }, false},
        {"item only", [](NotificationViewModel& m) { m.DeleteNotification(202, false); }, true},
    };
    for (const Case& c : cases) {
        Arrive(202);
        NotificationViewModel model(&runtime_, nullptr);
        model.setVisible(true);
        QSignalSpy listSpy(&model, &NotificationViewModel::notificationListChanged);
        c.remove(model);
        EXPECT_EQ(model.ListCount(), 0) << c.what;
        EXPECT_EQ(listSpy.count(), 1) << c.what;
        EXPECT_EQ(Stored().count(u"202"), c.storedKept ? 1u : 0u) << c.what;
        runtime_.DeleteAllNotifications();
    }
}

TEST_F(NotificationViewModelTest, DeleteAllEmptiesListAndStore) {
    for (int id : {201, 202, 203}) Arrive(id);
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    model.DeleteAllNotification();
    EXPECT_EQ(model.ListCount(), 0);
    EXPECT_EQ(model.unreaditemCount(), 0);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(NotificationViewModelTest, MarkAllAsReadOnAnEmptyListAnswersFalseAndStillCounts) {
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    QSignalSpy countSpy(&model, &NotificationViewModel::unreadItemCountChanged);
    EXPECT_FALSE(model.MarkAllAsRead());
    EXPECT_EQ(countSpy.count(), 1);
    EXPECT_EQ(model.unreaditemCount(), 0);

    Arrive(201);
    const EventArgs changed = Changed(201);
    model.OnEvent(&changed);
    EXPECT_EQ(model.unreaditemCount(), 1);
    EXPECT_TRUE(model.MarkAllAsRead());
    EXPECT_EQ(model.unreaditemCount(), 0);
    EXPECT_TRUE(QString::fromStdU16String(Stored()[u"201"]).endsWith(QStringLiteral("_read")));
}

TEST_F(NotificationViewModelTest, AListedIdThatArrivesAgainMovesToTheTopUnread) {
    for (int id : {201, 202}) Arrive(id);
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    model.MarkAllAsRead();
    Arrive(201);
    const EventArgs changed = Changed(201);
    model.OnEvent(&changed);
    EXPECT_EQ(Ids(model.notificationList()), (std::vector<int>{201, 202}));
    EXPECT_FALSE(static_cast<NotificationItemModel*>(model.notificationList().at(0))->isRead());
    EXPECT_EQ(model.unreaditemCount(), 1);
}

// The event manager calls on the main thread while QML reads the list on the
// UI thread: the change waits for the model's own thread.
TEST_F(NotificationViewModelTest, AnEventFromAnotherThreadChangesTheListOnTheModelsThread) {
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    Arrive(203);
    const EventArgs changed = Changed(203);
    std::thread other([&] { model.OnEvent(&changed); });
    other.join();
    EXPECT_EQ(model.ListCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Ids(model.notificationList()), std::vector<int>{203});
}

TEST_F(NotificationViewModelTest, ACleanUpRebuildsAtTheNextShowing) {
    Arrive(201);
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    Arrive(202);
    const EventArgs cleanup{Core::QK_NOTIFICATION_CLEANUP, 0, 0};
    model.OnEvent(&cleanup);
    EXPECT_EQ(model.ListCount(), 1);
    model.setVisible(false);
    model.setVisible(true);
    EXPECT_EQ(Ids(model.notificationList()), (std::vector<int>{202, 201}));
}

TEST_F(NotificationViewModelTest, PopupItemWithoutNotificationStaysEmpty) {
    PopupNotificationItem item(&runtime_, nullptr);
    EXPECT_TRUE(item.title().isEmpty());
    EXPECT_TRUE(item.description().isEmpty());
    EXPECT_FALSE(item.isLinkAvailable());
    EXPECT_FALSE(item.isAppIdAvailable());
    EXPECT_FALSE(item.isError());
}

TEST_F(NotificationViewModelTest, AToastClickMarksTheLatestReadAndRefreshesPopupAndList) {
    for (int id : {201, 203}) Arrive(id);
    NotificationViewModel model(&runtime_, nullptr);
    model.setVisible(true);
    model.UpdateUnreadNotificationItemCount();
    PopupNotificationItem item(&runtime_, nullptr);
    EXPECT_EQ(item.msgId(), 203);
    QSignalSpy popupSpy(&item, &PopupNotificationItem::popupNotificationItemChanged);
    Arrive(202);
    const EventArgs click{Core::QK_POPUP_NOTIFICATION_UPDATE, 0, 0};
    item.OnEvent(&click);
    model.OnEvent(&click);
    EXPECT_EQ(popupSpy.count(), 1);
    EXPECT_EQ(item.msgId(), 202);
    EXPECT_EQ(item.description(), runtime_.GetMessageText(202));
    EXPECT_TRUE(QString::fromStdU16String(Stored()[u"202"]).endsWith(QStringLiteral("_read")));
}

} // namespace
