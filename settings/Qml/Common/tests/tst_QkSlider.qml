import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The rows' own slider: how a value is bounded and put on a step (at the
// edges between two steps and at a maximum off the step grid), values set
// before the range, keys, clicks and drags (also taking the knob off
// centre), the wheel and where it goes while switched off, and the look of
// both themes drawn from the knob's place, which glides only to new values.
Item {
    id: root
    width: 700
    height: 300

    QkStyles { id: qkstyle }

    property int wheelsBelow: 0

    MouseArea {
        id: below
        anchors.fill: parent
        onWheel: root.wheelsBelow++
    }

    Component {
        id: sliderComponent
        QkSlider {
            x: 20
            y: 20
            width: 524
            height: 16
            theme: qkstyle.stylev1
        }
    }
    // The value comes before its range, as a page may write it.
    Component {
        id: valueFirstComponent
        QkSlider {
            value: 300
            stepSize: 15
            maximumValue: 1200
            minimumValue: 15
            width: 524
            theme: qkstyle.stylev1
        }
    }

    SignalSpy { id: valueSpy; signalName: "valueChanged" }

    TestCase {
        name: "QkSlider"
        when: windowShown

        function make(properties) {
            var slider = createTemporaryObject(sliderComponent, root, properties || {})
            verify(slider !== null)
            valueSpy.target = slider
            valueSpy.clear()
            return slider
        }

        function test_bounding_data() {
            return [
                { tag: "continuous inside", min: 0, max: 100, step: 0, value: 33.3, shown: 33.3 },
                { tag: "continuous above", min: 0, max: 100, step: 0, value: 150, shown: 100 },
                { tag: "continuous below", min: 0, max: 100, step: 0, value: -1, shown: 0 },
                { tag: "half a step down", min: 0, max: 100, step: 1, value: 33.5, shown: 33 },
                { tag: "past half a step", min: 0, max: 100, step: 1, value: 33.6, shown: 34 },
                { tag: "last step", min: 0, max: 100, step: 1, value: 100, shown: 100 },
                { tag: "past the last step", min: 0, max: 100, step: 1, value: 100.4, shown: 100 },
                { tag: "below the first step", min: 15, max: 1200, step: 15, value: 14, shown: 15 },
                { tag: "nearer the lower step", min: 15, max: 1200, step: 15, value: 1192.5, shown: 1185 },
                { tag: "nearer the upper step", min: 15, max: 1200, step: 15, value: 1193, shown: 1200 },
                { tag: "maximum off the grid, below", min: 15, max: 1195, step: 15, value: 1190, shown: 1185 },
                { tag: "maximum off the grid, above", min: 15, max: 1195, step: 15, value: 1191, shown: 1195 },
                { tag: "maximum below the minimum", min: 10, max: 5, step: 0, value: 7, shown: 10 },
            ]
        }
        function test_bounding(data) {
            var slider = make({ minimumValue: data.min, maximumValue: data.max, stepSize: data.step })
            slider.value = data.value
            compare(slider.value, data.shown)
        }

        function test_rangeAfterTheValue() {
            var early = createTemporaryObject(valueFirstComponent, root)
            compare(early.value, 300, "a value set before its range is kept")
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: 1, value: 80 })
            slider.maximumValue = 50
            compare(slider.value, 50)
            slider.maximumValue = 100
            compare(slider.value, 50, "a wider range does not bring the old value back")
            compare(valueSpy.count, 1)
            slider.value = 50
            compare(valueSpy.count, 1, "the same value is no change")
        }

        function test_keys_data() {
            return [
                { tag: "right", step: 1, key: Qt.Key_Right, shown: 51 },
                { tag: "left", step: 1, key: Qt.Key_Left, shown: 49 },
                { tag: "continuous right", step: 0, key: Qt.Key_Right, shown: 60 },
                { tag: "up leaves it", step: 1, key: Qt.Key_Up, shown: 50 },
            ]
        }
        function test_keys(data) {
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: data.step, value: 50 })
            slider.forceActiveFocus()
            keyClick(data.key)
            compare(slider.value, data.shown)
        }

        function test_pressAndDrag() {
            // 524 pixels with a 24-pixel knob: 500 pixels of travel for 100.
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: 1, value: 0, activeFocusOnPress: true })
            mousePress(slider, 262, 8)
            verify(slider.pressed)
            verify(slider.activeFocus)
            compare(slider.value, 50, "the knob's centre comes under the pointer")
            mouseMove(slider, 312, 8)
            compare(slider.value, 60)
            mouseMove(slider, 900, 8)
            compare(slider.value, 100)
            mouseRelease(slider, 900, 8)
            verify(!slider.pressed)
            // Taken 8 pixels right of its centre, the knob keeps that offset.
            slider.value = 50
            mousePress(slider, 270, 8)
            compare(slider.value, 50)
            mouseMove(slider, 320, 8)
            compare(slider.value, 60)
            mouseRelease(slider, 320, 8)
        }

        function test_wheel_data() {
            return [
                { tag: "away", min: 0, max: 100, step: 1, value: 50, angle: 120, shown: 54 },
                { tag: "towards", min: 0, max: 100, step: 1, value: 50, angle: -120, shown: 46 },
                { tag: "coarse steps", min: 15, max: 1200, step: 15, value: 300, angle: 120, shown: 345 },
                { tag: "at least a step", min: 0, max: 10, step: 1, value: 5, angle: 120, shown: 6 },
            ]
        }
        function test_wheel(data) {
            var slider = make({ minimumValue: data.min, maximumValue: data.max, stepSize: data.step,
                                value: data.value })
            root.wheelsBelow = 0
            mouseWheel(slider, 100, 8, 0, data.angle)
            compare(slider.value, data.shown)
            compare(root.wheelsBelow, 0, "the slider takes the wheel")
        }

        function test_wheelSwitchedOffPassesOn() {
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: 1, value: 50, wheelEnabled: false })
            root.wheelsBelow = 0
            mouseWheel(slider, 100, 8, 0, 120)
            compare(slider.value, 50)
            compare(root.wheelsBelow, 1)
        }

        function test_mainLook() {
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: 1, value: 50 })
            var knob = findChild(slider, "sliderHandle")
            compare(knob.x, 250, "the first value is put in place at once")
            compare(knob.width, 24)
            compare(findChild(slider, "filledBar").x, 12)
            compare(findChild(slider, "filledBar").width, 250)
            compare(findChild(slider, "remainingBar").x, 262)
            compare(findChild(slider, "remainingBar").width, 524 - 262 - 12)
            compare(findChild(slider, "knob").width, 12)
            verify(Qt.colorEqual(findChild(slider, "knob").color, qkstyle.stylev1.sliderKnobColor))
            verify(!findChild(slider, "knobShadow"))
            mouseMove(slider, 262, 8)
            verify(slider.hovered)
            verify(findChild(slider, "knobShadow"), "the shadow while the pointer is on the knob")
            mouseMove(slider, 20, 8)
            verify(!slider.hovered)
        }

        function test_onlyNewValuesGlide() {
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: 1, value: 50 })
            var knob = findChild(slider, "sliderHandle")
            slider.width = 1024
            compare(knob.x, 500, "a resize puts the knob in place at once")
            slider.value = 60
            verify(knob.x < 600, "a new value glides")
            tryCompare(knob, "x", 600)
            compare(findChild(slider, "filledBar").width, 600)
        }

        function test_popupLook() {
            var slider = make({ minimumValue: 0, maximumValue: 100, stepSize: 1, value: 50, theme: qkstyle.stylev3,
                                knobSize: 16, grooveHeight: 8, handleColor: "white" })
            var knob = findChild(slider, "sliderHandle")
            compare(knob.width, 16)
            compare(knob.x, 254, "the popup's knob jumps")
            var filled = findChild(slider, "filledBar")
            compare(filled.x, 0)
            compare(filled.width, 262)
            compare(filled.height, 8)
            verify(filled.gradient !== null)
            compare(findChild(slider, "remainingBar").width, 524)
            slider.enabled = false
            verify(!filled.visible, "a disabled popup slider shows no fill")
            tryVerify(function() { return Qt.colorEqual(findChild(slider, "knob").color, qkstyle.stylev3.disabledColor) })
        }
    }
}
