import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The sideways scrolling strip: arrows, end stops, press-and-hold and the
// placement of the declared content.
Item {
    id: root
    width: 600
    height: 200

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}
    // Steps land at once, so positions can be compared right after a step.
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: panelComponent
        HorizontalScrollPanel {
            width: 200
            height: 40
            contentWidth: 500
            contentHeight: 40
            Accessible.name: "Tabs"
            Row {
                objectName: "strip"
                Rectangle { width: 500; height: 40; color: "red" }
            }
        }
    }

    TestCase {
        name: "HorizontalScrollPanel"
        when: windowShown

        function init() {
            mouseMove(root, 590, 190)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_contentIsPlacedInsideTheFlickable() {
            var panel = createTemporaryObject(panelComponent, root)
            var flick = child(panel, "inner_flickable")
            compare(child(panel, "strip").parent, flick.contentItem)
            flick.contentX = 100
            compare(child(panel, "strip").mapToItem(panel, 0, 0).x, -100, "the content scrolls")
        }

        function test_arrowsAndShadowsAtTheEnds() {
            var panel = createTemporaryObject(panelComponent, root)
            var flick = child(panel, "inner_flickable")
            var left = child(panel, "leftButton"), right = child(panel, "rightButton")
            compare(left.opacity, 0)
            verify(!left.enabled)
            verify(!child(panel, "leftShadow").visible)
            compare(right.opacity, 1)
            verify(child(panel, "rightShadow").visible)
            flick.contentX = 300
            verify(flick.atXEnd)
            compare(right.opacity, 0)
            verify(!right.enabled)
            verify(!child(panel, "rightShadow").visible)
            compare(left.opacity, 1)
            verify(child(panel, "leftShadow").visible)
            panel.contentWidth = 150
            flick.contentX = 0
            verify(!left.enabled && !right.enabled, "narrow content: no arrows")
            compare(left.opacity + right.opacity, 0)
        }

        function test_stepsStopAtTheBounds_data() {
            return [
                { tag: "left stops at 0", from: 25, call: "scrollLeft", to: 0 },
                { tag: "left one step", from: 100, call: "scrollLeft", to: 60 },
                { tag: "right one step", from: 0, call: "scrollRight", to: 40 },
                { tag: "right stops at the end", from: 280, call: "scrollRight", to: 300 },
            ]
        }

        function test_stepsStopAtTheBounds(data) {
            var panel = createTemporaryObject(panelComponent, root)
            var flick = child(panel, "inner_flickable")
            flick.contentX = data.from
            flick[data.call]()
            compare(flick.contentX, data.to)
        }

        function test_clickScrollsOneStep() {
            var panel = createTemporaryObject(panelComponent, root)
            var flick = child(panel, "inner_flickable")
            mouseClick(child(panel, "rightButton"))
            compare(flick.contentX, 40)
            verify(!panel.rightPressed)
            mouseClick(child(panel, "leftButton"))
            compare(flick.contentX, 0)
        }

        function test_holdingScrollsToTheEndAndStops() {
            var panel = createTemporaryObject(panelComponent, root)
            var flick = child(panel, "inner_flickable")
            var right = child(panel, "rightButton")
            mousePress(right)
            verify(panel.rightPressed)
            tryVerify(function() { return flick.atXEnd }, 5000, "holding reaches the end")
            tryVerify(function() { return !panel.rightPressed }, 1000, "the flag clears at the next tick")
            verify(!child(panel, "scrollTimer").running)
            mouseRelease(right)
            compare(flick.contentX, 300)
        }

        function test_accessibleNamesAndActions() {
            var panel = createTemporaryObject(panelComponent, root)
            var flick = child(panel, "inner_flickable")
            compare(flick.Accessible.name, "Tabs scrollbar")
            compare(child(panel, "leftButton").Accessible.name, "Tabs left button")
            compare(child(panel, "rightButton").Accessible.name, "Tabs right button")
            verify(child(panel, "leftButton").Accessible.ignored, "the hidden arrow is left out")
            flick.Accessible.increaseAction()
            compare(flick.contentX, 40)
            flick.Accessible.decreaseAction()
            compare(flick.contentX, 0)
        }
    }
}
