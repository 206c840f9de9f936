// The driver update page's model over a runtime double: the check's answers,
// the write rule, the cached driver lists and the install requests' modes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <tuple>
#include <vector>

#include "DriverUpdateItemModel.h"
#include "DriverUpdateModel.h"
#include "DriverUpdateRuntime.h"
#include "TestApp.h"

namespace {

using UI_Launcher::DriverBuildTexts;
using UI_Launcher::DriverUpdateItemModel;
using UI_Launcher::DriverUpdateModel;

class FakeDriverUpdate : public UI_Launcher::DriverUpdateRuntime {
public:
    QString GetInstalledSoftwareVersion() override { return QStringLiteral("24.1.1"); }
    QString GetInstalledReleaseVersion() override { return QStringLiteral("31.0.24001.1"); }
    bool IsGamingDriver() override { return true; }
    bool IsDriverSwitchSupported() override { return switchSupported; }
    QVector<DriverBuildTexts> GetSwitchDrivers() override {
        ++switchAsked;
        return switchDrivers;
    }
    QVector<DriverBuildTexts> GetUninstallDrivers() override { return uninstallDrivers; }
    QVector<DriverBuildTexts> GetHRQDrivers() override { return switchDrivers; }
    QVector<DriverBuildTexts> GetBuilds() override { return builds; }
    void UpdateDriver(int index) override { installs.emplace_back(index, -1, -1, -1); }
    void InstallBuild(int index, int type, int mode, int uninstall) override {
        installs.emplace_back(index, type, mode, uninstall);
    }

    bool switchSupported = false;
    int switchAsked = 0;
    QVector<DriverBuildTexts> switchDrivers{{QStringLiteral("ValtorPro"), QStringLiteral("24.Q1"),
                                             QStringLiteral("31.0.1"), QStringLiteral("Recommended"),
                                             QStringLiteral("https://notes.example/pro")}};
    QVector<DriverBuildTexts> uninstallDrivers;
    QVector<DriverBuildTexts> builds{{QStringLiteral("Valtor"), QStringLiteral("24.2.1"), QStringLiteral("31.0.2"),
                                      QStringLiteral("Optional"), QStringLiteral("https://notes.example/2421")}};
    std::vector<std::tuple<int, int, int, int>> installs;
};

class DriverUpdateModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    FakeDriverUpdate runtime_;
};

TEST_F(DriverUpdateModelTest, StartsFromTheInstalledDriver) {
    DriverUpdateModel model(runtime_, nullptr);
    EXPECT_EQ(model.currentVersionToDisplay(), QStringLiteral("24.1.1"));
    EXPECT_EQ(model.actualCurrentVersion(), QStringLiteral("31.0.24001.1"));
    EXPECT_TRUE(model.isGamingMode());
    EXPECT_TRUE(model.switchEnabled());
    // One driver to uninstall is not a choice.
    EXPECT_FALSE(model.unInstallSupport());
}

TEST_F(DriverUpdateModelTest, DriverListsAreAskedOnceAndNamedByType) {
    DriverUpdateModel model(runtime_, nullptr);
    EXPECT_EQ(model.GetSwitchModeDrivers(), QStringList{QStringLiteral("24.Q1 - Professional Driver")});
    model.GetSwitchModeDrivers();
    EXPECT_EQ(runtime_.switchAsked, 1);
}

