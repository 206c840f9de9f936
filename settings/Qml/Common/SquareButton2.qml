import QtQuick 2.7
import QtGraphicalEffects 1.0
import "Animation"
import "Styles"

// Button of the in-game popups: a bold caption that scrolls once while its
// tooltip shows, a small second line and an optional right-hand text over a
// gradient, with a thin accent bar at the left or along the bottom. It uses the
// qkstyle of the enclosing document, so the popup window's theme applies.
BasicButton {
    id: basicButton

    readonly property bool workstation: typeof shell !== "undefined" && shell !== null && shell.isWorkstation === true

    property string caption: ""
    property string caption2: ""
    property string captionRight: ""
    property int margin: 8
    property string fgColor: qkstyle.style.textLightColor
    property string fgHoverColor: qkstyle.style.textLightColor
    property string fgColor2: qkstyle.style.textLightGrayColor
    property string fgHoverColor2: qkstyle.style.textLightGrayColor
    property string fgDisabledColor: qkstyle.style.textLightGrayColor
    property string bgGradient: "dark"
    property string bgGradientHover: "light"
    property string fgGradientDefault: workstation ? "blue" : "red"
    property string fgGradient: fgGradientDefault
    property string toggleBarColor: workstation ? "blue" : "redFlat"
    property bool showGradientBar: true
    property bool showGradientBarAtBottom: false
    property int rightIconWidth: 0
    property int leftIconWidth: 0
    property int captionRightMargin: Math.max(textRightRect.width, rightIconWidth)
    property int desiredWidth: showGradientBarAtBottom
                               ? textCaption.textMeasureWidth + 2 * margin + leftIconWidth + 1
                               : textCaption.textMeasureWidth + margin + 16 + leftIconWidth + captionRightMargin + 1

    default property alias contents: visual.data
    property alias captionElide: textCaption.elide
    property alias captionFont: textCaption.font
    property alias captionFontSize: textCaption.font.pixelSize
    property alias captionWrap: textCaption.wrapMode
    property alias captionHeight: textCaption.textHeight
    property alias captionVAlign: textCaption.verticalAlignment
    property alias captionHAlign: textCaption.horizontalAlignment

    activeFocusOnTab: true
    focusColor: fgColor
    tooltip: caption
    Accessible.name: caption

    onTooltipShown: {
        textCaption.scroll()
        textCaption2.scroll()
    }

    Rectangle {
        id: bg
        width: basicButton.height
        height: basicButton.width
        x: 0
        y: basicButton.height
        transformOrigin: Item.TopLeft
        rotation: -90
        color: "black"
        visible: !basicButton.showGradientBarAtBottom
        gradient: GradientLoader { gradientColor: basicButton.isButtonHover ? basicButton.bgGradientHover : basicButton.bgGradient }
    }

    Rectangle {
        id: bgBottom
        width: basicButton.width
        height: basicButton.height
        x: 0
        y: 0
        transformOrigin: Item.Center
        rotation: 180
        color: "black"
        visible: basicButton.showGradientBarAtBottom
        gradient: GradientLoader { gradientColor: basicButton.isButtonHover ? basicButton.bgGradientHover : basicButton.bgGradient }
    }

    Rectangle {
        id: gradientBar
        objectName: "gradientBar"
        width: 3
        height: basicButton.height
        x: 0
        y: 0
        rotation: 0
        color: "black"
        visible: basicButton.showGradientBar && !basicButton.showGradientBarAtBottom
        gradient: GradientLoader { gradientColor: basicButton.fgGradient }
    }

    Rectangle {
        id: gradientBarBottom
        objectName: "gradientBarBottom"
        width: 3
        height: basicButton.width
        x: basicButton.width
        y: basicButton.height - 3
        transformOrigin: Item.TopLeft
        rotation: 90
        color: "black"
        visible: basicButton.showGradientBar && basicButton.showGradientBarAtBottom
        gradient: GradientLoader { gradientColor: basicButton.fgGradient }
    }

    Item {
        id: visual
        anchors.fill: parent
    }

    Item {
        id: textRightRect
        objectName: "textRightRect"
        height: basicButton.height
        width: basicButton.captionRight !== "" ? textRight.width + 2 * basicButton.margin : 0
        x: basicButton.width - width

        QkText {
            id: textRight
            anchors.centerIn: parent
            font.pixelSize: qkstyle.style.smallFontSize
            color: basicButton.fgColor
            text: basicButton.captionRight
        }
    }

    Item {
        id: textRect
        objectName: "textRect"
        height: basicButton.height
        x: basicButton.showGradientBar
           ? (basicButton.showGradientBarAtBottom ? basicButton.margin + basicButton.leftIconWidth
                                                  : basicButton.margin + 16 + basicButton.leftIconWidth)
           : basicButton.leftIconWidth
        width: basicButton.width - x - basicButton.captionRightMargin - basicButton.margin

        Column {
            id: textColumn
            width: textRect.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1

            TextMarquee {
                id: textCaption
                objectName: "textCaption"
                width: textColumn.width
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: basicButton.caption
                font.pixelSize: qkstyle.style.defaultFontSize
                font.bold: true
                color: basicButton.isButtonHover ? basicButton.fgHoverColor : basicButton.fgColor
            }

            TextMarquee {
                id: textCaption2
                objectName: "textCaption2"
                width: textColumn.width
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: basicButton.caption2
                font.pixelSize: qkstyle.style.smallFontSize
                color: basicButton.isButtonHover ? basicButton.fgHoverColor2 : basicButton.fgColor2
            }
        }
    }
}
