import QtQuick 2.3
import QtQuick.Controls 1.3
import QtGraphicalEffects 1.0
import "Animation"

// The text setting row: a caption over a one-line field. The page shows a
// value by writing textString; the row writes it back when the user commits
// (Return, Enter or leaving the field, as far as the page's validator and
// mask accept the entry). An empty entry commits the fallback defaultText.
BasicButton {
    id: rootButton

    property alias label: textLabel.text
    property string textString: ""
    property string defaultText: ""
    property string bgColor: textInput.activeFocus ? qkstyle.style.disabledColor : qkstyle.style.controlBgColor
    property string bgHoverColor: textInput.activeFocus ? qkstyle.style.disabledColor : qkstyle.style.hoverColor
    property alias bkcolor: bg.color
    property alias textInputMask: textInput.inputMask
    property alias textMaxLength: textInput.maximumLength
    property alias textValidator: textInput.validator
    property alias textHeight: textInput.contentHeight
    property alias textWrap: textInput.wrapMode
    property int bAnchormargin: 1
    property bool enableAnalyticsTracking: false
    // Ending the edit clears the field's focus, which ends the edit once
    // more: that second end is the same commit, not a new one.
    property bool committing: false

    signal activated()
    signal editingFinished()

    implicitWidth: 200
    implicitHeight: qkstyle.style.defaultButtonHeight
    activeFocusOnTab: true
    propagateComposedMouseEvents: true
    tooltip: label + "\n" + textString
    cursorShape: Qt.IBeamCursor

    onActiveFocusChanged: {
        if (activeFocus)
            textInput.forceActiveFocus()
    }
    onTextStringChanged: textInput.text = textString

    onActivated: {
        if (enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0
                && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, textString.trim())
    }

    Keys.onEscapePressed: {
        textInput.text = textString
        textInput.focus = false
        rootButton.focus = false
    }

    function commit() {
        if (committing)
            return
        committing = true
        if (textInput.text === "")
            textInput.text = defaultText
        rootButton.textString = textInput.text
        textInput.focus = false
        rootButton.focus = false
        activated()
        if (visible && analyticsFeatureName.length !== 0 && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsSupportedState(analyticsComponentID, analyticsKey, analyticsFeatureName, 8)
        editingFinished()
        committing = false
    }

    QkStyles { id: qkstyle }

    Rectangle {
        id: bg
        objectName: "bg"
        anchors.fill: parent
        anchors.margins: rootButton.bAnchormargin
        color: rootButton.enabled ? (rootButton.isButtonHover ? rootButton.bgHoverColor : rootButton.bgColor)
                                  : qkstyle.style.disabledColorAlt
        Behavior on color {
            QuickColorAnimation {}
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 4

            QkText {
                id: textLabel
                objectName: "textLabel"
                width: parent.width
                color: qkstyle.style.textLightColor
                elide: Text.ElideRight
                font.pixelSize: qkstyle.style.defaultFontSize
                visible: text !== ""
            }

            Item {
                id: textInputItem
                width: parent.width
                height: textInput.height
                clip: true

                TextInput {
                    id: textInput
                    objectName: "textInput"
                    width: textInputItem.width
                    color: qkstyle.style.textLightGrayColor
                    font.pixelSize: qkstyle.style.defaultFontSize
                    activeFocusOnTab: false
                    autoScroll: true
                    selectByMouse: true
                    selectionColor: qkstyle.style.hoverColor
                    renderType: TextInput.QtRendering
                    onEditingFinished: rootButton.commit()
                }
            }
        }
    }
}
