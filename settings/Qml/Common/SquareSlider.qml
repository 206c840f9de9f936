import QtQuick 2.3
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import "Animation"
import "Styles"

// The slider tile of the in-game popups: captions at the top left, the value
// text at the top right, an optional on/off switch, the slider and its range
// labels. The value is reported once it has rested for sliderValueTimer
// milliseconds (timedSliderValueChanged), so a drag does not flood the page's
// model with every intermediate value.
Item {
    id: rootItem

    property alias sliderValue: slider.value
    property alias sliderMin: slider.minimumValue
    property alias sliderMax: slider.maximumValue
    property alias sliderStep: slider.stepSize
    property alias sliderEnabled: slider.enabled
    property alias sliderInitialized: slider.initialized
    property alias sliderHandleColor: slider.handleColor
    property alias caption: titleQkText.text
    property alias caption2: subtitleQkText.text
    property alias sliderText: sliderQkText.text
    property alias sliderMinText: sliderMinQkText.text
    property alias sliderMaxText: sliderMaxQkText.text
    property bool disableWheel: true
    property string bgColor: "transparent"
    property string bgHoverColor: "transparent"
    property string fgColor: qkstyle.style.textLightColor
    property string fgColor2: qkstyle.style.textLightColor
    property int textMargin: 16
    property int toggleMargin: 16
    property bool showToggle: false
    property bool toggleChecked: false
    property string checkedText: qsTr("ON")
    property string uncheckedText: qsTr("OFF")
    property int sliderValueTimer: 100
    property bool enableAnalyticsTracking: false
    property alias analyticsFeatureName: basicButton.analyticsFeatureName
    property alias analyticsKey: basicButton.analyticsKey
    property alias analyticsComponentID: basicButton.analyticsComponentID

    signal toggleStateChanged()
    signal timedSliderValueChanged()

    width: parent ? parent.width - 8 : 0
    height: mainText.height + slider.height + sliderMinQkText.height + 4 * textMargin

    onTimedSliderValueChanged: {
        if (enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0
                && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, sliderValue)
    }

    QkStyles { id: qkstyle }

    BasicButton {
        id: basicButton
        objectName: "basicButton"
        width: parent.width
        height: parent.height
        visible: true
        propagateComposedMouseEvents: false
        tooltip: caption + "\n" + sliderText

        Rectangle {
            id: background
            objectName: "background"
            anchors.fill: parent
            anchors.margins: 1
            color: rootItem.enabled
                   ? ((basicButton.isButtonHover || sliderMouseArea.containsMouse || toggleMouseArea.containsMouse)
                      ? rootItem.bgHoverColor : rootItem.bgColor)
                   : qkstyle.style.disabledColorAlt
            Behavior on color {
                QuickColorAnimation {}
            }
        }

        QkText {
            id: sliderQkText
            objectName: "sliderQkText"
            y: rootItem.textMargin
            x: parent.width - paintedWidth
            color: rootItem.fgColor
            font.pixelSize: qkstyle.style.defaultFontSize
            elide: Text.ElideNone
        }

        Column {
            id: mainText
            objectName: "mainText"
            spacing: 8
            y: rootItem.textMargin
            x: toggle.visible ? toggle.x + toggle.width + rootItem.toggleMargin : 0
            width: parent.width - sliderQkText.width - (toggle.visible ? toggle.width + rootItem.toggleMargin : 0)

            QkText {
                id: titleQkText
                objectName: "titleQkText"
                width: parent.width
                color: rootItem.fgColor
                font.pixelSize: qkstyle.style.defaultFontSize
                elide: Text.ElideRight
            }
            QkText {
                id: subtitleQkText
                objectName: "subtitleQkText"
                width: parent.width
                height: text === "" ? 0 : implicitHeight
                color: rootItem.fgColor2
                font.pixelSize: qkstyle.style.smallFontSize
            }
        }

        Item {
            id: toggle
            objectName: "toggle"
            x: 0
            y: mainText.y + (mainText.height - height) / 2
            visible: rootItem.showToggle
            width: Math.max(checkedMeasure.paintedWidth, uncheckedMeasure.paintedWidth) + 32
            height: toggleText.paintedHeight + 16

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: qkstyle.style.darkColor
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: toggleMouseArea.containsMouse ? qkstyle.style.hoverColor : "transparent"
                }
            }
            QkText {
                id: checkedMeasure
                visible: false
                text: rootItem.checkedText
                font: toggleText.font
                elide: toggleText.elide
                textFormat: toggleText.textFormat
            }
            QkText {
                id: uncheckedMeasure
                visible: false
                text: rootItem.uncheckedText
                font: toggleText.font
                elide: toggleText.elide
                textFormat: toggleText.textFormat
            }
            QkText {
                id: toggleText
                objectName: "toggleText"
                anchors.centerIn: parent
                text: rootItem.toggleChecked ? rootItem.checkedText : rootItem.uncheckedText
                color: rootItem.fgColor2
                font.pixelSize: qkstyle.style.smallFontSize
                font.bold: true
                elide: Text.ElideNone
            }
        }

        QkText {
            id: sliderMaxQkText
            objectName: "sliderMaxQkText"
            x: parent.width - paintedWidth
            y: sliderMouseArea.y + sliderMouseArea.height + rootItem.textMargin
            color: rootItem.fgColor2
            font.pixelSize: qkstyle.style.smallFontSize
            elide: Text.ElideNone
        }
        QkText {
            id: sliderMinQkText
            objectName: "sliderMinQkText"
            x: 0
            y: sliderMouseArea.y + sliderMouseArea.height + rootItem.textMargin
            color: rootItem.fgColor2
            font.pixelSize: qkstyle.style.smallFontSize
            elide: Text.ElideNone
        }
    }

    // Keeps its place while the switch is hidden: a click there is swallowed
    // so it never reaches the tile's button, and hovering still lights the
    // tile.
    MouseArea {
        id: toggleMouseArea
        objectName: "toggleMouseArea"
        x: toggle.x
        y: toggle.y
        width: toggle.width
        height: toggle.height
        hoverEnabled: true
        onClicked: {
            if (!rootItem.showToggle)
                return
            rootItem.toggleChecked = !rootItem.toggleChecked
            rootItem.toggleStateChanged()
        }
    }

    MouseArea {
        id: sliderMouseArea
        objectName: "sliderMouseArea"
        x: 0
        y: mainText.y + mainText.height + rootItem.textMargin
        width: parent.width
        height: 16
        hoverEnabled: true
        acceptedButtons: Qt.NoButton

        Timer {
            id: sliderTimer
            interval: rootItem.sliderValueTimer
            running: false
            repeat: false
            onTriggered: rootItem.timedSliderValueChanged()
        }

        QkSlider {
            id: slider
            objectName: "slider"
            width: parent.width
            height: parent.height
            theme: qkstyle.style
            activeFocusOnPress: true
            wheelEnabled: !rootItem.disableWheel

            initialized: false
            grooveHeight: 8
            knobSize: 16
            handleColor: "white"
            handleDisabledColor: "transparent"
            barColor: "white"

            Accessible.role: Accessible.Slider
            Accessible.description: value
            Accessible.name: rootItem.Accessible.description + " - slider" + qkstyle.style.accessibleIdDelimiter
                             + Accessible.description
            Accessible.onIncreaseAction: value = value + stepSize
            Accessible.onDecreaseAction: value = value - stepSize

            onValueChanged: sliderTimer.restart()

            Component.onCompleted: initialized = true
        }
    }
}
