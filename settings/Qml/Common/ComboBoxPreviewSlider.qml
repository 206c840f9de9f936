import QtQuick 2.3
import QtQuick.Controls 1.3
import QtGraphicalEffects 1.0
import QkQml 1.0
import "Animation"

// A setting switched on and off that, when on, takes an amount: the on/off
// row in the first column, the slider in the second (two columns on a page
// at least four columns wide), and a preview of the page's result in the
// last. With the switch off only its column remains; with the row disabled
// every part fades out.
Item {
    id: rootItem

    property bool controlEnabled: true
    property int colWidth: 0
    property int parentWidth: 0
    property alias toggleLabel: myToggle.text
    property alias toggleChecked: myToggle.checked
    property alias toggleOnText: myToggle.checkedOnText
    property alias toggleOffText: myToggle.checkedOffText
    property alias sliderMin: myslider.minimumValue
    property alias sliderMax: myslider.maximumValue
    property alias sliderStep: myslider.stepSize
    property alias sliderValue: myslider.value
    property alias sliderInitialized: myslider.initialized
    property alias previewLabel: myPreviewButton.caption
    property alias previewText: myPreviewButton.selectedItemString
    property string previewUnit: " MB"
    property var sliderControlModel
    property int multiplier: 0
    property bool enableAnalyticsTracking: false
    property alias analyticsFeatureName: myToggle.analyticsFeatureName
    property alias analyticsKey: myToggle.analyticsKey
    property alias analyticsComponentID: myToggle.analyticsComponentID

    readonly property bool showsAmount: controlEnabled && myToggle.checked

    implicitWidth: Math.max(50, myRow.width)
    implicitHeight: qkstyle.style.defaultButtonHeight

    // The toggle's button re-announces its state on every click for
    // exclusive groups; only a real change is reported.
    property bool lastToggleChecked: false

    onToggleCheckedChanged: {
        if (toggleChecked === lastToggleChecked)
            return
        lastToggleChecked = toggleChecked
        if (enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0
                && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName,
                                      toggleChecked ? "On" : "Off")
    }

    QkStyles { id: qkstyle }

    Row {
        id: myRow
        objectName: "myRow"
        spacing: 1
        height: rootItem.height
        width: rootItem.showsAmount ? 2 * rootItem.colWidth + sliderRoot.width : rootItem.colWidth

        ComboBoxToggle {
            id: myToggle
            objectName: "myToggle"
            width: visible ? rootItem.colWidth - 1 : 0
            enabled: rootItem.controlEnabled
            opacity: rootItem.controlEnabled ? 1 : 0
            visible: opacity !== 0
            text: ""
            Behavior on opacity {
                QuickNumberAnimation {}
            }
            onButtonClicked: checked = !checked
            Accessible.role: Accessible.CheckBox
            Accessible.name: rootItem.Accessible.name + "button" + qkstyle.style.accessibleIdDelimiter
                             + Accessible.description
            Accessible.description: checked ? checkedOnText : checkedOffText
            Accessible.ignored: !visible || opacity === 0
            Accessible.onPressAction: buttonClicked()
            Accessible.onToggleAction: buttonClicked()
        }

        Item {
            id: sliderRoot
            objectName: "sliderRoot"
            width: rootItem.parentWidth < 4 * rootItem.colWidth ? rootItem.colWidth - 3 : 2 * rootItem.colWidth - 3
            height: myToggle.height
            visible: rootItem.showsAmount

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: sliderRoot.width
                height: sliderRoot.height - 2
                color: qkstyle.style.controlBgColor
            }

            QkSlider {
                id: myslider
                objectName: "myslider"
                theme: qkstyle.style
                initialized: false

                anchors.verticalCenter: parent.verticalCenter
                width: sliderRoot.width
                height: 16
                visible: true
                minimumValue: 0
                maximumValue: 100
                stepSize: 1

                onPressedChanged: {
                    if (pressed)
                        forceActiveFocus()
                }

                Accessible.role: Accessible.Slider
                Accessible.name: rootItem.Accessible.name + "slider" + qkstyle.style.accessibleIdDelimiter
                                 + Accessible.description
                Accessible.description: value
                Accessible.ignored: !sliderRoot.visible || opacity === 0
                Accessible.onIncreaseAction: value = value + stepSize
                Accessible.onDecreaseAction: value = value - stepSize

                Component.onCompleted: initialized = true
            }
        }

        ComboBoxButton {
            id: myPreviewButton
            objectName: "myPreviewButton"
            width: visible ? rootItem.colWidth - 1 : 0
            opacity: rootItem.showsAmount ? 1 : 0
            visible: opacity !== 0
            Behavior on opacity {
                QuickNumberAnimation {}
            }
            Accessible.role: Accessible.Button
            Accessible.name: rootItem.Accessible.name + "previewButton" + qkstyle.style.accessibleIdDelimiter
                             + Accessible.description
            Accessible.description: selectedItemString
            Accessible.ignored: !visible || opacity === 0
        }
    }
}
