import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// A check box drawn as an on/off switch: a pill whose knob sits right and
// takes the theme colour while checked.
CheckBoxStyle {
    property string onColor: "#e0ea3d1b"
    property string offColor: "#40ffffff"
    property string knobColor: "white"

    spacing: 0
    label: Item {}
    indicator: Item {
        implicitWidth: 24
        implicitHeight: 24
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 12
            radius: 6
            color: control.checked ? onColor : offColor
            Rectangle {
                width: 12
                height: 12
                radius: 6
                x: control.checked ? parent.width - width : 0
                color: knobColor
            }
        }
    }
}
