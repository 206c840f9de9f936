import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/WebLink.js" as WebLink

// One notification of the notification page: unread dot, title, a one-line
// description that expands, and its delete button. `modelData` and `index`
// come from the list.
Item {
    id: row

    signal goToAppRequested()
    signal removeRequested()

    height: errorText.implicitHeight + descriptionText.implicitHeight + 32

    Rectangle {
        id: delegateRect
        objectName: "delegateRect"
        anchors.fill: parent
        anchors.margins: 1
        color: qkstyle.style.controlBgColor
        Accessible.role: Accessible.Button
        Accessible.name: "Go to App - " + index
        Accessible.description: "Go to App - action"
        Accessible.ignored: !visible || opacity == 0
        Accessible.onPressAction: row.goToAppRequested()

        MouseArea {
            objectName: "rowMouseArea"
            anchors.fill: parent
            anchors.margins: 1
            hoverEnabled: true
            propagateComposedEvents: true
            onEntered: delegateRect.color = qkstyle.style.hoverColor
            onExited: delegateRect.color = qkstyle.style.controlBgColor
            onClicked: row.goToAppRequested()
        }

        Rectangle {
            id: unreadindicationRect
            objectName: "unreadindicationRect"
            visible: !modelData.isRead
            width: visible ? 10 : 0
            height: 10
            radius: 5
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            color: qkstyle.style.qkThemeColor
            Accessible.role: Accessible.StaticText
            Accessible.description: !modelData.isRead ? "true" : "false"
            Accessible.name: "read status " + index + qkstyle.style.accessibleIdDelimiter + Accessible.description
            Accessible.ignored: !visible || opacity == 0
        }

        // Measures the description's natural one-line width and its explicit
        // lines, as plain text, the way a collapsed row shows it.
        QkText {
            id: descriptionTextHidden
            visible: false
            text: descriptionText.text
            font: descriptionText.font
            textFormat: Text.PlainText
        }

        Column {
            id: textColumn
            objectName: "textColumn"
            anchors.left: unreadindicationRect.right
            anchors.leftMargin: 10
            anchors.right: descriptionMoreButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            QkText {
                id: errorText
                objectName: "errorText"
                text: modelData.title
                width: textColumn.width
                wrapMode: Text.NoWrap
                color: qkstyle.style.textLightGrayColor
                font.pixelSize: qkstyle.style.defaultFontSize
                Accessible.role: Accessible.StaticText
                Accessible.description: descriptionText.text
                Accessible.name: text + index + qkstyle.style.accessibleIdDelimiter + Accessible.description
                Accessible.ignored: !visible || opacity == 0
            }

            QkText {
                id: descriptionText
                objectName: "descriptionText"
                property bool fullText: false
                text: modelData.description
                width: textColumn.width
                verticalAlignment: Text.AlignTop
                color: qkstyle.style.textLightColor
                font.pixelSize: qkstyle.style.defaultFontSize
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: fullText ? 2147483647 : 1
                textFormat: (modelData.isLinkAvailable && fullText) ? Text.RichText : Text.PlainText
                onLinkActivated: WebLink.open(link)

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    cursorShape: descriptionText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }

        TextButton {
            id: descriptionMoreButton
            objectName: "descriptionMoreButton"
            anchors.bottom: parent.bottom
            anchors.right: deleteButton.left
            height: descriptionText.fullText ? 40 : delegateRect.height
            visible: descriptionText.fullText || descriptionTextHidden.paintedWidth > descriptionText.width
                     || descriptionTextHidden.lineCount > 1
            caption: descriptionText.fullText ? qsTr("less...") : qsTr("more...")
            bgColor: "transparent"
            bgHoverColor: qkstyle.style.hoverColor
            hasBorder: false
            Accessible.role: Accessible.Button
            Accessible.name: "moreButton - " + index
            Accessible.description: "more/less text- action"
            Accessible.ignored: !visible || opacity == 0
            Accessible.onPressAction: descriptionMoreButton.buttonClicked()
            onButtonClicked: descriptionText.fullText = !descriptionText.fullText
        }

        SmallIconButton {
            id: deleteButton
            objectName: "deleteButton"
            anchors.right: parent.right
            anchors.rightMargin: 0
            anchors.bottom: parent.bottom
            width: 40
            height: descriptionMoreButton.height
            icon: "qrc:/img/discard-icon.png"
            iconWidth: 16
            iconHeight: 16
            bgColor: "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: "delete button" + index
            Accessible.description: "delete button"
            Accessible.ignored: !visible || opacity == 0
            Accessible.onPressAction: deleteButton.buttonClicked()
            onButtonClicked: row.removeRequested()
        }
    }
}
