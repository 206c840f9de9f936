import QtQuick 2.3
import QtGraphicalEffects 1.0
import "Animation"

// One option of an exclusive group: its text at the left, a radio button at
// the right. A click does not select it: the page sets `checked` and the
// group clears the other rows.
BasicButton {
    id: rootButton

    property string text: ""
    property string trContext: ""
    property alias checked: radioButton.checked
    property alias exclusiveGroup: radioButton.exclusiveGroup
    property string fgColor: qkstyle.style.textLightColor
    property string fgHoverColor: qkstyle.style.textLightGrayColor
    property string bgColor: qkstyle.style.controlBgColor
    property string bgHoverColor: qkstyle.style.hoverColor

    implicitWidth: 200
    implicitHeight: qkstyle.style.defaultButtonHeight
    activeFocusOnTab: true
    propagateComposedMouseEvents: false
    tooltip: text

    Accessible.ignored: !visible || opacity === 0
    Accessible.role: Accessible.Button
    Accessible.description: checked ? "true" : "false"
    Accessible.name: text + qkstyle.style.accessibleIdDelimiter + Accessible.description

    QkStyles { id: qkstyle }

    Rectangle {
        id: backGroundImage
        objectName: "backGroundImage"
        anchors.fill: parent
        anchors.margins: 1
        color: rootButton.enabled ? (rootButton.isButtonHover ? rootButton.bgHoverColor : rootButton.bgColor)
                                  : qkstyle.style.disabledColorAlt
        Behavior on color {
            QuickColorAnimation {}
        }

        QkText {
            id: textId
            objectName: "textId"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: radioButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate(rootButton.trContext, rootButton.text)
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: qkstyle.style.defaultFontSize
            color: rootButton.fgColor
        }

        // Shows the state only: the row's button above it takes the presses.
        QkRadioIndicator {
            id: radioButton
            objectName: "radioButton"
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 10
        }
    }

    Rectangle {
        objectName: "rowFocusRect"
        anchors.fill: parent
        color: rootButton.activeFocus ? rootButton.focusColor : "transparent"
        opacity: 0.1
    }
}
