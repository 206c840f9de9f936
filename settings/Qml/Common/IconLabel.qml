import QtQuick 2.3
import QtGraphicalEffects 1.0
import "Animation"

// An icon followed by a one-line caption, elided when the label is narrower
// than its natural width.
Item {
    id: rootItem

    property string caption: ""
    property int captionFontSize: qkstyle.style.defaultFontSize
    property bool captionFontBold: false
    property alias captionFormat: qktext.textFormat
    property alias captionFont: qktext.font
    property alias captionElide: qktext.elide
    property alias captionWrap: qktext.wrapMode
    property int captionMargin: 4
    property int labelMargin: 0
    property alias icon: iconBox.icon
    property alias iconSize: iconBox.iconSize
    property alias iconRectWidth: iconBox.width
    property alias iconRectHeight: iconBox.height
    property string bgColor: "transparent"
    property string fgColor: qkstyle.style.textLightColor

    width: parent ? parent.width : implicitWidth
    implicitWidth: 2 * labelMargin + 2 * captionMargin + iconBox.width + textMeasure.paintedWidth
    implicitHeight: Math.max(iconBox.iconSize, qktext.paintedHeight + 2 * captionMargin)

    QkStyles { id: qkstyle }

    Rectangle {
        anchors.fill: parent
        color: rootItem.bgColor
    }

    QkText {
        id: textMeasure
        visible: false
        text: qktext.text
        font: qktext.font
        elide: Text.ElideNone
        wrapMode: Text.NoWrap
    }

    IconBox {
        id: iconBox
        x: rootItem.labelMargin
        width: rootItem.height
        height: rootItem.height
    }

    Item {
        id: textItem
        x: iconBox.width + rootItem.labelMargin + rootItem.captionMargin
        width: rootItem.width - iconBox.width - 2 * rootItem.captionMargin - 2 * rootItem.labelMargin
        height: qktext.paintedHeight + 2 * rootItem.captionMargin
        anchors.verticalCenter: parent.verticalCenter

        QkText {
            id: qktext
            objectName: "qktext"
            text: rootItem.caption
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            textFormat: Text.AutoText
            color: rootItem.fgColor
            font.pixelSize: rootItem.captionFontSize
            font.bold: rootItem.captionFontBold
        }
    }
}
