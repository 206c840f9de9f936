import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.1
import QtGraphicalEffects 1.0
import "Animation"

// The one tool-tip window of an application window, created by the window on
// its first showTooltip. Texts up to 401 logical pixels stay on one line;
// longer ones wrap at word boundaries.
Window {
    id: ttWindow

    property string tooltip: ""
    property real windowDPI: 1.0

    function popup(x, y) {
        ttWindow.x = x
        ttWindow.y = y
        ttWindow.visible = true
    }

    flags: Qt.Popup
    color: qkstyle.style.whiteColor
    visible: false
    width: tooltipRect.width * windowDPI
    height: tooltipRect.height * windowDPI

    QkStyles { id: qkstyle }

    DPIScale {
        id: uiRoot
        window: ttWindow
        dpi: ttWindow.windowDPI

        Rectangle {
            id: tooltipRect
            color: qkstyle.style.whiteColor
            width: tooltipText.width + 8
            height: tooltipText.height + 8

            QkText {
                id: tooltipText
                anchors.centerIn: parent
                text: ttWindow.tooltip
                color: qkstyle.style.blackColor
                width: Math.min(hiddenText.implicitWidth, 400) + 1
                font.pixelSize: qkstyle.style.defaultFontSize
                wrapMode: Text.WordWrap
                windowDPI: uiRoot.dpi
            }

            QkText {
                id: hiddenText
                visible: false
                text: ttWindow.tooltip
                font.pixelSize: qkstyle.style.defaultFontSize
                windowDPI: uiRoot.dpi
            }
        }
    }
}
