import QtQuick 2.0
import "Animation"

// One-line text field with an italic hint while it is empty and unfocused.
// Pages watch `text`; the box neither validates nor masks what is typed.
BasicButton {
    id: basicButton

    property alias text: textInput.text
    property alias hint: hintText.text
    property int textLeftMargin: 0

    cursorShape: Qt.IBeamCursor
    // The press reaches the input below the button's mouse area, so the
    // caret lands where the user clicked.
    propagateComposedMouseEvents: true

    // Typing has to go straight into the field whichever way the box got
    // the focus (Tab, a click, a page's forceActiveFocus).
    onActiveFocusChanged: {
        if (activeFocus && !textInput.activeFocus)
            textInput.forceActiveFocus()
    }

    QkStyles { id: qkstyle }

    Rectangle {
        id: bg
        objectName: "bg"
        anchors.fill: parent
        color: basicButton.isButtonHover ? qkstyle.style.hoverColor : qkstyle.style.controlBgColor
    }

    QkText {
        id: hintText
        objectName: "hintText"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        anchors.leftMargin: basicButton.textLeftMargin
        visible: textInput.text === "" && !textInput.activeFocus
        color: qkstyle.style.textLightColor
        font.italic: true
        font.pixelSize: qkstyle.style.defaultFontSize
    }

    TextInput {
        id: textInput
        objectName: "textInput"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.rightMargin: 8
        anchors.bottomMargin: 8
        anchors.leftMargin: basicButton.textLeftMargin
        verticalAlignment: Text.AlignVCenter
        color: qkstyle.style.textLightColor
        font.pixelSize: qkstyle.style.defaultFontSize
        renderType: TextInput.QtRendering
        selectByMouse: true
        selectionColor: qkstyle.style.hoverColor
        clip: true

        Accessible.role: Accessible.EditableText
        Accessible.description: text
        Accessible.name: basicButton.Accessible.name + " text input" + qkstyle.style.accessibleIdDelimiter
                         + Accessible.description
        Accessible.ignored: !visible || opacity === 0
    }
}
