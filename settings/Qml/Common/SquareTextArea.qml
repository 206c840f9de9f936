import QtQuick 2.3
import QtQuick.Controls 2.2
import "Animation"

// Multi-line text area that grows by whole lines with its text and holds at
// most `maxLength` UTF-16 units. It never scrolls: the page gives it room.
Item {
    id: item1

    property alias text: textArea1.text
    property alias placeholderText: textArea1.placeholderText
    property alias textWrap: textArea1.wrapMode
    property alias textFont: textArea1.font
    property string fgColor: qkstyle.style.textLightColor
    property string bgColor: qkstyle.style.controlBgColor
    property string bgHoverColor: qkstyle.style.hoverColor
    property int textMargin: 8
    property int maxLength: 200

    implicitHeight: textArea1.height + 2 * textMargin

    QkStyles { id: qkstyle }

    MouseArea {
        id: mouseArae1
        objectName: "mouseArae1"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Rectangle {
        id: bgRect
        objectName: "bgRect"
        anchors.fill: parent
        color: (mouseArae1.containsMouse || textArea1.hovered) ? item1.bgHoverColor : item1.bgColor
        Behavior on color {
            QuickColorAnimation {}
        }
    }

    TextArea {
        id: textArea1
        objectName: "textArea1"
        anchors.centerIn: parent
        width: item1.width - 2 * item1.textMargin
        font.pixelSize: qkstyle.style.defaultFontSize
        renderType: Text.QtRendering
        hoverEnabled: true
        color: item1.fgColor
        selectByMouse: true
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        padding: 0
        background: null

        // The text keeps its first maxLength units whatever way it grew
        // (typing, paste, a page's assignment); the caret stays where it was
        // unless that place is gone.
        onLengthChanged: {
            if (length <= item1.maxLength)
                return
            var caret = cursorPosition
            text = text.substring(0, item1.maxLength)
            cursorPosition = Math.min(caret, item1.maxLength)
        }
    }
}
