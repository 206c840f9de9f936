import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The two slider setting rows: analytics only after the slider completed,
// the wheel switch, where the slider starts, the accessibility steps, and the
// preview row's three states with their widths.
Item {
    id: root
    width: 900
    height: 400

    property var shell: FakeShellModel {}

    QkStyles { id: qkstyle }

    Component {
        id: simpleComponent
        ComboBoxSimpleSlider {
            controlWidth: 600
            captionText: "Brightness"
            sliderText: "50"
            sliderMin: 0
            sliderMax: 100
            sliderStep: 1
            sliderValue: 50
            enableAnalyticsTracking: true
            analyticsFeatureName: "brightness"
            analyticsComponentID: "3"
            analyticsKey: "b"
            Accessible.description: "Brightness comboboxslider"
        }
    }
    Component {
        id: previewComponent
        ComboBoxPreviewSlider {
            colWidth: 200
            parentWidth: 700
            toggleLabel: "Instant replay"
            sliderMin: 15
            sliderMax: 1200
            sliderStep: 15
            sliderValue: 300
            previewText: "450 MB"
            enableAnalyticsTracking: true
            analyticsFeatureName: "replay"
            analyticsComponentID: "4"
            Accessible.name: "Replay"
        }
    }

    TestCase {
        name: "SliderRows"
        when: windowShown

        function make(component, properties) {
            shell.reset()
            var row = createTemporaryObject(component, root, properties || {})
            verify(row !== null)
            return row
        }
        function child(row, name) { return findChild(row, name) }

        function test_simpleReportsOnlyAfterCompletion() {
            var row = make(simpleComponent)
            verify(row.sliderInitialized)
            function dataCalls() { return shell.calls.filter(function(c) { return c[0] === "data" }) }
            compare(dataCalls().length, 0, "the value the page bound while building")
            row.sliderValue = 51
            compare(JSON.stringify(shell.calls.slice(-2)), JSON.stringify([["data", "3", "b", "brightness", 51],
                                                                 ["state", "3", "b", "brightness", 8]]))
        }

        function test_simpleWheel_data() {
            return [{ tag: "wheel off", disableWheel: true, moves: false },
                    { tag: "wheel on", disableWheel: false, moves: true }]
        }
        function test_simpleWheel(data) {
            var row = make(simpleComponent, { disableWheel: data.disableWheel })
            var slider = child(row, "slider")
            mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
            wait(20)
            compare(row.sliderValue !== 50, data.moves)
        }

        function test_simpleSliderPlacement_data() {
            return [{ tag: "short caption", caption: "Hue", fixed: false },
                    { tag: "long caption", caption: "A caption far wider than half of the row that holds it, "
                                                    + "so that it must be cut at the right edge", fixed: false },
                    { tag: "fixed", caption: "A caption far wider than half of the row that holds it, "
                                             + "so that it must be cut at the right edge", fixed: true }]
        }
        function test_simpleSliderPlacement(data) {
            var row = make(simpleComponent, { captionText: data.caption, setFixedTextWidth: data.fixed })
            var column = child(row, "textRect")
            var slider = child(row, "slider")
            var title = child(row, "titleText")
            if (data.fixed) {
                compare(slider.x, 100)
            } else {
                compare(column.width, Math.min(title.implicitWidth, 300))
                compare(slider.x, column.width + 60)
            }
            compare(slider.x + slider.width, 600 - 30)
            if (data.tag === "long caption")
                verify(title.truncated, "a caption past half the row elides")
        }

        function test_simplePressReachesTheSlider() {
            // The row's button lets presses through to the slider beneath.
            var row = make(simpleComponent)
            var slider = child(row, "slider")
            mouseClick(slider, slider.width - 1, slider.height / 2)
            compare(row.sliderValue, 100)
            verify(slider.activeFocus, "a press focuses the slider")
            mouseClick(slider, 0, slider.height / 2)
            compare(row.sliderValue, 0)
        }

        function test_simpleWithoutWidthDrawsNothing() {
            var row = make(simpleComponent, { controlWidth: 0 })
            compare(child(row, "basicButton").width, 0)
        }

        function test_simpleAccessibilityStaysInRange() {
            var row = make(simpleComponent, { sliderValue: 100 })
            var slider = child(row, "slider")
            slider.Accessible.increaseAction()
            compare(row.sliderValue, 100)
            slider.Accessible.decreaseAction()
            compare(row.sliderValue, 99)
        }

        function test_previewWidths_data() {
            return [{ tag: "700", parentWidth: 700, slider: 197, row: 597 },
                    { tag: "800", parentWidth: 800, slider: 397, row: 797 }]
        }
        function test_previewWidths(data) {
            var row = make(previewComponent, { parentWidth: data.parentWidth, toggleChecked: true })
            compare(child(row, "sliderRoot").width, data.slider)
            compare(child(row, "myRow").width, data.row)
            tryCompare(child(row, "myPreviewButton"), "opacity", 1)
        }

        function test_previewSwitchedOff() {
            var row = make(previewComponent, { toggleChecked: true })
            shell.reset()
            mouseClick(child(row, "myToggle"))
            verify(!row.toggleChecked)
            compare(child(row, "sliderRoot").visible, false, "the slider hides at once")
            compare(child(row, "myRow").width, 200)
            tryCompare(child(row, "myPreviewButton"), "visible", false)
            var reports = shell.calls.filter(function(c) { return c[0] === "data" })
            compare(JSON.stringify(reports), JSON.stringify([["data", "4", "", "replay", "Off"]]),
                    "one report of the new state")
            row.sliderValue = 600
            compare(shell.calls.filter(function(c) { return c[0] === "data" }).length, 1,
                    "slider changes are not reported by the row")
        }

        function test_previewDisabledFadesEveryPart() {
            var row = make(previewComponent, { toggleChecked: true })
            row.controlEnabled = false
            tryCompare(child(row, "myToggle"), "opacity", 0)
            tryCompare(child(row, "myPreviewButton"), "opacity", 0)
            verify(!child(row, "sliderRoot").visible)
            // The attached accessibility object follows the item's visibility
            // on the next turn of the event loop, not within the same one.
            tryVerify(function() { return child(row, "myToggle").Accessible.ignored }, 5000,
                      "a faded part is ignored by accessibility")
            compare(child(row, "myRow").width, 200)
        }
    }
}
