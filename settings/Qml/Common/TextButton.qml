import QtQuick 2.3
import QtGraphicalEffects 1.0
import "Animation"

// Plain text button of the main window: one centred caption over a filled,
// bordered background; as wide as its caption plus 16 pixels on each side.
BasicButton {
    id: basicButton

    property string caption: ""
    property string fgColor: qkstyle.style.textLightColor
    property string fgHoverColor: qkstyle.style.textLightColorHover
    property string bgColor: qkstyle.style.controlBgColor
    property string bgHoverColor: qkstyle.style.hoverColor
    property string bgImage: ""
    property bool isCheckButton: false
    property bool rounded: false
    property bool hasShadow: false
    property bool hasBorder: true

    property alias bgImageRotation: bgImage.rotation
    property alias captionFont: textCaption.font
    property alias captionWrapMode: textCaption.wrapMode
    property alias captionElide: textCaption.elide
    property alias captionHorizontalAlignment: textCaption.horizontalAlignment
    property alias captionMaxLineCount: textCaption.maximumLineCount

    activeFocusOnTab: true
    height: 24
    implicitWidth: hiddenText.paintedWidth + 32
    tooltip: caption

    QkStyles { id: qkstyle }

    RoundedPanel {
        anchors.fill: parent
        rounded: basicButton.rounded
        hasShadow: basicButton.hasShadow
        shadowOpapcity: 0.5

        Image {
            id: bgImage
            objectName: "bgImage"
            anchors.fill: parent
            fillMode: Image.Stretch
            source: basicButton.bgImage
        }

        Rectangle {
            id: bgRect
            objectName: "bgRect"
            anchors.fill: parent
            color: basicButton.enabled ? (basicButton.isButtonHover ? basicButton.bgHoverColor : basicButton.bgColor)
                                       : qkstyle.style.disabledColor
            border.width: basicButton.hasBorder ? 1 : 0
            border.color: qkstyle.style.hoverColor
            Behavior on color {
                QuickColorAnimation {}
            }
        }
    }

    Rectangle {
        id: textRect
        anchors.fill: parent
        color: "transparent"

        QkText {
            id: textCaption
            objectName: "textCaption"
            anchors.centerIn: parent
            width: textRect.width - 16
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: qkstyle.style.defaultFontSize
            text: basicButton.caption
            color: basicButton.isButtonHover ? basicButton.fgHoverColor : basicButton.fgColor
        }

        QkText {
            id: hiddenText
            visible: false
            text: basicButton.caption
            font: textCaption.font
        }
    }
}
