import QtQuick 2.0
import QtGraphicalEffects 1.0
import QtQuick.Controls 1.3

// In-window message dialog: covers its parent, blurs and disables the page
// behind it and asks with a message, an optional radio pair and up to three
// buttons. It only reports which button or choice was clicked.
Rectangle {
    id: dialogBox

    property alias dialogText: dialogTxt.text
    property alias dialogIcon: dialogIcon.source
    property string dialogButton1Text: ""
    property string dialogButton2Text: ""
    property string dialogButton3Text: ""
    property alias dialogButton1Icon: dialogButton1.icon
    property alias dialogButton2Icon: dialogButton2.icon
    property alias dialogButton3Icon: dialogButton3.icon
    property string accesibleID1: ""
    property string accesibleID2: ""
    property string accesibleID3: ""
    property bool hideOnButton1Clicked: true
    property bool hideOnButton2Clicked: true
    property bool hideOnButton3Clicked: true
    property string dialogRadioButton1Text: ""
    property string dialogRadioButton2Text: ""
    property alias chekedOnRadioButton1: radioButton1.checked
    property alias chekedOnRadioButton2: radioButton2.checked
    property bool showRadioButtons: false
    property string trContext: ""
    property var background: null
    property string bkColor: "transparent"

    signal dialogButton1Clicked()
    signal dialogButton2Clicked()
    signal dialogButton3Clicked()
    signal dialogRadioButton1Clicked()
    signal dialogRadioButton2Clicked()

    function showDialog() {
        if (background)
            background.enabled = false
        dialogBox.visible = true
    }

    function hideDialog() {
        if (background)
            background.enabled = true
        dialogBox.visible = false
    }

    // The blur draws the page whatever its opacity, so hiding the sharp page
    // leaves only the blurred copy under the veil.
    onVisibleChanged: {
        if (background)
            background.opacity = visible ? 0 : 1
    }

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0
    color: "transparent"
    visible: false

    QkStyles { id: qkstyle }

    // The three buttons differ only in their texts and signals; a hidden one
    // takes no width, so the others close up to the right.
    component DialogButton: SquareButton {
        property string text: ""
        property string accessibleId: ""

        caption: qsTranslate(dialogBox.trContext, text)
        visible: caption !== ""
        width: visible ? Math.min(200, desiredWidth) : 0
        height: parent.height
        captionFont.bold: false
        captionFont.pixelSize: qkstyle.style.defaultFontSize
        showCaptionOnRight: true
        hideCaptionIfTooLong: true
        rounded: false
        iconColorOverlay: false
        hasShadow: false
        iconSize: 16
        bgImage: ""
        bgHoverColor: qkstyle.style.hoverColor
        Accessible.role: Accessible.Button
        Accessible.name: dialogBox.Accessible.name + " - dialog button - " + accessibleId
    }

    FastBlur {
        objectName: "blur"
        source: dialogBox.background
        anchors.fill: parent
        radius: 32
        transparentBorder: true
        visible: dialogBox.background !== null && dialogBox.background !== undefined
    }

    Rectangle {
        objectName: "veil"
        width: dialogBox.width
        height: dialogBox.height
        color: dialogBox.bkColor
    }

    MouseArea {
        objectName: "swallowArea"
        anchors.fill: parent
        hoverEnabled: true
        propagateComposedEvents: false
        onClicked: mouse.accepted = true

        Column {
            id: dialogColumn
            objectName: "dialogColumn"
            anchors.verticalCenter: parent.verticalCenter
            x: dialogBox.width / 4
            width: dialogBox.width / 2
            spacing: 2

            Item {
                id: dialogTextArea
                width: dialogColumn.width
                height: childrenRect.height

                Image {
                    id: dialogIcon
                    objectName: "dialogIcon"
                    width: 16
                    height: 16
                    sourceSize.width: width
                    sourceSize.height: height
                    fillMode: Image.PreserveAspectFit
                    visible: source != ""
                }

                QkText {
                    id: dialogTxt
                    objectName: "dialogTxt"
                    anchors.left: dialogIcon.right
                    anchors.leftMargin: 4
                    anchors.right: parent.right
                    font.pixelSize: qkstyle.style.defaultFontSize
                    wrapMode: Text.WordWrap
                    lineHeight: 1.1
                    color: qkstyle.style.textLightColor
                    textFormat: Text.AutoText

                    Accessible.role: Accessible.StaticText
                    Accessible.description: text
                    Accessible.name: dialogBox.Accessible.name + " - dialog text" + qkstyle.style.accessibleIdDelimiter + text
                    Accessible.ignored: !visible
                }
            }

            Rectangle {
                width: 1
                height: 6
                color: "transparent"
            }

            Rectangle {
                width: dialogColumn.width
                height: 1
                color: qkstyle.style.lightColor
            }

            Rectangle {
                id: radioButtonsRect
                objectName: "radioButtonsRect"
                width: dialogColumn.width
                visible: dialogBox.showRadioButtons
                color: "transparent"
                height: childrenRect.height + (radioButtonColumn.height !== 0 ? childrenRect.height / 2 : 0)

                ExclusiveGroup { id: checkBoxExclusiveGroup }

                Column {
                    id: radioButtonColumn
                    x: 16
                    y: 16
                    width: radioButtonsRect.width
                    height: radioButton1.height + radioButton2.height
                    spacing: 16

                    ComboBoxRadioButton {
                        id: radioButton1
                        objectName: "radioButton1"
                        width: parent.width
                        text: qsTranslate(dialogBox.trContext, dialogBox.dialogRadioButton1Text)
                        visible: text !== ""
                        height: visible ? 32 : 0
                        exclusiveGroup: checkBoxExclusiveGroup
                        onButtonClicked: {
                            checked = true
                            dialogBox.dialogRadioButton1Clicked()
                        }
                    }

                    ComboBoxRadioButton {
                        id: radioButton2
                        objectName: "radioButton2"
                        width: parent.width
                        text: qsTranslate(dialogBox.trContext, dialogBox.dialogRadioButton2Text)
                        visible: text !== ""
                        height: visible ? 32 : 0
                        exclusiveGroup: checkBoxExclusiveGroup
                        onButtonClicked: {
                            checked = true
                            dialogBox.dialogRadioButton2Clicked()
                        }
                    }
                }
            }

            Rectangle {
                objectName: "buttonBar"
                width: dialogColumn.width
                height: 32
                color: "transparent"

                DialogButton {
                    id: dialogButton3
                    objectName: "dialogButton3"
                    anchors.right: parent.right
                    text: dialogBox.dialogButton3Text
                    accessibleId: dialogBox.accesibleID3
                    onButtonClicked: {
                        if (dialogBox.hideOnButton3Clicked)
                            dialogBox.hideDialog()
                        dialogBox.dialogButton3Clicked()
                    }
                }

                DialogButton {
                    id: dialogButton2
                    objectName: "dialogButton2"
                    anchors.right: dialogButton3.left
                    text: dialogBox.dialogButton2Text
                    accessibleId: dialogBox.accesibleID2
                    onButtonClicked: {
                        if (dialogBox.hideOnButton2Clicked)
                            dialogBox.hideDialog()
                        dialogBox.dialogButton2Clicked()
                    }
                }

                DialogButton {
                    id: dialogButton1
                    objectName: "dialogButton1"
                    anchors.right: dialogButton2.left
                    text: dialogBox.dialogButton1Text
                    accessibleId: dialogBox.accesibleID1
                    onButtonClicked: {
                        if (dialogBox.hideOnButton1Clicked)
                            dialogBox.hideDialog()
                        dialogBox.dialogButton1Clicked()
                    }
                }
            }
        }
    }
}
