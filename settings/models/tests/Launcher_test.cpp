// The launcher shell: the QML context it builds, the events it turns into
// model changes on the model's own thread, and the unload.
#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>
#include <thread>

#include "ComponentId.h"
#include "DriverUpdateModel.h"
#include "DriverUpdateRuntime.h"
#include "EventIds.h"
#include "FakeLauncherServices.h"
#include "Launcher.h"
#include "LauncherModel.h"
#include "NotificationViewModel.h"
#include "TestApp.h"

namespace {

using UI_Launcher::Launcher;
using UI_Launcher::LauncherModel;

class NoDriverUpdate : public UI_Launcher::DriverUpdateRuntime {
public:
    QString GetInstalledSoftwareVersion() override { return QStringLiteral("24.1.1"); }
    QString GetInstalledReleaseVersion() override { return QString(); }
    bool IsGamingDriver() override { return true; }
    bool IsDriverSwitchSupported() override { return false; }
    QVector<UI_Launcher::DriverBuildTexts> GetSwitchDrivers() override { return {}; }
    QVector<UI_Launcher::DriverBuildTexts> GetUninstallDrivers() override { return {}; }
    QVector<UI_Launcher::DriverBuildTexts> GetHRQDrivers() override { return {}; }
    QVector<UI_Launcher::DriverBuildTexts> GetBuilds() override { return {}; }
    void UpdateDriver(int) override {}
    void InstallBuild(int, int, int, int) override {}
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        UI_Launcher::LauncherParts parts;
        parts.services = &services_;
        parts.driverUpdate = &driverUpdate_;
        parts.scheduleNewsCheck = [this](bool hiding) { newsChecks_.push_back(hiding); };
        launcher_ = std::make_unique<Launcher>(parts);
        ASSERT_EQ(launcher_->ConnectModel(&engine_, &context_), 0);
        ASSERT_NE(context_, nullptr);
        model_ = launcher_->GetLauncherModel();
        ASSERT_NE(model_, nullptr);
    }

    QGuiApplication& app_ = TestApp();
    FakeLauncherServices services_;
    NoDriverUpdate driverUpdate_;
    QQmlEngine engine_;
    std::unique_ptr<Launcher> launcher_;
    std::vector<bool> newsChecks_;
    QQmlContext* context_ = nullptr;
    LauncherModel* model_ = nullptr;
};

TEST_F(LauncherTest, TheWindowsContextHoldsTheModelsByTheirNames) {
    EXPECT_EQ(launcher_->GetShellId(), Core::launcher_ui_component);
    EXPECT_EQ(launcher_->GetQmlUrl(), QStringLiteral("qrc:/Qml/Launcher/Launcher.qml"));
    QQmlComponent component(&engine_);
    component.setData("import QtQuick 2.3\n"
                      "QtObject {\n"
                      "  property int shellNumber: shellId\n"
                      "  property bool tray: shell.showSystemTray\n"
                      "  property bool hasApps: apps !== null\n"
                      "  property int unread: notificationModel.unreaditemCount\n"
                      "  property string version: driverUpdate.currentVersionToDisplay\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create(context_));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("shellNumber").toInt(), 12);
    EXPECT_TRUE(object->property("tray").toBool());
    EXPECT_TRUE(object->property("hasApps").toBool());
    EXPECT_EQ(object->property("unread").toInt(), 0);
    EXPECT_EQ(object->property("version").toString(), QStringLiteral("24.1.1"));
    EXPECT_NE(engine_.imageProvider(QStringLiteral("iconsheet")), nullptr);
    EXPECT_NE(engine_.imageProvider(QStringLiteral("newsfeedip")), nullptr);
    EXPECT_NE(engine_.imageProvider(QStringLiteral("brandingImgProvider")), nullptr);
}

TEST_F(LauncherTest, RebootNoticeOpensOnlyTheFourPreferencePages) {
    QSignalSpy spy(model_, &LauncherModel::navigateToPrefPage);
    for (uint64_t page : {0, 3, 4, 100}) {
        const EventArgs notice{Core::QK_EVENT_REBOOT_NEEDED, page, 0};
        launcher_->OnEvent(&notice);
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 3);
}

TEST_F(LauncherTest, ATrayChangeFromTheMainThreadReachesTheModelOnItsThread) {
    QSignalSpy spy(model_, &LauncherModel::showSystemTrayChanged);
    const EventArgs hidden{Core::QK_EVENT_SYSTEM_TRAY_CHANGED, 0, 0};
    std::thread mainThread([&] { launcher_->OnEvent(&hidden); });
    mainThread.join();
    EXPECT_TRUE(model_->showSystemTray());
    QCoreApplication::processEvents();
    EXPECT_FALSE(model_->showSystemTray());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
}

TEST_F(LauncherTest, NavigationClosesTheHelpAndNamesThePage) {
    model_->toggleShowHelp(true);
    QSignalSpy spy(model_, &LauncherModel::navigateToApp);
    launcher_->NavigateToApplication(47);
    EXPECT_FALSE(model_->showHelp());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 47);
}

TEST_F(LauncherTest, HidingHidesTheModelsAndUnloadingReleasesThem) {
    launcher_->OnShow();
    EXPECT_TRUE(model_->visible());
    launcher_->OnHide();
    EXPECT_FALSE(model_->visible());
    EXPECT_EQ(newsChecks_, (std::vector<bool>{false, true})) << "shown, then hidden";
    QSignalSpy closeSpy(model_, &LauncherModel::doClose);
    QPointer<LauncherModel> model(model_);
    launcher_->UnloadModels();
    EXPECT_EQ(closeSpy.count(), 1);
    EXPECT_EQ(launcher_->GetContext(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.isNull());
}

} // namespace
