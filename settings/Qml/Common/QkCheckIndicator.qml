import QtQuick 2.3
import QtQuick.Controls 1.2
import "Animation"

// The state picture of the on/off row, 24 by 24 pixels: the theme's switch
// (a short rounded track and a knob at its left or right end) or its plain
// check box, as togglestyle and checkboxstyle draw the toolkit's check box.
// The row's button takes every press, so this shows the state and takes no
// input; `exclusiveGroup` still binds it like a check box.
//
// `theme` is the hosting document's qkstyle.style.
Item {
    id: indicator

    property var theme: null
    property bool checked: false
    property bool switchLook: true
    property ExclusiveGroup exclusiveGroup: null

    implicitWidth: 24
    implicitHeight: 24

    onExclusiveGroupChanged: {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(indicator)
    }

    Loader {
        anchors.fill: parent
        sourceComponent: indicator.switchLook ? switchPicture : boxPicture
    }

    Component {
        id: switchPicture
        Item {
            Rectangle {
                id: track
                objectName: "knobBg"
                anchors.centerIn: parent
                width: 20
                height: 10
                radius: 5
                color: !indicator.enabled ? indicator.theme.disabledColor
                                          : (indicator.checked ? indicator.theme.toggleBgOnColor
                                                               : indicator.theme.toggleBgOffColor)
                Behavior on color { QuickColorAnimation {} }
            }
            Rectangle {
                objectName: "knob"
                width: 12
                height: 12
                radius: 6
                anchors.verticalCenter: parent.verticalCenter
                // The right edge meets the track's right end when checked.
                x: indicator.checked ? track.x + track.width - 12 : track.x
                color: !indicator.enabled ? indicator.theme.disabledColor
                                          : (indicator.checked ? indicator.theme.toggleOnColor
                                                               : indicator.theme.toggleOffColor)
                Behavior on x { QuickNumberAnimation {} }
                Behavior on color { QuickColorAnimation {} }
            }
        }
    }

    Component {
        id: boxPicture
        Item {
            Image {
                objectName: "checkedPicture"
                y: 4
                width: 16
                height: 16
                source: "qrc:/img/checkbox-checked.png"
                opacity: indicator.checked ? 1 : 0
                Behavior on opacity { QuickNumberAnimation {} }
            }
            Image {
                objectName: "uncheckedPicture"
                y: 4
                width: 16
                height: 16
                source: "qrc:/img/checkbox-uncheck.png"
                opacity: indicator.checked ? 0 : 1
                Behavior on opacity { QuickNumberAnimation {} }
            }
        }
    }
}
