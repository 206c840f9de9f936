import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import ".."
import "../Animation"

// The radio button of a list of paired devices: the selected shape drawn flat
// in green while checked and in half-transparent white over the plain ring
// while not, switching at once.
QkRadioButtonStyle {
    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        color: "transparent"
        Image {
            objectName: "radioIcon"
            anchors.fill: parent
            source: "qrc:/img/radio-icon.png"
            opacity: control.checked ? 0 : 1
            Behavior on opacity { QuickNumberAnimation {} }
        }
        Image {
            id: radioselectedicon
            objectName: "radioSelectedIcon"
            anchors.fill: parent
            source: "qrc:/img/radio-selected-icon.png"
            opacity: control.checked ? 1 : 0
            Behavior on opacity { QuickNumberAnimation {} }
        }
        ColorOverlay {
            objectName: "checkedOverlay"
            anchors.fill: radioselectedicon
            source: radioselectedicon
            color: "green"
            visible: control.checked
        }
        ColorOverlay {
            objectName: "uncheckedOverlay"
            anchors.fill: radioselectedicon
            source: radioselectedicon
            color: "white"
            opacity: 0.5
            visible: !control.checked
        }
    }
}
