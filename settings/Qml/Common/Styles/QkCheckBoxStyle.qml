import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// A plain check box: a framed square with a tick while checked.
CheckBoxStyle {
    property string frameColor: "white"

    spacing: 0
    label: Item {}
    indicator: Item {
        implicitWidth: 24
        implicitHeight: 24
        Rectangle {
            anchors.centerIn: parent
            width: 16
            height: 16
            color: "transparent"
            border.width: 1
            border.color: frameColor
            Image {
                anchors.fill: parent
                source: "qrc:/img/check-icon.png"
                visible: control.checked
            }
        }
    }
}
