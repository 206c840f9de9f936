import QtQuick 2.3
import QtQuick.Window 2.1
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The slider tile: the settled value once the value rests, the wheel switched
// off or on, the switch (also while hidden), analytics of the settled value,
// the geometry around an empty second caption, and the disabled look.
Item {
    id: root
    width: 420
    height: 400

    property var shell: FakeShellModel {}

    QkStyles { id: qkstyle }

    Component {
        id: tileComponent
        SquareSlider {
            caption: "Frame rate cap"
            sliderText: "60 FPS"
            sliderMin: 30
            sliderMax: 300
            sliderStep: 1
            sliderValue: 60
            sliderMinText: "30"
            sliderMaxText: "300"
            bgColor: "#ff000010"
            bgHoverColor: "#ff00ff00"
        }
    }

    SignalSpy { id: settledSpy; signalName: "timedSliderValueChanged" }
    SignalSpy { id: toggleSpy; signalName: "toggleStateChanged" }
    SignalSpy { id: clickSpy; signalName: "buttonClicked" }

    TestCase {
        name: "SquareSlider"
        when: windowShown

        function makeTile(properties) {
            var tile = createTemporaryObject(tileComponent, root, properties || {})
            verify(tile !== null)
            settledSpy.clear()
            toggleSpy.clear()
            settledSpy.target = tile
            toggleSpy.target = tile
            // Let the settle of the initial value pass.
            wait(150)
            settledSpy.clear()
            shell.reset()
            return tile
        }
        function child(tile, name) { return findChild(tile, name) }
        // Colours compare by their channels whatever form they were given in.
        function sameColor(a, b) {
            var x = Qt.tint(a, "transparent"), y = Qt.tint(b, "transparent")
            return Math.abs(x.r - y.r) < 0.01 && Math.abs(x.g - y.g) < 0.01 && Math.abs(x.b - y.b) < 0.01
                    && Math.abs(x.a - y.a) < 0.01
        }

        function test_settlesOnceAfterTheLastChange() {
            var tile = makeTile()
            verify(tile.sliderInitialized)
            var last = 0
            for (var i = 0; i < 3; ++i) {
                tile.sliderValue = 100 + i
                last = Date.now()
                wait(50)
            }
            compare(settledSpy.count, 0, "50 ms apart: still moving")
            settledSpy.wait(1000)
            verify(Date.now() - last >= 95, "the quiet time counts from the last change")
            wait(200)
            compare(settledSpy.count, 1)
            compare(tile.sliderValue, 102)
        }

        function test_pageWriteSettlesLikeAUserChange() {
            var tile = makeTile()
            tile.sliderValue = 144
            settledSpy.wait(1000)
            compare(settledSpy.count, 1)
        }

        function test_wheel_data() {
            return [{ tag: "off", disableWheel: true, moves: false },
                    { tag: "on", disableWheel: false, moves: true }]
        }
        function test_wheel(data) {
            var tile = makeTile({ disableWheel: data.disableWheel })
            var slider = child(tile, "slider")
            mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
            wait(50)
            compare(tile.sliderValue !== 60, data.moves)
        }

        function test_switch_data() {
            return [{ tag: "hidden", showToggle: false, flips: false },
                    { tag: "shown", showToggle: true, flips: true }]
        }
        function test_switch(data) {
            var tile = makeTile({ showToggle: data.showToggle })
            clickSpy.target = child(tile, "basicButton")
            clickSpy.clear()
            var area = child(tile, "toggleMouseArea")
            verify(area.width > 0 && area.height > 0, "the switch's area keeps its size")
            compare(child(tile, "toggle").visible, data.showToggle)
            mouseClick(area, area.width / 2, area.height / 2)
            compare(tile.toggleChecked, data.flips)
            compare(toggleSpy.count, data.flips ? 1 : 0)
            compare(clickSpy.count, 0, "the click never reaches the tile's button")
            compare(child(tile, "toggleText").text, data.flips ? "ON" : "OFF")
            mouseMove(area, area.width / 2, area.height / 2)
            var background = child(tile, "background")
            tryVerify(function() { return sameColor(background.color, "#ff00ff00") }, 1000,
                      "hovering the area lights the tile")

            tile.toggleChecked = false
            compare(toggleSpy.count, data.flips ? 1 : 0, "a write from outside emits nothing")
        }

        function test_analytics_data() {
            return [{ tag: "named and visible", name: "fps", visible: true, calls: 1 },
                    { tag: "no name", name: "", visible: true, calls: 0 },
                    { tag: "invisible", name: "fps", visible: false, calls: 0 }]
        }
        function test_analytics(data) {
            var tile = makeTile({ enableAnalyticsTracking: true, analyticsFeatureName: data.name,
                                  analyticsComponentID: "5", analyticsKey: "k" })
            tile.visible = data.visible
            tile.sliderValue = 120
            settledSpy.wait(1000)
            compare(shell.calls.length, data.calls)
            if (data.calls)
                compare(JSON.stringify(shell.calls[0]), JSON.stringify(["data", "5", "k", "fps", 120]))
        }

        function test_geometry() {
            var tile = makeTile()
            var area = child(tile, "sliderMouseArea")
            var main = child(tile, "mainText")
            compare(tile.width, root.width - 8)
            compare(child(tile, "subtitleQkText").height, 0, "an empty second caption takes no height")
            compare(area.y, 16 + main.height + 16)
            var rowWithOne = area.y
            tile.caption2 = "Saves power"
            tryVerify(function() { return area.y > rowWithOne }, 1000, "a second caption moves the slider down")
            compare(tile.height, main.height + 16 + child(tile, "sliderMinQkText").height + 64)
            compare(child(tile, "basicButton").tooltip, "Frame rate cap\n60 FPS")
            var maxText = child(tile, "sliderMaxQkText")
            compare(maxText.x + maxText.paintedWidth, tile.width, "the maximum label ends at the right edge")
        }

        function test_disabledLook() {
            var tile = makeTile()
            tile.sliderEnabled = false
            verify(!child(tile, "slider").enabled)
            verify(child(tile, "basicButton").enabled, "only the slider is disabled")
            tile.enabled = false
            var background = child(tile, "background")
            tryVerify(function() { return sameColor(background.color, qkstyle.style.disabledColorAlt) }, 1000)
        }
    }
}
