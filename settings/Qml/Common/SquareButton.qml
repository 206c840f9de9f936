import QtQuick 2.7
import QtGraphicalEffects 1.0
import "Animation"

// Button of the main window: an optional icon and one or two caption lines
// over a flat, optionally rounded background. The caption hides itself when it
// does not fit and the icon then centres.
BasicButton {
    id: basicButton

    property string caption: ""
    property string caption2: ""
    property bool showCaptionOnRight: true
    property bool hideCaptionIfTooLong: true
    property string bgColor: "transparent"
    property string bgHoverColor: qkstyle.style.hoverColor
    property string fgColor: qkstyle.style.textLightColor
    property string fgHoverColor: qkstyle.style.textLightColor
    property string fgColor2: qkstyle.style.textLightColor
    property string fgHoverColor2: qkstyle.style.textLightColor
    property string fgDisabledColor: qkstyle.style.textLightGrayColor
    property string bgImage: ""
    property bool rounded: false
    property bool hasShadow: activeFocus || isButtonHover
    property int buttonMargin: 16
    property int textMargin: 4
    property bool canFitText: width - iconRect.width - textMeasure.paintedWidth - textMargin - buttonMargin > 0
    property int desiredWidth: iconRect.width + textMeasure.paintedWidth + buttonMargin + textMargin + 2

    property alias showCaption: textCaption.visible
    property alias captionElide: textCaption.elide
    property alias captionFont: textCaption.font
    property alias captionFontSize: textCaption.font.pixelSize
    property alias captionWrap: textCaption.wrapMode
    property alias captionHeight: textCaption.height
    property alias captionVAlign: textCaption.verticalAlignment

    property alias icon: iconRect.icon
    property alias iconSize: iconRect.iconSize
    property alias iconRectWidth: iconRect.width
    property alias iconRectHeight: iconRect.height
    property alias iconColorOverlay: iconRect.iconColorOverlay
    property alias iconBgColor: iconRect.bgColor
    property alias iconXLocation: iconRect.x
    property alias iconRotation: iconRect.iconRotation

    property alias icon2: iconRect2.icon
    property alias iconSize2: iconRect2.iconSize
    property alias iconRectWidth2: iconRect2.width
    property alias iconRectHeight2: iconRect2.height
    property alias iconColorOverlay2: iconRect2.iconColorOverlay
    property alias iconBgColor2: iconRect2.bgColor
    property alias iconXLocation2: iconRect2.x

    activeFocusOnTab: true
    focusColor: fgColor
    tooltip: caption
    Accessible.name: caption
    implicitWidth: desiredWidth

    QkStyles { id: qkstyle }

    QkText {
        id: textMeasure
        visible: false
        text: basicButton.caption
        font: textCaption.font
    }

    RoundDropShadow {
        visible: basicButton.hasShadow
    }

    RoundedPanel {
        id: roundPanel
        anchors.fill: parent
        rounded: basicButton.rounded
        hasShadow: basicButton.hasShadow

        Image {
            id: bgImage
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            source: basicButton.bgImage
        }

        Rectangle {
            id: bgRect
            objectName: "bgRect"
            anchors.fill: parent
            color: basicButton.isButtonHover ? basicButton.bgHoverColor : basicButton.bgColor
            Behavior on color {
                QuickColorAnimation {}
            }
        }

        Rectangle {
            id: focusRect
            anchors.fill: parent
            color: basicButton.activeFocus ? basicButton.focusColor : "transparent"
            opacity: 0.1
        }

        Rectangle {
            id: contentRow
            color: "transparent"
            width: roundPanel.width
            height: iconRect.height
            anchors.centerIn: parent

            IconBox {
                id: iconRect
                objectName: "iconRect"
                width: iconSize
                height: iconSize
                y: 0
                iconOverlayColor: basicButton.isButtonHover ? basicButton.fgHoverColor : basicButton.fgColor
                x: !basicButton.showCaption ? (contentRow.width - iconRect.width) / 2
                   : (!basicButton.hideCaptionIfTooLong ? basicButton.buttonMargin / 2
                      : (contentRow.width - iconRect.width - textMeasure.paintedWidth - basicButton.textMargin) / 2)
            }

            Rectangle {
                id: iconRectHover
                x: iconRect.x
                y: iconRect.y
                width: iconRect.width
                height: iconRect.height
                color: (basicButton.isButtonHover && iconRect.bgColor !== "transparent") ? basicButton.bgHoverColor : "transparent"
            }

            Rectangle {
                id: textRect
                objectName: "textRect"
                color: "transparent"
                x: iconRect.x + iconRect.width + basicButton.textMargin
                y: (contentRow.height - textMeasure.paintedHeight) / 2
                width: contentRow.width - x - iconRect2.width - basicButton.buttonMargin / 2
                height: textMeasure.paintedHeight
                visible: !(basicButton.hideCaptionIfTooLong && !basicButton.canFitText)

                Column {
                    width: textRect.width
                    anchors.centerIn: parent

                    QkText {
                        id: textCaption
                        objectName: "textCaption"
                        width: parent.width
                        font.pixelSize: qkstyle.style.defaultFontSize
                        font.bold: false
                        elide: Text.ElideRight
                        text: basicButton.caption
                        color: !basicButton.enabled ? basicButton.fgDisabledColor
                               : (basicButton.isButtonHover ? basicButton.fgHoverColor : basicButton.fgColor)
                    }

                    QkText {
                        id: textCaption2
                        objectName: "textCaption2"
                        width: parent.width
                        font.pixelSize: qkstyle.style.smallFontSize
                        elide: Text.ElideRight
                        text: basicButton.caption2
                        visible: text !== ""
                        color: !basicButton.enabled ? basicButton.fgDisabledColor
                               : (basicButton.isButtonHover ? basicButton.fgHoverColor2 : basicButton.fgColor2)
                    }
                }
            }

            IconBox {
                id: iconRect2
                width: 0
                height: 0
                x: contentRow.width - width
                y: 0
            }
        }
    }
}
