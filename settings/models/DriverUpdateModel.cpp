#include "DriverUpdateModel.h"

#include "ComponentId.h"
#include "DriverUpdateItemModel.h"
#include "DriverUpdateRuntime.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Logger.h"
#include "ModelThread.h"

namespace UI_Launcher {

namespace {

constexpr int kComponent = Core::driverupdate_ui_component;

QStringList Entries(const QVector<DriverBuildTexts>& builds) {
    QStringList out;
    for (const DriverBuildTexts& build : builds)
        out << QObject::tr(build.shownVersion.toUtf8().constData()) + QStringLiteral(" - ") +
                   DriverUpdateModel::DriverLabel(build);
    return out;
}

QString Translated(const QString& text) { return QObject::tr(text.toUtf8().constData()); }

} // namespace

DriverUpdateModel::DriverUpdateModel(DriverUpdateRuntime& runtime, Core::EventManager* eventManager, QObject* parent)
    : QObject(parent), runtime_(runtime), eventManager_(eventManager) {
    if (eventManager_) eventManager_->RegisterForEvent(kComponent, Core::QK_EVENT_DRIVER_RESPONSE, this);
    setCurrentVersionToDisplay(runtime_.GetInstalledSoftwareVersion());
    setActualCurrentVersion(runtime_.GetInstalledReleaseVersion());
    setIsGamingMode(runtime_.IsGamingDriver());
    if (!GetSwitchModeDrivers().isEmpty()) setSwitchEnabled(true);
    if (GetUninstallModeDrivers().size() > 1) setUnInstallSupport(true);
}

DriverUpdateModel::~DriverUpdateModel() {
    if (eventManager_) eventManager_->UnregisterForEvent(kComponent, Core::QK_EVENT_DRIVER_RESPONSE, this);
}

QString DriverUpdateModel::DriverLabel(const DriverBuildTexts& build) {
    return build.driverType == QLatin1String("ValtorPro") ? tr("Professional Driver") : tr("Gaming Driver");
}

void DriverUpdateModel::setCurrentVersionToDisplay(const QString& value) {
    if (currentVersionToDisplay_ == value) return;
    currentVersionToDisplay_ = value;
    emit currentVersionToDisplayChanged();
}

void DriverUpdateModel::setActualCurrentVersion(const QString& value) {
    if (actualCurrentVersion_ == value) return;
    actualCurrentVersion_ = value;
    emit actualCurrentVersionChanged();
}

void DriverUpdateModel::setUpdateAvailable(bool value) {
    if (updateAvailable_ == value) return;
    updateAvailable_ = value;
    emit isUpdateAvailable(value);
}

void DriverUpdateModel::setError(const QString& value) {
    if (error_ == value) return;
    error_ = value;
    emit isError(error_);
}

void DriverUpdateModel::setIsGamingMode(bool value) {
    if (gamingMode_ == value) return;
    gamingMode_ = value;
    emit isGamingModeChanged(value);
}

void DriverUpdateModel::setDriverAvailable(bool value) {
    if (driverAvailable_ == value) return;
    driverAvailable_ = value;
    emit isDriverAvailable(value);
}

void DriverUpdateModel::setSwitchEnabled(bool value) {
    if (switchEnabled_ == value) return;
    switchEnabled_ = value;
    emit switchEnabledChanged(value);
}

void DriverUpdateModel::setUnInstallSupport(bool value) {
    if (unInstallSupport_ == value) return;
    unInstallSupport_ = value;
    emit unInstallSupportChanged(value);
}

int DriverUpdateModel::OnEvent(const EventArgs* args) {
    Core::Logger::LogDebug(kComponent, L"DriverUpdateModel::OnEvent is Start");
    if (args && args->eventId == Core::QK_EVENT_DRIVER_RESPONSE) {
        const uint64_t wParam = args->wParam;
        const int64_t lParam = args->lParam;
        RunOnModelThread(this, [this, wParam, lParam] { OnDriverResponse(wParam, lParam); });
    }
    Core::Logger::LogDebug(kComponent, L"DriverUpdateModel::OnEvent is End");
    return 0;
}

void DriverUpdateModel::Replace(QList<QObject*>& list) {
    for (QObject* item : list) item->deleteLater();
    list.clear();
}

void DriverUpdateModel::OnDriverResponse(uint64_t wParam, int64_t lParam) {
    Core::Logger::LogDebug(kComponent, L"QK_DRIVER_CHECK_RESPONSE_EVENT is received wparam is %d and lparam is %d",
                           static_cast<int>(wParam), static_cast<int>(lParam));
    const bool found = wParam != 0;
    driverAvailable_ = found;
    updateAvailable_ = found;
    const bool switchSupported = runtime_.IsDriverSwitchSupported();
    if (found && switchSupported) {
        Replace(availableDrivers_);
        for (const DriverBuildTexts& build : runtime_.GetHRQDrivers())
            availableDrivers_.append(
                new DriverUpdateItemModel(Translated(build.shownVersion) + QLatin1Char(' ') + DriverLabel(build),
                                          Translated(build.internalVersion), Translated(build.driverType),
                                          Translated(build.releaseNotesUrl), this));
        emit availableDriversListChanged();
        emit isDriverAvailable(driverAvailable_);
        return;
    }
    if (found) {
        Replace(buildDetails_);
        for (const DriverBuildTexts& build : runtime_.GetBuilds())
            buildDetails_.append(new DriverUpdateItemModel(Translated(build.shownVersion),
                                                           Translated(build.internalVersion), Translated(build.kind),
                                                           Translated(build.releaseNotesUrl), this));
        emit buildDetailsListChanged();
        emit isUpdateAvailable(updateAvailable_);
        return;
    }
    static const char* const kErrors[] = {
        QT_TR_NOOP("Unable to check for updates. Check your internet connection and try again."),
        QT_TR_NOOP("Unable to connect to the Qvx server and check for updates."),
        QT_TR_NOOP("Unable to get Installer file to launch the requested page."),
        QT_TR_NOOP("The selected driver failed to detect the current configuration."),
        QT_TR_NOOP("Unable to detect Device ID and Revision ID from system."),
        // A check refused for want of administrator rights is answered too,
        // so the page does not wait for an outcome that never comes.
        QT_TR_NOOP("Administrator rights are required to check for driver updates."),
    };
    if (lParam == 0) {
        if (switchSupported)
            emit isDriverAvailable(false);
        else
            emit isUpdateAvailable(false);
    } else if (lParam >= 1 && lParam <= 6) {
        error_ = tr(kErrors[lParam - 1]);
        emit isError(error_);
    } else {
        emit isError(error_);
    }
}

int DriverUpdateModel::BuildListCount() { return buildDetails_.size(); }

void DriverUpdateModel::PostCheck(const wchar_t* firstLine) {
    Core::Logger::LogDebug(kComponent, L"%ls", firstLine);
    if (eventManager_) eventManager_->PostEvent(Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0);
    Core::Logger::LogDebug(kComponent, L"QK_EVENT_CHECK_DRIVER_UPDATE event is sent for Diver Update Runtime");
}

void DriverUpdateModel::checkForUpdate() { PostCheck(L"Check For Update"); }
void DriverUpdateModel::checkForDrivers() { PostCheck(L"Check For Driver"); }
void DriverUpdateModel::updateDriver(int value_) { runtime_.UpdateDriver(value_); }

void DriverUpdateModel::updateSelectedDriverType(int typeOfBuild_, int typeOfUpdate) {
    runtime_.InstallBuild(typeOfBuild_, typeOfUpdate, 0, -1);
}

void DriverUpdateModel::switchDriver(int typeOfBuild_, int typeOfUpdate) {
    runtime_.InstallBuild(typeOfBuild_, typeOfUpdate, 1, -1);
}

void DriverUpdateModel::switchAndInstallDriver(int typeOfBuild_, int typeOfUpdate, int unInstallBuildIndex) {
    runtime_.InstallBuild(typeOfBuild_, typeOfUpdate, 2, unInstallBuildIndex);
}

void DriverUpdateModel::installDriver(int typeOfBuild_, int typeOfUpdate, int unInstallBuildIndex) {
    runtime_.InstallBuild(typeOfBuild_, typeOfUpdate, 3, unInstallBuildIndex);
}

QStringList DriverUpdateModel::GetSwitchModeDrivers() {
    if (!switchListBuilt_) {
        switchModeDrivers_ = Entries(runtime_.GetSwitchDrivers());
        switchListBuilt_ = true;
    }
    return switchModeDrivers_;
}

QStringList DriverUpdateModel::GetUninstallModeDrivers() {
    if (!uninstallListBuilt_) {
        uninstallModeDrivers_ = Entries(runtime_.GetUninstallDrivers());
        uninstallListBuilt_ = true;
    }
    return uninstallModeDrivers_;
}

} // namespace UI_Launcher
