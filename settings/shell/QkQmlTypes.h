#pragma once

namespace UI_Common {

// Registration of the types of the QML module "QkQml" 1.0. Each type is
// registered at most once per process, however many shells ask for it.
class QkQmlTypes {
public:
    static const char* const ModuleName;

    // Launcher and in-game popup shells.
    static void RegisterShellTypes();
    // Metrics shell.
    static void RegisterMetricsShellTypes();
    // First shell or application UI whose pages use QkApplicationItem.
    static void RegisterApplicationItemType();
    // Recording UI.
    static void RegisterHotkeyIdType();
    // UI-thread start, before the preload window is loaded.
    static void RegisterHiddenPreloadWindowType();
    // Tuning pages' charts (QkGraph and the list types its slots take).
    static void RegisterGraphTypes();

private:
    static void RegisterApplicationWindowType();
    static void RegisterUIModesType();
    static void RegisterFeatureSupportModesType();
};

} // namespace UI_Common
