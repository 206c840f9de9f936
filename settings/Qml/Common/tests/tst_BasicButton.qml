import QtQuick 2.3
import QtQuick.Controls 1.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// Activation, signal order, keyboard, hover, focus frame, radio groups,
// accessibility and usage-analytics reports of the basic button.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}
    property var order: []

    function note(what) {
        order = order.concat([what])
    }

    Component {
        id: buttonComponent
        BasicButton {
            width: 100
            height: 40
            onButtonPressed: root.note("pressed")
            onButtonReleased: root.note("released")
            onButtonClicked: root.note("clicked")
            onMouseClicked: root.note("mouseClicked:" + mouseButton)
            onCheckedChanged: root.note("checkedChanged")
        }
    }

    // A control's own document with its theme, as every shared control has;
    // its button shares that theme.
    Component {
        id: documentComponent
        Item {
            property alias button: inner
            property alias styles: qkstyle
            QkStyles { id: qkstyle }
            BasicButton { id: inner; width: 100; height: 40 }
        }
    }

    ExclusiveGroup { id: group }

    TestCase {
        name: "BasicButton"
        when: windowShown

        function init() {
            root.order = []
            launcherWindow.reset()
            launcherWindow.uiId = 12
            shell.reset()
        }

        function create(properties) {
            var button = createTemporaryObject(buttonComponent, root, properties || {})
            verify(button)
            return button
        }

        function test_clickSignalOrder() {
            var button = create({ analyticsFeatureName: "feature", analyticsComponentID: "52", analyticsKey: "k" })
            shell.reset()
            var noteReport = function(call) { root.note("report:" + call[4]) }
            shell.called.connect(noteReport)
            mouseClick(button)
            shell.called.disconnect(noteReport)
            compare(root.order, ["pressed", "released", "report:8", "checkedChanged", "clicked", "mouseClicked:1"])
            verify(!button.checked, "the control never changes checked itself")
        }

        function test_clickReportsTouched() {
            var button = create({ analyticsFeatureName: "feature", analyticsComponentID: "52", analyticsKey: "k" })
            compare(shell.calls, [["state", "52", "k", "feature", 4]], "shown on completion")
            mouseClick(button)
            compare(shell.calls[1], ["state", "52", "k", "feature", 8])
        }

        function test_rightClick() {
            var button = create({ acceptedMouseButtons: Qt.RightButton })
            mouseClick(button, 10, 10, Qt.RightButton)
            compare(root.order[root.order.length - 1], "mouseClicked:2")
        }

        function test_keyboardActivation() {
            var button = create({ analyticsFeatureName: "feature" })
            button.forceActiveFocus()
            shell.reset()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Enter)
            compare(root.order, ["checkedChanged", "clicked", "checkedChanged", "clicked"], "keypad Enter is not handled")
            compare(shell.calls.length, 2)
            compare(shell.calls[0][4], 8)
        }

        function test_hiddenControlReportsNothing() {
            var button = create({ analyticsFeatureName: "feature", visible: false })
            compare(shell.calls.length, 0, "created hidden reports nothing")
            button.doButtonClick()
            compare(root.order, ["checkedChanged", "clicked"])
            compare(shell.calls.length, 0)
            button.visible = true
            button.visible = false
            button.visible = true
            compare(shell.calls.length, 2)
            compare(shell.calls[1][4], 4)
        }

        function test_emptyFeatureNameReportsNothing() {
            var button = create({})
            mouseClick(button)
            button.visible = false
            button.visible = true
            compare(shell.calls.length, 0)
        }

        function test_ancestorVisibilityReports() {
            var holder = createTemporaryQmlObject("import QtQuick 2.3; Item { width: 100; height: 40 }", root)
            var button = createTemporaryObject(buttonComponent, holder, { analyticsFeatureName: "f" })
            shell.reset()
            holder.visible = false
            holder.visible = true
            compare(shell.calls.length, 1)
        }

        function test_disabledControl() {
            var button = create({ enabled: false })
            mouseMove(button, 10, 10)
            mouseClick(button)
            verify(!button.isButtonHover)
            compare(root.order, [])
            button.forceActiveFocus()
            verify(!button.activeFocus)
        }

        function test_hoverAndPress() {
            var button = create({})
            mouseMove(button, 10, 10)
            tryCompare(button, "isButtonHover", true)
            mousePress(button, 10, 10)
            verify(button.isButtonPressed)
            verify(!button.isButtonHover, "a mouse press takes the hover look away")
            mouseRelease(button, 10, 10)
            verify(button.isButtonHover)
            mouseMove(root, 390, 290)
            tryCompare(button, "isButtonHover", false)
        }

        function test_pressOutAndBackLeavesNoHover() {
            var button = create({})
            mouseMove(button, 10, 10)
            mousePress(button, 10, 10)
            mouseMove(root, 390, 290)
            mouseMove(button, 20, 20)
            verify(!button.isButtonEntered)
            mouseRelease(button, 20, 20)
            verify(!button.isButtonHover)
        }

        function test_focusFrameOnlyAfterKeyboardUse() {
            var button = create({ focusColor: "#ff112233" })
            button.forceActiveFocus()
            launcherWindow.keyboardUsed = true
            verify(Qt.colorEqual(frameColor(button), "#ff112233"))
            mouseMove(button, 10, 10)
            verify(!launcherWindow.keyboardUsed, "pointer use clears keyboard use")
            verify(Qt.colorEqual(frameColor(button), "transparent"))
            launcherWindow.keyboardUsed = true
            button.focus = false
            root.forceActiveFocus()
            verify(Qt.colorEqual(frameColor(button), "transparent"), "no frame without active focus")
        }

        function test_defaultFocusColourIsTheThemeOfItsDocumentElseOfItsWindow() {
            // No document around the test's own buttons holds a theme.
            var button = create({})
            verify(Qt.colorEqual(button.focusColor, "#f8ffffff"), button.focusColor)
            launcherWindow.uiId = 32
            verify(Qt.colorEqual(button.focusColor, "#ffffff"), "the in-game theme in the in-game popup window")

            var document = createTemporaryObject(documentComponent, root)
            compare(document.styles.styleName, "Style3")
            verify(Qt.colorEqual(document.button.focusColor, document.styles.style.lightColor))
            launcherWindow.uiId = 12
            compare(document.styles.styleName, "Style1")
            verify(Qt.colorEqual(document.button.focusColor, "#f8ffffff"), document.button.focusColor)
            verify(Qt.colorEqual(button.focusColor, "#f8ffffff"))
        }

        function frameColor(button) {
            return findChild(button, "focusRect").border.color
        }

        function test_radioGroup() {
            var first = create({ exclusiveGroup: group })
            var second = create({ exclusiveGroup: group })
            verify(first.isRadioButton)
            first.checked = true
            compare(group.current, first)
            second.onButtonClicked.connect(function() { second.checked = true })
            mouseClick(second)
            compare(group.current, second)
            verify(!first.checked)
        }

        function test_propagateComposedEvents() {
            var button = create({ propagateComposedMouseEvents: true })
            mouseClick(button)
            compare(root.order, ["pressed"])
            verify(button.isButtonPressed)
        }

        function test_accessibility() {
            var button = create({})
            compare(button.Accessible.role, Accessible.Button)
            verify(!button.Accessible.ignored)
            button.opacity = 0
            verify(button.Accessible.ignored)
            button.opacity = 1
            button.visible = false
            verify(button.Accessible.ignored)
        }

        function test_touchKeepsHoverAndClearsKeyboardUse() {
            var button = create({})
            launcherWindow.keyboardUsed = true
            var touch = touchEvent(button)
            touch.press(0, button, 10, 10).commit()
            verify(button.isButtonTouchPressed)
            verify(button.isButtonEntered)
            verify(!launcherWindow.keyboardUsed)
            touch.release(0, button, 10, 10).commit()
            verify(!button.isButtonTouchPressed)
            verify(!button.isButtonEntered)
            verify(root.order.indexOf("clicked") >= 0, "a tap activates through the mouse area")
        }
    }
}
