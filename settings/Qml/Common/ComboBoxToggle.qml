import QtQuick 2.3
import QtQuick.Controls 1.2
import QtGraphicalEffects 1.0
import "Animation"

// The on/off setting row: captions and the state text at the left, a switch
// (or check box) at the right. A click does not change the state: the page's
// buttonClicked() handler does, and the row reports the state it showed.
BasicButton {
    id: rootButton

    property alias text: textId.text
    property string text2: ""
    property alias textFont: textId.font
    property alias textWrapMode: textId.wrapMode
    property alias textElide: textId.elide
    property alias checked: checkBox.checked
    property alias exclusiveGroup: checkBox.exclusiveGroup
    property string checkedOnText: qsTr("On")
    property string checkedOffText: qsTr("Off")
    property bool showCheckedText: true
    property bool isToggleStyle: true
    property alias icon: iconBox.icon
    property alias iconVisible: iconBox.visible
    property alias iconSize: iconBox.iconSize
    property alias iconRectWidth: iconBox.width
    property alias iconRectHeight: iconBox.height
    property string fgColor: qkstyle.style.textLightColor
    property string fgHoverColor: qkstyle.style.textLightGrayColor
    property string bgColor: qkstyle.style.controlBgColor
    property string bgHoverColor: qkstyle.style.hoverColor
    property alias bkcolor: backGroundImage.color
    property int bAnchormargin: 1
    property bool enableAnalyticsTracking: false

    implicitWidth: 200
    implicitHeight: qkstyle.style.defaultButtonHeight
    activeFocusOnTab: true
    propagateComposedMouseEvents: false
    tooltip: text + (text2 !== "" ? "\n" + text2 : "") + "\n" + checkedText.text

    // Runs before the page's handler, which may invert the state.
    onButtonClicked: {
        if (enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0
                && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, checked ? "On" : "Off")
    }

    QkStyles { id: qkstyle }

    Rectangle {
        id: backGroundImage
        objectName: "backGroundImage"
        anchors.fill: parent
        anchors.margins: rootButton.bAnchormargin
        color: rootButton.enabled ? (rootButton.isButtonHover ? rootButton.bgHoverColor : rootButton.bgColor)
                                  : qkstyle.style.disabledColorAlt
        Behavior on color {
            QuickColorAnimation {}
        }

        // The icon's place; the icon itself is made only while it shows, as
        // most rows have none.
        Item {
            id: iconBox
            objectName: "iconBox"
            property string icon: ""
            property int iconSize: 16
            visible: false
            width: visible ? 32 : 0
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: visible ? 10 : 0

            Loader {
                anchors.fill: parent
                active: iconBox.visible
                sourceComponent: IconBox {
                    objectName: "icon"
                    icon: iconBox.icon
                    iconSize: iconBox.iconSize
                }
            }
        }

        Column {
            objectName: "textColumn"
            anchors.left: iconBox.right
            anchors.leftMargin: 16
            anchors.right: checkBox.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            QkText {
                id: textId
                objectName: "textId"
                visible: text !== ""
                width: parent.width
                elide: Text.ElideRight
                font.pixelSize: qkstyle.style.defaultFontSize
                color: rootButton.enabled ? rootButton.fgColor : qkstyle.style.textWhiteColor
            }

            // The second caption is made only while it has text: most rows
            // have none, and a page holds many rows.
            Loader {
                objectName: "textId2Loader"
                width: parent.width
                active: rootButton.text2 !== ""
                visible: active
                sourceComponent: QkText {
                    objectName: "textId2"
                    text: rootButton.text2
                    elide: Text.ElideRight
                    font.pixelSize: qkstyle.style.defaultFontSize
                    color: textId.color
                }
            }

            QkText {
                id: checkedText
                objectName: "checkedText"
                text: checkBox.checked ? rootButton.checkedOnText : rootButton.checkedOffText
                visible: rootButton.showCheckedText
                width: parent.width
                elide: Text.ElideRight
                font.pixelSize: qkstyle.style.defaultFontSize
                color: rootButton.enabled ? rootButton.fgHoverColor : qkstyle.style.textWhiteColor
            }
        }

        // Shows the state only: the row's button above it takes the presses.
        QkCheckIndicator {
            id: checkBox
            objectName: "checkBox"
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 6
            theme: qkstyle.style
            switchLook: rootButton.isToggleStyle
            visible: enabled
        }
    }

    // A light wash over the focused row, however it got the focus.
    Rectangle {
        objectName: "rowFocusRect"
        anchors.fill: parent
        color: rootButton.activeFocus ? rootButton.focusColor : "transparent"
        opacity: 0.1
    }
}
