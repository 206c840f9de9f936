import QtQuick 2.3
import QtQuick.Window 2.0
import QkQml 1.0

// Lays its content out in logical 96-dpi pixels and scales it to the window's
// DPI. A maximised window is inset by 8 physical pixels on every side.
Item {
    id: dpiRoot
    objectName: "dpiRoot"

    property var window
    property real dpi: 1.0
    property bool isWindowMaximzied: window !== undefined && window !== null && window.visibility === 4
    property int windowMargin: isWindowMaximzied ? 8 : 0

    x: windowMargin
    y: windowMargin
    transformOrigin: Item.TopLeft
    scale: dpi
    width: (window ? (window.width - 2 * windowMargin) : 0) / dpi
    height: (window ? (window.height - 2 * windowMargin) : 0) / dpi
}
