import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import "../"
import "../Animation"

// An on/off switch: a short rounded track and a round knob that slides from
// one end to the other. The theme that holds it binds the colours; only the
// enabled colours differ between the themes.
CheckBoxStyle {
    property color lightColor: "white"
    property color disabledColor: "gray"
    property color shadowColor: "black"
    property color trackOnColor: "gray"
    property color trackOffColor: "gray"
    property color knobOnColor: "white"
    property color knobOffColor: "gray"
    property int fontSize: 11

    spacing: 8
    label: QkText {
        objectName: "toggleLabel"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: control.text
        font.pixelSize: fontSize
        color: !control.enabled ? disabledColor : (control.textColor ? control.textColor : lightColor)
    }
    indicator: Item {
        implicitWidth: 24
        implicitHeight: 24

        Rectangle {
            id: knobBg
            objectName: "knobBg"
            anchors.centerIn: parent
            width: 20
            height: 10
            radius: 5
            color: !control.enabled ? disabledColor : (control.checked ? trackOnColor : trackOffColor)
            Behavior on color { QuickColorAnimation {} }
        }
        Rectangle {
            id: knob
            anchors.fill: parent
            color: "transparent"
            Rectangle {
                objectName: "knob"
                width: 12
                height: 12
                radius: 6
                anchors.verticalCenter: parent.verticalCenter
                // The right edge meets the track's right end when checked.
                x: control.checked ? knobBg.x + knobBg.width - 12 : knobBg.x
                color: !control.enabled ? disabledColor : (control.checked ? knobOnColor : knobOffColor)
                Behavior on x { QuickNumberAnimation {} }
                Behavior on color { QuickColorAnimation {} }
            }
        }
        // Made only while the switch is hovered, pressed or focused: a page
        // of many switches builds fast.
        Loader {
            anchors.fill: parent
            active: !!(control.hovered || control.pressed || control.activeFocus)
            sourceComponent: DropShadow {
                objectName: "knobShadow"
                source: knob
                radius: 8
                samples: 16
                color: shadowColor
                horizontalOffset: 0
                verticalOffset: 0
            }
        }
    }
}
