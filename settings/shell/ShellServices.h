#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class QQmlEngine;

namespace Core {
class EventManagerClient;
}

namespace UI_Common {

// What the shell's QML-facing objects need of the application core and its
// services (registry configuration, localisation, logger, event manager,
// lifecycle). The core installs one implementation per process before the UI
// thread starts; the shell never reaches the core's singletons directly, so its
// objects can run in a plain QML engine with a test double behind them.
class ShellServices {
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
    virtual bool NotifyApplicationPreloadComplete(int applicationId) = 0;
    // The UI mode (1 window, 2 in-content) of a shell; 0 for an unknown shell.
    virtual int GetShellUIMode(int shellId) = 0;
    // The desktop size of the running game's display; -1 each while no game
    // has been reported.
    virtual void GetGameDesktopSize(int& width, int& height) = 0;
    // The UI thread's QML engine; null while no UI thread runs.
    virtual QQmlEngine* GetQmlEngine() = 0;
    virtual int RegisterForEvent(int componentId, unsigned eventId, Core::EventManagerClient* client) = 0;
    virtual int UnregisterForEvent(int componentId, unsigned eventId, Core::EventManagerClient* client) = 0;

    // Usage analytics: a value of the data set of a component, with a
    // profile context or none (null).
    virtual bool SetAnalyticsStringValue(int componentId, const char* valueName, const QString& value,
                                         const char* context) = 0;
    virtual bool SetAnalyticsIntValue(int componentId, const char* valueName, int value, const char* context) = 0;

    // The process-wide instance; null until the core installs one. The
    // installer keeps ownership and must outlive every shell object.
    static void Install(ShellServices* services);
    static ShellServices* Current();
};

// Component ids of the logger that the shell writes under.
enum ShellComponentId {
    lifecycle_component = 2,
    hidden_preload_component = 33,
    eventmanager_component = 30,
    launcher_ui_component = 12,
    ui_controls_component = 28,
};

// Event ids the shell posts to the event window.
enum ShellEventId : unsigned {
    WMQK_HIDE = 0x8002,
    // The recording host's in-game UI slot and performance UI slot hold a new
    // frame; the host sends mouse input for the in-game UI as the latter too.
    QK_EVENT_INGAME_UI_FRAME = 0x800E,
    QK_EVENT_INGAME_WINDOW_NOTICE = 0x800F,
    // A pacing tick of an in-content window (wParam: the window's UI id).
    QK_EVENT_INCONTENT_RENDER_TICK = 0x80A0,
    // Copy-data kind of a key forwarded by the recording host.
    QK_COPYDATA_FORWARDED_KEY = 1031,
};

} // namespace UI_Common
