import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import ".."
import "../Animation"

// A radio button whose two pictures cross-fade on a change of `checked`. A
// control may declare `textColor` of its own for its label.
RadioButtonStyle {
    property string labelColor: "white"
    property string labelDisabledColor: "gray"
    property int labelFontSize: 11

    spacing: 8
    label: QkText {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: control.text
        font.pixelSize: labelFontSize
        color: !control.enabled ? labelDisabledColor : (control.textColor ? control.textColor : labelColor)
    }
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
            objectName: "radioSelectedIcon"
            anchors.fill: parent
            source: "qrc:/img/radio-selected-icon.png"
            opacity: control.checked ? 1 : 0
            Behavior on opacity { QuickNumberAnimation {} }
        }
    }
}
