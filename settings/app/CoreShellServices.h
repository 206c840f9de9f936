#pragma once
// The application core as the shell's QML-facing objects see it: registry
// values, logger, event manager and lifecycle. Installed once per process
// before the UI thread starts.
#include "ShellServices.h"

namespace Core {

class CoreShellServices final : public UI_Common::ShellServices {
public:
    // The process-wide instance, installed on first use.
    static CoreShellServices* Instance();

    bool IsBenchmarkMode(bool& value) override;
    bool IsDebug(bool& value) override;
    bool IsWin7Dx9Forced() override;
    bool IsCenterLogoIcon() override;
    QString GetApplicationDir() override;
    QString GetBrandingInstallDir() override;
    int GetProductType() override;
    int GetOSType() override;
    QString GetLanguage() override;
    void LogDebug(int componentId, const QString& line) override;
    void LogError(int componentId, const QString& line) override;
    void PostEvent(unsigned eventId, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool NotifyPreloadComplete(int uiId) override;
    bool NotifyApplicationPreloadComplete(int applicationId) override;
    int GetShellUIMode(int shellId) override;
    void GetGameDesktopSize(int& width, int& height) override;
    QQmlEngine* GetQmlEngine() override;
    int RegisterForEvent(int componentId, unsigned eventId, EventManagerClient* client) override;
    int UnregisterForEvent(int componentId, unsigned eventId, EventManagerClient* client) override;
    bool SetAnalyticsStringValue(int componentId, const char* valueName, const QString& value,
                                 const char* context) override;
    bool SetAnalyticsIntValue(int componentId, const char* valueName, int value, const char* context) override;
};

} // namespace Core