TEST_F(DriverUpdateModelTest, ErrorsOfTheCheck) {
    struct Case {
        int64_t lParam;
        const char* text;
    };
    const Case cases[] = {
        {1, "Unable to check for updates. Check your internet connection and try again."},
        {2, "Unable to connect to the Qvx server and check for updates."},
        {3, "Unable to get Installer file to launch the requested page."},
        {4, "The selected driver failed to detect the current configuration."},
        {5, "Unable to detect Device ID and Revision ID from system."},
        {6, "Administrator rights are required to check for driver updates."},
    };
    for (const Case& c : cases) {
        DriverUpdateModel model(runtime_, nullptr);
        QSignalSpy errorSpy(&model, &DriverUpdateModel::isError);
        model.OnDriverResponse(0, c.lParam);
        ASSERT_EQ(errorSpy.count(), 1) << c.lParam;
        EXPECT_EQ(model.Error(), QString::fromUtf8(c.text));
        EXPECT_EQ(errorSpy.at(0).at(0).toString(), QString::fromUtf8(c.text));
        // Past the table the previous text is said again.
        model.OnDriverResponse(0, 7);
        EXPECT_EQ(errorSpy.count(), 2);
        EXPECT_EQ(model.Error(), QString::fromUtf8(c.text));
    }
}

TEST_F(DriverUpdateModelTest, NothingFoundIsSaidOnTheSignalOfTheMode) {
    for (bool switchSupported : {false, true}) {
        runtime_.switchSupported = switchSupported;
        DriverUpdateModel model(runtime_, nullptr);
        QSignalSpy updateSpy(&model, &DriverUpdateModel::isUpdateAvailable);
        QSignalSpy driverSpy(&model, &DriverUpdateModel::isDriverAvailable);
        model.OnDriverResponse(0, 0);
        EXPECT_EQ(updateSpy.count(), switchSupported ? 0 : 1);
        EXPECT_EQ(driverSpy.count(), switchSupported ? 1 : 0);
    }
}

TEST_F(DriverUpdateModelTest, FoundBuildsOrDriversAreListed) {
    DriverUpdateModel builds(runtime_, nullptr);
    QSignalSpy buildSpy(&builds, &DriverUpdateModel::buildDetailsListChanged);
    builds.OnDriverResponse(1, 0);
    EXPECT_EQ(buildSpy.count(), 1);
    EXPECT_TRUE(builds.UpdateAvailable());
    ASSERT_EQ(builds.buildDetailsList().size(), 1);
    auto* build = static_cast<DriverUpdateItemModel*>(builds.buildDetailsList().at(0));
    EXPECT_EQ(build->versionNumberToDisplay(), QStringLiteral("24.2.1"));
    EXPECT_EQ(build->buildName(), QStringLiteral("Optional"));
    EXPECT_EQ(build->releaseNote(), QStringLiteral("https://notes.example/2421"));

    runtime_.switchSupported = true;
    DriverUpdateModel drivers(runtime_, nullptr);
    drivers.OnDriverResponse(1, 0);
    ASSERT_EQ(drivers.availableDriversList().size(), 1);
    auto* driver = static_cast<DriverUpdateItemModel*>(drivers.availableDriversList().at(0));
    EXPECT_EQ(driver->versionNumberToDisplay(), QStringLiteral("24.Q1 Professional Driver"));
    EXPECT_EQ(driver->buildName(), QStringLiteral("ValtorPro"));
    EXPECT_TRUE(drivers.DriverAvailable());
}

TEST_F(DriverUpdateModelTest, WritingTheCurrentValueSignalsNothing) {
    DriverUpdateModel model(runtime_, nullptr);
    QSignalSpy spy(&model, &DriverUpdateModel::isUpdateAvailable);
    model.setUpdateAvailable(false);
    EXPECT_EQ(spy.count(), 0);
    model.setUpdateAvailable(true);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DriverUpdateModelTest, InstallRequestsCarryTheirMode) {
    DriverUpdateModel model(runtime_, nullptr);
    model.updateSelectedDriverType(0, 1);
    model.switchDriver(0, 1);
    model.switchAndInstallDriver(0, 1, 2);
    model.installDriver(0, 1, 3);
    using I = std::tuple<int, int, int, int>;
    EXPECT_EQ(runtime_.installs, (std::vector<I>{I{0, 1, 0, -1}, I{0, 1, 1, -1}, I{0, 1, 2, 2}, I{0, 1, 3, 3}}));
}

} // namespace
