#pragma once
// The launcher's driver update page (context property "driverUpdate"): the
// installed version, the offered builds or drivers after a check, the error
// of a failed check, and the requests to check, update, switch or install.
// The check's answer comes on the main thread and is handed to the model's
// own thread.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "EventManagerClient.h"

namespace Core {
class EventManager;
}

namespace UI_Launcher {

class DriverUpdateRuntime;
struct DriverBuildTexts;

class DriverUpdateModel : public QObject, public Core::EventManagerClient {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> buildDetailsList READ buildDetailsList NOTIFY buildDetailsListChanged)
    Q_PROPERTY(QString currentVersionToDisplay READ currentVersionToDisplay WRITE setCurrentVersionToDisplay NOTIFY
                   currentVersionToDisplayChanged)
    Q_PROPERTY(QString actualCurrentVersion READ actualCurrentVersion WRITE setActualCurrentVersion NOTIFY
                   actualCurrentVersionChanged)
    Q_PROPERTY(bool UpdateAvailable READ UpdateAvailable WRITE setUpdateAvailable NOTIFY isUpdateAvailable)
    Q_PROPERTY(QString Error READ Error WRITE setError NOTIFY isError)
    Q_PROPERTY(bool isGamingMode READ isGamingMode WRITE setIsGamingMode NOTIFY isGamingModeChanged)
    Q_PROPERTY(QList<QObject*> availableDriversList READ availableDriversList NOTIFY availableDriversListChanged)
    Q_PROPERTY(bool DriverAvailable READ DriverAvailable WRITE setDriverAvailable NOTIFY isDriverAvailable)
    Q_PROPERTY(bool switchEnabled READ switchEnabled WRITE setSwitchEnabled NOTIFY switchEnabledChanged)
    Q_PROPERTY(bool unInstallSupport READ unInstallSupport WRITE setUnInstallSupport NOTIFY unInstallSupportChanged)

public:
    DriverUpdateModel(DriverUpdateRuntime& runtime, Core::EventManager* eventManager, QObject* parent = nullptr);
    ~DriverUpdateModel() override;

    QList<QObject*> buildDetailsList() const { return buildDetails_; }
    QString currentVersionToDisplay() const { return currentVersionToDisplay_; }
    QString actualCurrentVersion() const { return actualCurrentVersion_; }
    bool UpdateAvailable() const { return updateAvailable_; }
    QString Error() const { return error_; }
    bool isGamingMode() const { return gamingMode_; }
    QList<QObject*> availableDriversList() const { return availableDrivers_; }
    bool DriverAvailable() const { return driverAvailable_; }
    bool switchEnabled() const { return switchEnabled_; }
    bool unInstallSupport() const { return unInstallSupport_; }

    void setCurrentVersionToDisplay(const QString& value);
    void setActualCurrentVersion(const QString& value);
    void setUpdateAvailable(bool value);
    void setError(const QString& value);
    void setIsGamingMode(bool value);
    void setDriverAvailable(bool value);
    void setSwitchEnabled(bool value);
    void setUnInstallSupport(bool value);

    int OnEvent(const EventArgs* args) override;
    // The answer of a check: wParam not 0 when something was found, else
    // lParam the error (0 none).
    void OnDriverResponse(uint64_t wParam, int64_t lParam);

signals:
    void isUpdateAvailable(bool UpdateAvailable);
    void updateReleaseNotes(int ReleaseNotes);
    void isError(QString ErrorMsg);
    void buildDetailsListChanged();
    void currentVersionToDisplayChanged();
    void actualCurrentVersionChanged();
    void isGamingModeChanged(bool modeType);
    void availableDriversListChanged();
    void isDriverAvailable(bool DriverAvailable);
    void switchEnabledChanged(bool enbale);
    void unInstallSupportChanged(bool support);

private:
    Q_INVOKABLE int BuildListCount();

public:
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void updateDriver(int value_);
    Q_INVOKABLE void updateSelectedDriverType(int typeOfBuild_, int typeOfUpdate);
    Q_INVOKABLE QStringList GetSwitchModeDrivers();
    Q_INVOKABLE QStringList GetUninstallModeDrivers();
    Q_INVOKABLE void checkForDrivers();
    Q_INVOKABLE void switchDriver(int typeOfBuild_, int typeOfUpdate);
    Q_INVOKABLE void switchAndInstallDriver(int typeOfBuild_, int typeOfUpdate, int unInstallBuildIndex);
    Q_INVOKABLE void installDriver(int typeOfBuild_, int typeOfUpdate, int unInstallBuildIndex);

    // The label of a driver's type ("Professional Driver", "Gaming Driver").
    static QString DriverLabel(const DriverBuildTexts& build);

private:
    void PostCheck(const wchar_t* firstLine);
    static void Replace(QList<QObject*>& list);

    DriverUpdateRuntime& runtime_;
    Core::EventManager* eventManager_;
    QList<QObject*> buildDetails_;
    QList<QObject*> availableDrivers_;
    QString currentVersionToDisplay_;
    QString actualCurrentVersion_;
    QString error_;
    bool updateAvailable_ = false;
    bool gamingMode_ = false;
    bool driverAvailable_ = false;
    bool switchEnabled_ = false;
    bool unInstallSupport_ = false;
    bool switchListBuilt_ = false;
    bool uninstallListBuilt_ = false;
    QStringList switchModeDrivers_;
    QStringList uninstallModeDrivers_;
};

} // namespace UI_Launcher
