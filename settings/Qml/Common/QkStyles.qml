import QtQuick 2.3
import QkQml 1.0

// The theme of the hosting window: the in-game theme inside the in-game popup
// window (uiId 32), the main theme everywhere else, including documents of the
// engine's root context where no launcherWindow exists. The themes themselves
// are shared by every control whose document sees the same shell, window,
// configuration and skin (QkThemes).
QtObject {
    readonly property var windowSource: (typeof launcherWindow !== "undefined" && launcherWindow) ? launcherWindow : null
    readonly property var names: ({
        shell: typeof shell !== "undefined" ? shell : null,
        launcherWindow: windowSource,
        appConfig: typeof appConfig !== "undefined" ? appConfig : null,
        branding: typeof branding !== "undefined" ? branding : null
    })
    property var stylev1: QkThemes.theme(1, names)
    property var stylev3: QkThemes.theme(3, names)
    property var style: (windowSource !== null && windowSource.uiId === 32) ? stylev3 : stylev1
    property string styleName: style === stylev3 ? "Style3" : "Style1"
}
