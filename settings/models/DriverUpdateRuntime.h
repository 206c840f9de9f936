#pragma once
// What the driver update page needs of the driver update runtime. Until that
// runtime is built the launcher gives one that knows no update and no other
// driver: nothing is ever offered that was not found.
#include <QString>
#include <QVector>

namespace UI_Launcher {

// One offered or installed driver package, with texts as the manifest gives
// them.
struct DriverBuildTexts {
    QString driverType;
    QString shownVersion;
    QString internalVersion;
    QString kind;
    QString releaseNotesUrl;
};

class DriverUpdateRuntime {
public:
    virtual ~DriverUpdateRuntime() = default;
    virtual QString GetInstalledSoftwareVersion() = 0;
    virtual QString GetInstalledReleaseVersion() = 0;
    virtual bool IsGamingDriver() = 0;
    virtual bool IsDriverSwitchSupported() = 0;
    virtual QVector<DriverBuildTexts> GetSwitchDrivers() = 0;
    virtual QVector<DriverBuildTexts> GetUninstallDrivers() = 0;
    virtual QVector<DriverBuildTexts> GetHRQDrivers() = 0;
    virtual QVector<DriverBuildTexts> GetBuilds() = 0;
    virtual void UpdateDriver(int buildIndex) = 0;
    virtual void InstallBuild(int buildIndex, int updateType, int mode, int uninstallIndex) = 0;
};

} // namespace UI_Launcher
