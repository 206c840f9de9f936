import QtQuick 2.7
import QtGraphicalEffects 1.0
import "Animation"
import "Styles"

// A dark pill with a 16-pixel icon at the left and a small caption.
SquareButton2 {
    id: iconButton

    property alias icon: iconImage.source

    captionFont.pixelSize: qkstyle.style.smallFontSize
    showGradientBarAtBottom: true
    showGradientBar: false
    bgGradient: "none"
    bgGradientHover: "none"
    fgColor: qkstyle.style.textLightGrayColor
    fgHoverColor: qkstyle.style.textLightColor
    leftIconWidth: 24

    Item {
        anchors.fill: parent

        Rectangle {
            id: bg
            anchors.fill: parent
            radius: height / 2
            color: qkstyle.style.darkColor
        }

        Rectangle {
            id: bgHover
            anchors.fill: parent
            radius: height / 2
            color: qkstyle.style.hoverColor
            visible: iconButton.isButtonHover
        }

        Image {
            id: iconImage
            x: iconButton.margin
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            fillMode: Image.PreserveAspectFit
        }
    }
}
