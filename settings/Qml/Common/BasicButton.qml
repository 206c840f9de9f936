import QtQuick 2.3
import QtQuick.Controls 1.3
import QkQml 1.0

// Behaviour core of every clickable control: hover, press and touch state,
// activation by click, Return and Space, the delayed tooltip, radio groups and
// usage-analytics reports. Deriving controls draw into `contents`.
FocusScope {
    id: rootItem

    property bool isButtonHover: enabled && isButtonEntered && (!isButtonPressed || isButtonTouchPressed)
    property bool isButtonPressed: false
    property bool isButtonTouchPressed: false
    property bool isButtonEntered: false
    // The theme of the document the button is made in: a control's own
    // document holds a QkStyles, which its buttons share (a page of 100 rows
    // would otherwise hold half as many style sets again). A button made
    // where no document has one looks the theme of its window up itself.
    property string focusColor: (typeof qkstyle !== "undefined" && qkstyle ? qkstyle.style : ownTheme()).lightColor
    property bool checked: false
    property ExclusiveGroup exclusiveGroup: null
    property bool isRadioButton: exclusiveGroup !== null
    property string tooltip: ""
    property string analyticsFeatureName: ""
    property string analyticsKey: ""
    property string analyticsComponentID: ""

    default property alias contents: visual.data
    property alias cursorShape: mouseArea.cursorShape
    property alias propagateComposedMouseEvents: mouseArea.propagateComposedEvents
    property alias acceptedMouseButtons: mouseArea.acceptedButtons

    signal buttonClicked()
    signal buttonPressed()
    signal buttonReleased()
    signal mouseClicked(int mouseButton)
    signal tooltipShown()
    signal tooltipHidden()

    // The host window is null while a shell's root object is being created.
    function hostWindow() {
        return typeof launcherWindow !== "undefined" && launcherWindow ? launcherWindow : null
    }

    // What a QkStyles here would answer: the in-game theme in the in-game
    // popup window (uiId 32), the main one everywhere else.
    function ownTheme() {
        var window = hostWindow()
        return QkThemes.theme(window && window.uiId === 32 ? 3 : 1, {
            shell: typeof shell !== "undefined" ? shell : null,
            launcherWindow: window,
            appConfig: typeof appConfig !== "undefined" ? appConfig : null,
            branding: typeof branding !== "undefined" ? branding : null
        })
    }

    function releaseKeyboardUse() {
        var window = hostWindow()
        if (window)
            window.keyboardUsed = false
    }

    function reportAnalyticsState(state) {
        if (analyticsFeatureName.length === 0 || typeof shell === "undefined" || !shell)
            return
        shell.updateAnalyticsSupportedState(analyticsComponentID, analyticsKey, analyticsFeatureName, state)
    }

    function showTooltip() {
        var window = hostWindow()
        if (window)
            window.showTooltip(tooltip)
        tooltipShown()
    }

    function hideTooltip() {
        var window = hostWindow()
        if (window)
            window.hideTooltip()
        tooltipHidden()
    }

    function doButtonClick() {
        if (visible)
            reportAnalyticsState(8)
        // A bound ExclusiveGroup reads `checked` again on this signal.
        checkedChanged()
        buttonClicked()
    }

    onExclusiveGroupChanged: {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(rootItem)
    }

    onVisibleChanged: {
        if (visible)
            reportAnalyticsState(4)
    }

    onActiveFocusChanged: {
        if (!activeFocus)
            hideTooltip()
    }

    Component.onCompleted: {
        if (visible)
            reportAnalyticsState(4)
    }

    Accessible.role: Accessible.Button
    Accessible.ignored: !visible || opacity === 0
    Accessible.onPressAction: doButtonClick()

    Keys.onReturnPressed: doButtonClick()
    Keys.onSpacePressed: doButtonClick()

    MultiPointTouchArea {
        id: touchArea
        anchors.fill: parent
        // The mouse belongs to the mouse area alone; only real touch points
        // count as touch.
        mouseEnabled: false

        onPressed: {
            rootItem.isButtonEntered = true
            rootItem.isButtonTouchPressed = true
            rootItem.releaseKeyboardUse()
        }
        onReleased: {
            rootItem.isButtonTouchPressed = false
            rootItem.isButtonEntered = false
            rootItem.releaseKeyboardUse()
        }

        Item {
            id: visual
            anchors.fill: parent
        }

        Rectangle {
            id: focusRect
            objectName: "focusRect"
            anchors.fill: parent
            color: "transparent"
            opacity: 0.5
            border.width: 1
            // The focus is asked first: an unfocused button, as nearly all
            // are, never looks its window up.
            border.color: (rootItem.activeFocus && rootItem.hostWindow() !== null && rootItem.hostWindow().keyboardUsed)
                          ? rootItem.focusColor : "transparent"
        }

        MouseArea {
            id: mouseArea
            anchors.fill: parent
            hoverEnabled: rootItem.enabled

            onEntered: {
                rootItem.releaseKeyboardUse()
                rootItem.isButtonEntered = !mouseArea.pressed
            }
            onExited: {
                rootItem.releaseKeyboardUse()
                rootItem.isButtonEntered = false
                rootItem.hideTooltip()
            }
            onPressed: {
                rootItem.releaseKeyboardUse()
                rootItem.focus = true
                rootItem.isButtonPressed = true
                rootItem.buttonPressed()
                if (propagateComposedEvents)
                    mouse.accepted = false
            }
            onReleased: {
                rootItem.releaseKeyboardUse()
                rootItem.isButtonPressed = false
                rootItem.buttonReleased()
                rootItem.hideTooltip()
                if (propagateComposedEvents)
                    mouse.accepted = false
            }
            onClicked: {
                rootItem.releaseKeyboardUse()
                rootItem.doButtonClick()
                rootItem.mouseClicked(mouse.button)
                if (propagateComposedEvents)
                    mouse.accepted = false
            }
            onCanceled: {
                rootItem.releaseKeyboardUse()
                rootItem.hideTooltip()
            }

            // The tooltip's timers exist only while the pointer rests on the
            // button: a page holds many buttons.
            Loader {
                objectName: "tooltipTimers"
                active: rootItem.isButtonEntered && !rootItem.isButtonPressed && rootItem.tooltip !== ""
                sourceComponent: Item {
                    Timer {
                        interval: 800
                        repeat: false
                        running: rootItem.isButtonEntered && !rootItem.isButtonPressed && rootItem.tooltip !== ""
                        onTriggered: rootItem.showTooltip()
                    }

                    Timer {
                        interval: 5800
                        repeat: false
                        triggeredOnStart: true
                        running: rootItem.isButtonEntered && !rootItem.isButtonPressed && rootItem.tooltip !== ""
                        onTriggered: rootItem.hideTooltip()
                    }
                }
            }
        }
    }
}
