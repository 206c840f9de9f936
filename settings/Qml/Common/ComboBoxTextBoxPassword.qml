import QtQuick 2.3
import QtQuick.Controls 1.2
import QtGraphicalEffects 1.0
import "Animation"

// The text setting row for a secret (a streaming connection key): the entry
// is masked until the eye button reveals it. The entry never leaves the
// field other than through textString: not in the tooltip, the accessible
// texts, analytics or logs.
BasicButton {
    id: rootButton

    property alias label: textLabel.text
    property string textString: ""
    property bool maskText: true
    property string bgColor: textInput.activeFocus ? qkstyle.style.disabledColor : qkstyle.style.controlBgColor
    property string bgHoverColor: textInput.activeFocus ? qkstyle.style.disabledColor : qkstyle.style.hoverColor
    property alias bkcolor: bg.color
    property alias textInputMask: textInput.inputMask
    property alias textMaxLength: textInput.maximumLength
    property alias textValidator: textInput.validator
    property alias textPasswordChar: textInput.passwordCharacter
    property int bAnchormargin: 1
    property bool committing: false

    signal activated()

    implicitWidth: 200
    implicitHeight: qkstyle.style.defaultButtonHeight
    activeFocusOnTab: true
    propagateComposedMouseEvents: true
    tooltip: label
    cursorShape: revealbuttonmousearea.containsMouse ? Qt.ArrowCursor : Qt.IBeamCursor

    onActiveFocusChanged: {
        if (activeFocus)
            textInput.forceActiveFocus()
    }
    onTextStringChanged: textInput.text = textString

    Keys.onEscapePressed: {
        textInput.text = textString
        textInput.focus = false
        rootButton.focus = false
    }

    function commit() {
        if (committing)
            return
        committing = true
        rootButton.textString = textInput.text
        textInput.focus = false
        rootButton.focus = false
        activated()
        committing = false
    }

    QkStyles { id: qkstyle }

    Rectangle {
        id: bg
        objectName: "bg"
        anchors.fill: parent
        anchors.margins: rootButton.bAnchormargin
        color: rootButton.enabled ? (rootButton.isButtonHover ? rootButton.bgHoverColor : rootButton.bgColor)
                                  : qkstyle.style.disabledColorAlt
        Behavior on color {
            QuickColorAnimation {}
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: revealbutton.left
            spacing: 4

            QkText {
                id: textLabel
                objectName: "textLabel"
                width: parent.width
                color: qkstyle.style.textLightColor
                elide: Text.ElideRight
                font.pixelSize: qkstyle.style.defaultFontSize
                visible: text !== ""
            }

            Item {
                id: leftcol
                width: parent.width
                height: textLabel.height
                clip: true

                TextInput {
                    id: textInput
                    objectName: "textInput"
                    width: leftcol.width
                    focus: true
                    color: qkstyle.style.textLightGrayColor
                    font.pixelSize: qkstyle.style.defaultFontSize
                    activeFocusOnTab: false
                    autoScroll: true
                    selectByMouse: true
                    selectionColor: qkstyle.style.hoverColor
                    renderType: TextInput.QtRendering
                    echoMode: rootButton.maskText ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "*"
                    // Screen readers are told it is a secret and get the
                    // caption only, whether or not the user revealed it.
                    Accessible.role: Accessible.EditableText
                    Accessible.passwordEdit: true
                    Accessible.name: rootButton.label
                    Accessible.description: ""
                    onEditingFinished: rootButton.commit()
                }
            }
        }

        Rectangle {
            id: revealbutton
            objectName: "revealbutton"
            width: 24
            height: 24
            color: "transparent"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 6
            activeFocusOnTab: false
            visible: true

            Image {
                anchors.fill: parent
                source: "qrc:/img/identify-icon.png"
                opacity: 1
            }

            MouseArea {
                id: revealbuttonmousearea
                objectName: "revealbuttonmousearea"
                anchors.fill: parent
                hoverEnabled: true
                propagateComposedEvents: true
                onReleased: rootButton.maskText = !rootButton.maskText
            }
        }
    }
}
