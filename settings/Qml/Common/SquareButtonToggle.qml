import QtQuick 2.7
import QtGraphicalEffects 1.0
import "Animation"
import "Styles"

// A popup button that shows `checked` at its right end: a switch, a check
// mark, a plus/minus expander, an ON/OFF text, or only the accent bar. It never
// changes `checked` itself; pages bind it to their model.
SquareButton2 {
    property string toggleStyle: "toggle"
    property string checkedText: qsTr("ON")
    property string uncheckedText: qsTr("OFF")
    property bool enableAnalyticsTracking: false

    Accessible.checkable: true
    Accessible.checked: checked

    fgColor: checked ? qkstyle.style.textLightColor : qkstyle.style.textLightGrayColor
    captionRight: toggleStyle === "text" ? (checked ? checkedText : uncheckedText) : ""
    rightIconWidth: (toggleStyle === "text" || toggleStyle === "none" || toggleStyle === "bar") ? 0 : 32
    fgGradient: (toggleStyle === "checkmark" || toggleStyle === "bar") ? (checked ? fgGradientDefault : "gray")
                                                                       : fgGradientDefault

    // Runs before a page's own handler of the same signal, so `checked` still
    // holds the old state and the reported value is the state being switched to.
    onButtonClicked: {
        if (enableAnalyticsTracking && visible && analyticsFeatureName !== "" && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, checked ? "Off" : "On")
    }

    Item {
        id: graphics
        anchors.fill: parent

        Item {
            id: checkmarkGraphics
            objectName: "checkmarkGraphics"
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 16
            visible: toggleStyle === "checkmark" && checked

            Image {
                id: checkmark
                anchors.fill: parent
                source: "qrc:/img/check-icon.png"
            }
        }

        Item {
            id: expanderGraphics
            objectName: "expanderGraphics"
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 16
            visible: toggleStyle === "expander"

            Image {
                id: expander
                anchors.fill: parent
                source: checked ? "qrc:/img/minus-icon.png" : "qrc:/img/plus2-icon.png"
            }
        }

        Item {
            id: toggleGraphics
            objectName: "toggleGraphics"
            width: 32
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 16
            visible: toggleStyle === "toggle"

            Rectangle {
                id: toggleBar
                width: parent.width
                height: 12
                radius: height / 2
                anchors.verticalCenter: parent.verticalCenter
                gradient: GradientLoader { gradientColor: checked ? toggleBarColor : "grayFlat" }
            }

            Rectangle {
                id: toggleKnob
                objectName: "toggleKnob"
                width: 16
                height: 16
                radius: 8
                anchors.verticalCenter: parent.verticalCenter
                color: qkstyle.style.toggleKnobColor !== undefined ? qkstyle.style.toggleKnobColor : "white"
                x: checked ? 16 : 0
            }
        }
    }
}
