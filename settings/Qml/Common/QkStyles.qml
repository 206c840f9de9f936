import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import QkQml 1.0
import "Styles"

// The theme of the hosting window: the in-game theme inside the in-game popup
// window (uiId 32), the main theme everywhere else, including documents of the
// engine's root context where no launcherWindow exists.
QtObject {
    property var stylev1: Style1 {}
    property var stylev3: Style3 {}
    property var style: (typeof launcherWindow !== "undefined" && launcherWindow !== null
                         && launcherWindow !== undefined && launcherWindow.uiId === 32) ? stylev3 : stylev1
    property string styleName: style === stylev3 ? "Style3" : "Style1"
}
