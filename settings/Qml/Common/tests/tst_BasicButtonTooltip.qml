import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common"

// The control's tooltip: hidden at once on entry, shown 800 ms after, hidden
// again 5800 ms after entry, and on exit, release and loss of focus.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}

    BasicButton {
        id: button
        x: 0
        y: 0
        width: 100
        height: 40
        tooltip: "Helpful text"
        property int shown: 0
        property int hidden: 0
        onTooltipShown: shown += 1
        onTooltipHidden: hidden += 1
    }

    BasicButton {
        id: silent
        x: 200
        y: 0
        width: 100
        height: 40
    }

    TestCase {
        name: "BasicButtonTooltip"
        when: windowShown

        function init() {
            mouseMove(root, 390, 290)
            launcherWindow.reset()
            button.shown = 0
            button.hidden = 0
        }

        function test_showAndHideTimes() {
            var entered = Date.now()
            mouseMove(button, 10, 10)
            tryCompare(launcherWindow, "log", ["hide"], 100, "entry hides any tooltip of the window at once")
            tryVerify(function() { return launcherWindow.showCount === 1 }, 2000)
            var shownAfter = launcherWindow.lastShowTime - entered
            verify(shownAfter >= 780 && shownAfter < 1500, "shown after " + shownAfter + " ms")
            compare(launcherWindow.lastTooltip, "Helpful text")
            compare(button.shown, 1)
            tryVerify(function() { return launcherWindow.hideCount === 2 }, 7000)
            var hiddenAfter = launcherWindow.lastHideTime - entered
            verify(hiddenAfter >= 5700 && hiddenAfter < 6800, "hidden after " + hiddenAfter + " ms")
            compare(launcherWindow.log, ["hide", "show:Helpful text", "hide"])
        }

        function test_exitAndPressHide() {
            mouseMove(button, 10, 10)
            tryVerify(function() { return launcherWindow.showCount === 1 }, 2000)
            mousePress(button, 10, 10)
            mouseRelease(button, 10, 10)
            verify(launcherWindow.log.indexOf("hide", 1) > 0, "release hides")
            launcherWindow.reset()
            mouseMove(root, 390, 290)
            tryVerify(function() { return launcherWindow.log[0] === "hide" }, 100, "exit hides")
            wait(900)
            compare(launcherWindow.showCount, 0, "no tooltip after leaving")
        }

        function test_focusLossHides() {
            button.forceActiveFocus()
            launcherWindow.reset()
            silent.forceActiveFocus()
            compare(launcherWindow.log, ["hide"])
        }

        function test_emptyTooltipCallsNothing() {
            mouseMove(silent, 10, 10)
            wait(900)
            compare(launcherWindow.showCount, 0)
            compare(launcherWindow.hideCount, 0)
        }
    }
}
