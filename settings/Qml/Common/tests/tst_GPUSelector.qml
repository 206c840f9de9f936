import QtQuick 2.7
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The GPU selector: buttons by the list's length, the first on by default,
// a click on the button already on, an index past the list, an empty list,
// and arrows that keep scrolling while held.
Item {
    id: root
    width: 600
    height: 200

    QkStyles { id: qkstyle }

    Component {
        id: selectorComponent
        GPUSelector {
            width: 600
            height: 64
            gpus: [{}, {}]
        }
    }

    SignalSpy { id: selectedSpy; signalName: "gpuSelected" }
    SignalSpy { id: indexSpy; signalName: "selectedGPUIndexChanged" }

    TestCase {
        name: "GPUSelector"
        when: windowShown

        function make(properties) {
            var selector = createTemporaryObject(selectorComponent, root, properties || {})
            verify(selector !== null)
            selectedSpy.target = selector
            indexSpy.target = selector
            selectedSpy.clear()
            indexSpy.clear()
            return selector
        }
        function button(selector, i) { return findChild(selector, "gpuButton" + i) }

        function test_twoGpus() {
            var selector = make()
            compare(button(selector, 0).caption, "GPU<br>1")
            compare(button(selector, 1).caption, "GPU<br>2")
            verify(button(selector, 0).checked)
            verify(!button(selector, 1).checked)
            verify(!findChild(selector, "leftScroll").visible)
            verify(!findChild(selector, "rightScroll").visible)
            compare(findChild(selector, "gpusFlickable").width, 600)
        }

        function test_clicks() {
            var selector = make()
            mouseClick(button(selector, 1))
            compare(selector.selectedGPUIndex, 1)
            compare(selectedSpy.count, 1)
            compare(selectedSpy.signalArguments[0][0], 1)
            verify(button(selector, 1).checked && !button(selector, 0).checked)
            indexSpy.clear()
            mouseClick(button(selector, 1))
            compare(indexSpy.count, 0, "the same index again changes nothing")
            compare(selectedSpy.count, 2, "but is reported again")
        }

        function test_indexPastTheList() {
            var selector = make()
            selector.selectedGPUIndex = 5
            verify(!button(selector, 0).checked && !button(selector, 1).checked)
        }

        function test_emptyList() {
            var selector = make({ gpus: [] })
            compare(findChild(selector, "gpuButtons").count, 0)
            compare(findChild(selector, "gpusFlickable").contentWidth, -8)
            verify(!findChild(selector, "leftScroll").visible)
        }

        function test_heldArrowScrollsToTheEnd() {
            var many = []
            for (var i = 0; i < 16; ++i)
                many.push(i)
            var selector = make({ gpus: many })
            var flickable = findChild(selector, "gpusFlickable")
            verify(findChild(selector, "leftScroll").visible && findChild(selector, "rightScroll").visible)
            compare(flickable.width, 600 - 48)
            compare(flickable.contentWidth, 16 * 72 - 8)
            var arrow = findChild(selector, "rightScrollButton")
            mousePress(arrow, 12, 12)
            tryVerify(function() { return flickable.contentX >= flickable.contentWidth - flickable.width - 1 }, 10000,
                      "held, the row scrolls to its end")
            mouseRelease(arrow, 12, 12)
            mouseMove(arrow, 12, 12)
            mouseMove(root, 590, 190)
            compare(findChild(selector, "rightArrowIcon").opacity, 0.5, "dimmed once the pointer leaves")
        }
    }
}
