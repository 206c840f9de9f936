#pragma once
// The launcher's services over the application's own: the registry
// configuration, the skins of the branding resources, the notifications
// runtime, the hotkey and language services, the lifecycle and the event
// manager, and the system facts. What later work builds (the
// news feed) answers as an absent feature until it lands: no news is ever
// invented.
#include "DriverUpdateRuntime.h"
#include "LauncherServices.h"
#include "NewsFeedRuntime.h"

namespace Core {

class CoreLauncherServices final : public UI_Launcher::LauncherServices {
public:
    QStringList GetSupportedLanguages() override;
    int GetCurrentSelectedLanguage() override;
    void SetCurrentLanguage(int index) override;
    bool IsRestartRequired() override;
    QString GetCurrentLanguageCode() override;
    QString GetHelpUrl() override;
    QString GetFeedbackUrl() override;

    bool LoadHotkey(int id) override;
    QString GetHotkeyText(int id) override;
    bool SetHotkey(int id, int qtKey, int qtModifiers, const QString& text) override;
    void ResetHotkey(int id) override;

    QStringList GetSupportedSkins() override;
    QString GetSkinImage(int index) override;
    bool SetSkin(int index) override;
    int GetCurrentSkinIndex() override;
    void ResetSkin() override;

    bool IsToastEnabled() override;
    void SetToastEnabled(bool enabled) override;
    void SetNewsWebContentAllowed(bool) override {}
    int GetOmnipakVersion() override;
    bool IsInContentUISupported() override;
    bool GetVL7ServiceStatus() override;
    bool IsDvrInstalled() override;
    bool IsDriverSwitchSupported() override;
    void SetAnalyticsStringValue(int componentId, const char* name, const QString& value) override;

    void PostEvent(uint32_t eventId, uint64_t wParam, int64_t lParam) override;
    void PostShowRequest(int shellId, int applicationId) override;
    void RestartUI(bool show) override;
    bool IsSystemRebootRequired() override;
    int GetShellUIMode(int shellId) override;
};

// The driver update page's view of the driver update runtime.
class RuntimeDriverUpdate final : public UI_Launcher::DriverUpdateRuntime {
public:
    QString GetInstalledSoftwareVersion() override;
    QString GetInstalledReleaseVersion() override;
    bool IsGamingDriver() override;
    bool IsDriverSwitchSupported() override;
    QVector<UI_Launcher::DriverBuildTexts> GetSwitchDrivers() override;
    QVector<UI_Launcher::DriverBuildTexts> GetUninstallDrivers() override;
    QVector<UI_Launcher::DriverBuildTexts> GetHRQDrivers() override;
    QVector<UI_Launcher::DriverBuildTexts> GetBuilds() override;
    void UpdateDriver(int buildIndex) override;
    void InstallBuild(int buildIndex, int updateType, int mode, int uninstallIndex) override;
};

// The news feed runtime until it is built: no items.
class AbsentNewsFeed final : public UI_NewsFeed::NewsFeedRuntime {
public:
    QVector<UI_NewsFeed::NewsFeedElement> GetElements() override { return {}; }
    void AddImpressions(const QString&, int) override {}
    void StartAnalyticsDelay() override {}
};

} // namespace Core
