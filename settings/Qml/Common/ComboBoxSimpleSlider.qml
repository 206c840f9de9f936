import QtQuick 2.3
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import "Animation"

// The slider setting row: caption and the page's text of the value at the
// left, the slider filling the rest. The row neither formats nor stores the
// value; the page binds sliderValue and commits from its change handler.
// Values set while the page is built are not reported to analytics: only
// changes after the slider has completed are.
Item {
    id: rootItem

    property alias sliderValue: slider.value
    property alias sliderMin: slider.minimumValue
    property alias sliderMax: slider.maximumValue
    property alias sliderStep: slider.stepSize
    property alias sliderInitialized: slider.initialized
    property alias captionText: titleText.text
    property alias sliderText: controllerText.text
    property alias controlWidth: basicButton.width
    property alias controlEnabled: basicButton.enabled
    property bool setFixedTextWidth: false
    property int fixedTextWidth: 100
    property bool disableWheel: false
    property bool enableAnalyticsTracking: false
    property alias analyticsFeatureName: basicButton.analyticsFeatureName
    property alias analyticsKey: basicButton.analyticsKey
    property alias analyticsComponentID: basicButton.analyticsComponentID

    implicitWidth: Math.max(50, basicButton.implicitWidth + 50)
    implicitHeight: qkstyle.style.defaultButtonHeight

    onSliderValueChanged: {
        if (enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0 && slider.initialized
                && typeof shell !== "undefined" && shell) {
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, sliderValue)
            shell.updateAnalyticsSupportedState(analyticsComponentID, analyticsKey, analyticsFeatureName, 8)
        }
    }

    QkStyles { id: qkstyle }

    BasicButton {
        id: basicButton
        objectName: "basicButton"
        height: qkstyle.style.defaultButtonHeight
        visible: true
        // Presses pass through to the slider beneath the button's area.
        propagateComposedMouseEvents: true
        tooltip: captionText + "\n" + sliderText

        Rectangle {
            objectName: "background"
            anchors.fill: parent
            anchors.margins: 1
            color: basicButton.enabled ? (basicButton.isButtonHover ? qkstyle.style.hoverColor
                                                                     : qkstyle.style.controlBgColor)
                                       : qkstyle.style.disabledColorAlt
            Behavior on color {
                QuickColorAnimation {}
            }
        }

        Column {
            id: textRect
            objectName: "textRect"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            width: titleText.implicitWidth > basicButton.width / 2 ? basicButton.width / 2 : titleText.implicitWidth

            QkText {
                id: titleText
                objectName: "titleText"
                x: 16
                width: parent.width
                text: "title"
                color: qkstyle.style.textLightColor
                font.pixelSize: qkstyle.style.defaultFontSize
                elide: Text.ElideRight
            }
            QkText {
                id: controllerText
                objectName: "controllerText"
                x: 16
                text: "controller"
                color: qkstyle.style.textLightGrayColor
                font.pixelSize: qkstyle.style.defaultFontSize
            }
        }

        QkSlider {
            id: slider
            objectName: "slider"
            theme: qkstyle.style
            initialized: false
            wheelEnabled: !rootItem.disableWheel

            anchors.left: rootItem.setFixedTextWidth ? parent.left : textRect.right
            anchors.leftMargin: rootItem.setFixedTextWidth ? rootItem.fixedTextWidth : 60
            anchors.right: parent.right
            anchors.rightMargin: 30
            anchors.verticalCenter: parent.verticalCenter
            activeFocusOnPress: true

            Accessible.role: Accessible.Slider
            Accessible.description: value
            Accessible.name: rootItem.Accessible.description + " - slider" + qkstyle.style.accessibleIdDelimiter
                             + Accessible.description
            Accessible.onIncreaseAction: value = value + stepSize
            Accessible.onDecreaseAction: value = value - stepSize

            Component.onCompleted: initialized = true
        }
    }
}
