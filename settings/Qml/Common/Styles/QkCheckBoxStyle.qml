import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import "../"
import "../Animation"

// A small square box with a check mark. The same in both themes; the theme
// that holds it binds the colours and the label size. A control that declares
// a non-empty handleColor (a chart legend) shows, when checked, a square of
// that colour with the mark on it instead of the framed box.
CheckBoxStyle {
    property color lightColor: "white"
    property color disabledColor: "gray"
    property int fontSize: 11

    spacing: 8
    label: QkText {
        objectName: "checkBoxLabel"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: control.text
        font.pixelSize: fontSize
        color: !control.enabled ? disabledColor : (control.textColor ? control.textColor : lightColor)
    }
    indicator: Rectangle {
        id: box
        implicitWidth: 16
        implicitHeight: 16
        color: "transparent"
        readonly property bool coloured: !!control.handleColor

        Image {
            objectName: "checkedPicture"
            anchors.fill: parent
            source: "qrc:/img/checkbox-checked.png"
            opacity: control.checked && !box.coloured ? 1 : 0
            Behavior on opacity { QuickNumberAnimation {} }
        }
        Image {
            objectName: "uncheckedPicture"
            anchors.fill: parent
            source: "qrc:/img/checkbox-uncheck.png"
            opacity: control.checked ? 0 : 1
            Behavior on opacity { QuickNumberAnimation {} }
        }
        Rectangle {
            objectName: "handleSquare"
            anchors.fill: parent
            anchors.margins: 2
            color: box.coloured ? control.handleColor : "transparent"
            opacity: control.checked && box.coloured ? 1 : 0
            Behavior on opacity { QuickNumberAnimation {} }
            Image {
                anchors.fill: parent
                source: "qrc:/img/check-icon.png"
            }
        }
    }
}
