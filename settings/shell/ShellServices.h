#pragma once

#include <QString>
#include <cstdint>

namespace UI_Common {

// What the shell's QML-facing objects need of the application core and its
// services (registry configuration, localisation, logger, event manager,
// lifecycle). The core installs one implementation per process before the UI
// thread starts; the shell never reaches the core's singletons directly, so its
// objects can run in a plain QML engine with a test double behind them.
class ShellServices
{
public:
    virtual ~ShellServices() = default;

    // Registry configuration. The two out-value readers return false when no
    // value is stored and leave the out value untouched then.
    virtual bool IsBenchmarkMode(bool& value) = 0;
    virtual bool IsDebug(bool& value) = 0;
    virtual bool IsWin7Dx9Forced() = 0;
    virtual bool IsCenterLogoIcon() = 0;
    virtual QString GetApplicationDir() = 0;
    virtual QString GetBrandingInstallDir() = 0;
    virtual int GetProductType() = 0;

    // System services and localisation.
    virtual int GetOSType() = 0;
    virtual QString GetLanguage() = 0;

    // Logger, by component id.
    virtual void LogDebug(int componentId, const QString& line) = 0;
    virtual void LogError(int componentId, const QString& line) = 0;

    // Event manager and lifecycle.
    virtual void PostEvent(unsigned eventId, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual bool NotifyPreloadComplete(int uiId) = 0;

    // The process-wide instance; null until the core installs one. The
    // installer keeps ownership and must outlive every shell object.
    static void Install(ShellServices* services);
    static ShellServices* Current();
};

// Component ids of the logger that the shell writes under.
enum ShellComponentId
{
    lifecycle_component = 2,
    launcher_ui_component = 12,
    ui_controls_component = 28,
};

// Event ids the shell posts to the event window.
enum ShellEventId : unsigned
{
    WMQK_HIDE = 0x8002,
};

} // namespace UI_Common
