import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import ".."
import "../Animation"

// A menu on the grey gradient; items scale with the owning window's dpi (1
// where the window has none, as the hidden preload window).
MenuStyle {
    id: menuStyle
    property string itemDisabledColor: "gray"
    readonly property real dpi: (typeof launcherWindow !== "undefined" && launcherWindow && launcherWindow.dpi)
                                ? launcherWindow.dpi : 1

    frame: Rectangle {
        color: "transparent"
        Image {
            anchors.fill: parent
            source: qkstyle.style.grayGradientFlippedV !== undefined ? qkstyle.style.grayGradientFlippedV : ""
            fillMode: Image.Stretch
        }
    }
    itemDelegate.background: Rectangle {
        color: styleData.selected ? qkstyle.style.hoverColor : "transparent"
        Behavior on color { QuickColorAnimation {} }
    }
    itemDelegate.label: Item {
        width: menuText.width + 16 * menuStyle.dpi
        height: menuText.height + 8 * menuStyle.dpi
        QkText {
            id: menuText
            x: 4 * menuStyle.dpi
            y: 4 * menuStyle.dpi
            text: qsTranslate(qkstyle.styleName, styleData.text)
            font.pixelSize: qkstyle.style.defaultFontSize * menuStyle.dpi
            color: control.enabled ? (styleData.selected ? qkstyle.style.darkColorHover : qkstyle.style.darkColor)
                                   : menuStyle.itemDisabledColor
        }
    }
}
