import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// A radio button: a ring with a filled dot while checked.
RadioButtonStyle {
    property string ringColor: "white"

    spacing: 0
    label: Item {}
    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: ringColor
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: ringColor
            visible: control.checked
        }
    }
}
