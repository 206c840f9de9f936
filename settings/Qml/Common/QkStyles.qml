import QtQuick 2.3
import QkQml 1.0

// The theme of the hosting window: the in-game theme inside the in-game popup
// window (uiId 32), the main theme everywhere else, including documents of the
// engine's root context where no launcherWindow exists. The themes themselves
// are shared by every control whose document sees the same shell, window,
// configuration and skin (QkThemes); QkStyleSet looks them up from the
// objects named here.
QkStyleSet {
    windowSource: (typeof launcherWindow !== "undefined" && launcherWindow) ? launcherWindow : null
    shellSource: typeof shell !== "undefined" ? shell : null
    configSource: typeof appConfig !== "undefined" ? appConfig : null
    brandingSource: typeof branding !== "undefined" ? branding : null
}
