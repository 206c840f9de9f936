#pragma once
// What the launcher's models need beyond the registry configuration: the
// language and hotkey services, the skins, the notifications runtime's toast
// switch, the news feed, system facts, the recording and driver update
// runtimes, usage analytics, and the lifecycle's requests. The composition
// implements it over the real services; tests give a double.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace UI_Launcher {

class LauncherServices {
public:
    virtual ~LauncherServices() = default;

    // Language.
    virtual QStringList GetSupportedLanguages() = 0;
    virtual int GetCurrentSelectedLanguage() = 0;
    virtual void SetCurrentLanguage(int index) = 0;
    virtual bool IsRestartRequired() = 0;
    virtual QString GetCurrentLanguageCode() = 0;
    // Links that carry the language; empty while no language service runs.
    virtual QString GetHelpUrl() = 0;
    virtual QString GetFeedbackUrl() = 0;

    // Hotkeys by id; the text of a hotkey that cannot be loaded is empty.
    virtual bool LoadHotkey(int id) = 0;
    virtual QString GetHotkeyText(int id) = 0;
    virtual bool SetHotkey(int id, int qtKey, int qtModifiers, const QString& text) = 0;
    virtual void ResetHotkey(int id) = 0;

    // Skins.
    virtual QStringList GetSupportedSkins() = 0;
    virtual QString GetSkinImage(int index) = 0;
    virtual bool SetSkin(int index) = 0;
    virtual int GetCurrentSkinIndex() = 0;
    virtual void ResetSkin() = 0;

    // Runtimes and system facts.
    virtual bool IsToastEnabled() = 0;
    virtual void SetToastEnabled(bool enabled) = 0;
    virtual void SetNewsWebContentAllowed(bool allowed) = 0;
    virtual int GetOmnipakVersion() = 0;
    virtual bool IsInContentUISupported() = 0;
    virtual bool GetVL7ServiceStatus() = 0;
    virtual bool IsDvrInstalled() = 0;
    virtual bool IsDriverSwitchSupported() = 0;
    virtual void SetAnalyticsStringValue(int componentId, const char* name, const QString& value) = 0;

    // Lifecycle and event manager.
    virtual void PostEvent(uint32_t eventId, uint64_t wParam, int64_t lParam) = 0;
    virtual void PostShowRequest(int shellId, int applicationId) = 0;
    virtual void RestartUI(bool show) = 0;
    virtual bool IsSystemRebootRequired() = 0;
    virtual int GetShellUIMode(int shellId) = 0;
};

} // namespace UI_Launcher
