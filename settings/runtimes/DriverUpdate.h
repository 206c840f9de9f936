#pragma once
// The driver update runtime: the installed driver's facts, the periodic and
// the asked-for check against the maker's manifest, and the driver switch's
// view of the machine (GPUs whose package runs as the gaming or the
// professional driver). Outcomes reach the launcher's page model as
// QK_EVENT_DRIVER_RESPONSE; the offered builds stay here for it to read.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "DriverBuild.h"
#include "EventManagerClient.h"
#include "InstallerCommandLine.h"
#include "InternetRequestStop.h"
#include "PackageDownload.h"
#include "IRuntimeLifecycleParticipant.h"

namespace Core {
class GPUInfo;
}

namespace Runtime {

class DriverUpdate final : public Foundations::IRuntimeLifecycleParticipant, public Core::EventManagerClient {
public:
    DriverUpdate();
    ~DriverUpdate();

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

    QVector<DriverBuild> GetBuilds();
    bool IsGamingDriver() const { return gamingDriver_; }
    bool IsWhqlDriver() const { return whql_; }
    bool IsDriverSwitchSupported() const { return driverSwitchSupported_; }
    QString GetInstalledSoftwareVersion();
    QString GetInstalledReleaseVersion();
    QVector<DriverBuild> GetSwitchDrivers();
    QVector<DriverBuild> GetUninstallDrivers();
    QVector<DriverBuild> GetHRQDrivers();
    QString GetManifestUrl();

    // Starts the maker's installer for a build on a worker thread: mode 0
    // updates to an offered build, 1 switches to a package on the machine,
    // 2 and 3 switch to or install a package of the driver-switch manifest.
    void InstallBuild(int buildIndex, int updateFlag, int mode, int uninstallIndex);
    // Hands an offered build to the maker's install manager.
    void UpdateDriver(int buildIndex);

    // The refused check's text, for the page model.
    static const char* AdminRequiredText();

    // Wait until no check (or installation request) runs; for shutdown and tests.
    void JoinCheck();
    void JoinInstall();

private:
    void RegisterEvents();
    void UnregisterEvents();
    void DetectDriverSwitch();
    void ReadInstalledFacts(const Core::GPUInfo& gpu);
    void ChooseManifestUrl();
    void SearchForUpdate(bool switchCheck);
    // Ends the check for good: a manifest download waiting for its server is
    // given up, then the check thread is joined.
    void StopCheck();
    // Ends installation requests for good: a package download waiting for
    // its server is broken off and a running self-extractor ended, then the
    // install thread is joined.
    void StopInstall();
    void RunCheck(bool switchCheck);
    bool DownloadManifest(QString* path);
    void ReadSwitchableDrivers();
    void ArmCheckTimer(uint32_t seconds);
    void KillCheckTimer();
    void OnCheckTimer();
    uint32_t GetCheckDelaySeconds();
    bool IsReleaseVersionUnchanged();
    void WriteUpdateDriverTime();
    void PrepareAndLaunchInstaller(int buildIndex, int updateFlag, int mode, int uninstallIndex);
    bool DownloadInstaller(const PackageSource& source, const QString& fileName, const QString& folder);
    void LaunchInstaller(const QString& installer, InstallMode mode, const DriverBuild& source, int updateFlag,
                         const DriverBuild* uninstall);
    void EndMultiDisplayTool();
    bool LaunchElevated(const QString& program, const QString& parameters);
    bool LaunchInstallManager(bool download, bool whql);
    void OnInstallManagerReply(const EventArgs& args);

    std::mutex mutex_; // the lists and texts the page model reads
    int checkTimerId_ = 0;
    // When the check is due: a period longer than one timer event takes
    // several events.
    QDateTime checkDueUtc_;
    QVector<DriverBuild> builds_;
    QString manifestUrl_;
    // serverIP: a download server an administrator set; empty for the maker's.
    QString serverOverride_;
    QString deviceId_;
    QString revisionId_;
    QString softwareVersion_;
    QString releaseVersion_;
    QString osName_;
    std::thread checkThread_;
    std::thread installThread_;
    InternetRequestStop packageStop_;
    // Set when the runtime ends: a self-extractor still running is ended.
    HANDLE installStop_ = nullptr;
    std::atomic<bool> checkInProgress_{false};
    // Set when the runtime ends: a manifest download in flight is given up.
    std::atomic<bool> stopping_{false};
    bool notifyRead_ = false;
    bool notify_ = false;
    std::atomic<bool> whql_{false};
    std::atomic<bool> driverSwitchSupported_{false};
    std::atomic<bool> gamingDriver_{false};
    QVector<DriverBuild> switchList_;
    QVector<DriverBuild> uninstallList_;
    QVector<DriverBuild> driverSwitchList_;
    QStringList deviceIds_;
    QStringList revisionIds_;
};

} // namespace Runtime
