import QtQuick 2.3
import QtGraphicalEffects 1.0
import "Animation"

// Setting row that is a button as a whole: a caption, an optional second
// caption, the current value in the secondary colour, an optional image at the
// left and a small image at the right end. The page acts on buttonClicked().
BasicButton {
    id: basicButton

    property string caption: ""
    property string caption2: ""
    property bool showCaption2: true
    property bool centerCaption: false
    property string selectedItemString: ""
    property string selectedItemAddonString: ""
    property string iconImage: ""
    property string bgImage: ""
    property bool showLeftImage: false
    property int leftImageSize: 16
    property bool rounded: false
    property bool hasShadow: false
    property int bAnchormargin: 1
    property string bgColor: qkstyle.style.controlBgColor
    property string bgHoverColor: qkstyle.style.hoverColor
    property string fgColor: qkstyle.style.textLightColor
    property string fgHoverColor: qkstyle.style.textLightGrayColor
    property bool enableAnalyticsTracking: false
    property bool updateAnalyticDataOnRequest: false
    property bool updateAnalyticDataifRequested: false

    property alias iconWidth: downArrowImage.width
    property alias iconHeight: downArrowImage.height
    property alias captionFont: textCaption.font
    property alias captionWrapMode: textCaption.wrapMode
    property alias captionElide: textCaption.elide
    property alias captionMaxLineCount: textCaption.maximumLineCount
    property alias captionHorizontalAlignment: textCaption.horizontalAlignment
    property alias captionColor: textCaption.color
    property alias leftImageSource: leftImage.source

    readonly property string valueText: selectedItemString + " " + selectedItemAddonString
    readonly property real textShift: showLeftImage ? leftImage.width + leftImage.x : 0

    function canReport() {
        return enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0
               && typeof shell !== "undefined" && shell
    }

    function reportValue() {
        shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, selectedItemString)
    }

    activeFocusOnTab: true
    implicitHeight: qkstyle.style.defaultButtonHeight
    implicitWidth: Math.max(hiddenText.paintedWidth, hiddenText1.paintedWidth) + (showLeftImage ? 64 : 32)
    tooltip: caption + (caption2 !== "" ? "\n" + caption2 : "")
             + (selectedItemString !== "" ? "\n" + selectedItemString + selectedItemAddonString : "")

    onSelectedItemStringChanged: {
        if (!updateAnalyticDataOnRequest && canReport())
            reportValue()
    }

    // The page asks for one report once the value is final (a hotkey row
    // shows a prompt while it waits for the key).
    onUpdateAnalyticDataifRequestedChanged: {
        if (updateAnalyticDataOnRequest && canReport() && updateAnalyticDataifRequested) {
            reportValue()
            updateAnalyticDataifRequested = false
        }
    }

    QkStyles { id: qkstyle }

    RoundedPanel {
        anchors.fill: parent
        rounded: basicButton.rounded
        hasShadow: basicButton.hasShadow
        shadowOpapcity: 0.5

        Rectangle {
            id: bgRect
            objectName: "bgRect"
            anchors.fill: parent
            anchors.margins: basicButton.bAnchormargin
            color: basicButton.enabled ? (basicButton.isButtonHover ? basicButton.bgHoverColor : basicButton.bgColor)
                                       : qkstyle.style.disabledColorAlt
            Behavior on color {
                QuickColorAnimation {}
            }
        }

        Image {
            id: bgImage
            anchors.fill: parent
            fillMode: Image.Stretch
            source: basicButton.bgImage
        }

        Image {
            id: leftImage
            objectName: "leftImage"
            width: basicButton.leftImageSize
            height: basicButton.leftImageSize
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: source != "" && basicButton.showLeftImage
        }

        Image {
            id: downArrowImage
            objectName: "downArrowImage"
            width: 16
            height: 16
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            source: basicButton.iconImage
        }
    }

    Column {
        id: textRect
        width: basicButton.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        QkText {
            id: textCaption
            objectName: "textCaption"
            text: qsTr(basicButton.caption)
            visible: text.trim() !== ""
            color: qkstyle.style.textLightColor
            font.pixelSize: qkstyle.style.defaultFontSize
            elide: Text.ElideRight
            horizontalAlignment: basicButton.centerCaption ? Text.AlignHCenter : Text.AlignLeft
            x: (basicButton.centerCaption ? 24 : 16) + basicButton.textShift
            width: textRect.width - 48 - basicButton.textShift
        }

        // Made only while it shows: most rows have no second caption.
        Loader {
            objectName: "textCaption2Loader"
            active: basicButton.showCaption2 && basicButton.caption2 !== ""
            visible: active
            x: textCaption.x
            width: textCaption.width
            sourceComponent: QkText {
                objectName: "textCaption2"
                text: basicButton.caption2
                color: textCaption.color
                maximumLineCount: textCaption.maximumLineCount
                wrapMode: textCaption.wrapMode
                elide: textCaption.elide
                font.pixelSize: qkstyle.style.defaultFontSize
            }
        }

        QkText {
            id: selectedItemText
            objectName: "selectedItemText"
            text: basicButton.valueText
            visible: text.trim() !== ""
            color: qkstyle.style.textLightGrayColor
            maximumLineCount: textCaption.maximumLineCount
            wrapMode: textCaption.wrapMode
            elide: textCaption.elide
            font.pixelSize: qkstyle.style.defaultFontSize
            x: textCaption.x
            width: textCaption.width
        }
    }

    // Natural widths of the caption and the value for implicitWidth: laid
    // out as the caption is (font, format, rendering), never shown.
    Text {
        id: hiddenText
        visible: false
        text: basicButton.caption
        font: textCaption.font
        textFormat: textCaption.textFormat
        renderType: textCaption.renderType
    }

    Text {
        id: hiddenText1
        visible: false
        text: basicButton.valueText
        font: textCaption.font
        textFormat: textCaption.textFormat
        renderType: textCaption.renderType
    }
}
