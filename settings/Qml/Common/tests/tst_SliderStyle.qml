import QtQuick 2.3
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The slider look of both themes: groove bars, handle and knob, tick marks
// with their number and text labels, vertical sliders, the knob-location
// report and the first placement without a slide, with the edges of the
// range and tick count.
Item {
    id: root
    width: 600
    height: 400

    property var launcherWindow: FakeShellWindow {}
    property var shell: QtObject { property bool isWorkstation: false }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: plainSlider
        Slider { x: 10; y: 10; width: 224; height: 60 }
    }
    Component {
        id: pageSlider
        Slider {
            x: 10
            y: 10
            width: 224
            height: 60
            property string handleColor: ""
            property string handleDisabledColor: ""
            property int knobSize: 0
            property int grooveHeight: 0
            property bool initialized: true
            property bool valueTextVisible: true
            property string knobLocationChanged: "0"
            property var labels: []
            function getText(i) { return labels.length > i ? labels[i] : "t" + i }
        }
    }

    Component {
        id: referenceText
        QkText { text: "0" }
    }

    TestCase {
        name: "SliderStyle"
        when: windowShown

        function cleanup() {
            appConfig.benchmarkMode = true
            appConfig.useLargerFont = false
            launcherWindow.uiId = 12
            launcherWindow.dpi = 1
        }

        function findAll(item, name, found) {
            if (!item)
                return found
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                findAll(item.children[i], name, found)
            return found
        }
        function find(item, name) { return findAll(item, name, [])[0] }
        // The marks are drawn by one item: each mark's place and colour as
        // that item draws it, none while the slider shows no marks.
        function marksOf(slider) {
            var drawn = find(slider, "tickMarks")
            var marks = []
            for (var i = 0; drawn && i < drawn.count; ++i)
                marks.push({ x: drawn.markX(i), y: drawn.markY, width: drawn.markWidth, height: drawn.markHeight,
                             color: drawn.color })
            return marks
        }

        function make(component, style, props) {
            props = props || {}
            props.style = style
            var slider = createTemporaryObject(component, root, props)
            waitForRendering(slider)
            return slider
        }

        function test_grooveAndHandleOfTheMainLook() {
            var v1 = qkstyle.stylev1
            var slider = make(plainSlider, v1.sliderstlye, { minimumValue: 0, maximumValue: 100, value: 50 })
            var handle = find(slider, "handleLoader")
            compare([handle.width, handle.height], [24, 24])
            // 224 wide: the handle's left edge runs 0 to 200.
            compare(handle.x, 100)
            var filled = find(slider, "filledBar"), rest = find(slider, "remainingBar")
            compare([filled.x, filled.width, filled.height, filled.radius], [12, 100, 4, 2])
            compare([rest.x, rest.width], [112, 224 - 112 - 12])
            verify(Qt.colorEqual(filled.color, v1.sliderColor))
            verify(Qt.colorEqual(rest.color, "#808080"))
            var knob = find(slider, "knob")
            compare([knob.width, knob.radius], [12, 6])
            verify(Qt.colorEqual(knob.color, v1.sliderKnobColor))
            slider.enabled = false
            verify(Qt.colorEqual(filled.color, v1.disabledColor))
            verify(Qt.colorEqual(rest.color, v1.disabledColor))
            verify(Qt.colorEqual(knob.color, v1.disabledColor))
            slider.value = 100
            compare(handle.x, 200)
            slider.value = 0
            compare(handle.x, 0)
        }

        function test_popupLookSizesAndColours_data() {
            return [
                { tag: "defaults", knobSize: 0, grooveHeight: 0, handle: 24, bar: 4 },
                { tag: "square slider", knobSize: 16, grooveHeight: 8, handle: 16, bar: 8 },
            ]
        }

        function test_popupLookSizesAndColours(data) {
            // The fill's gradient comes from the hosting window's theme.
            launcherWindow.uiId = 32
            var v3 = qkstyle.stylev3
            var slider = make(pageSlider, v3.sliderstlye, { minimumValue: 0, maximumValue: 10, value: 5,
                                                            knobSize: data.knobSize, grooveHeight: data.grooveHeight })
            var handle = find(slider, "handleLoader")
            compare([handle.width, handle.height], [data.handle, data.handle])
            var knob = find(slider, "knob")
            compare([knob.width, knob.radius], [data.handle, data.handle / 2])
            verify(Qt.colorEqual(knob.color, v3.lightColor))
            var track = find(slider, "remainingBar"), filled = find(slider, "filledBar")
            compare([track.x, track.width, track.height, track.radius], [0, 224, data.bar, data.bar / 2])
            compare([filled.x, filled.width], [0, handle.x + data.handle / 2])
            verify(Qt.colorEqual(track.color, v3.grayColor))
            verify(filled.gradient !== null)
            verify(Qt.colorEqual(filled.gradient.stops[0].color, v3.gradientRedFlat0Color))
            verify(filled.visible)
            slider.enabled = false
            verify(Qt.colorEqual(track.color, v3.disabledColor))
            verify(!filled.visible, "a disabled popup slider shows no fill")
            verify(Qt.colorEqual(knob.color, v3.disabledColor))
            slider.handleDisabledColor = "transparent"
            verify(Qt.colorEqual(knob.color, "transparent"))
            slider.enabled = true
            slider.handleColor = "#ff00ff00"
            verify(Qt.colorEqual(knob.color, "#ff00ff00"))
        }

        function test_ticks_data() {
            return [
                { tag: "step 0", min: 0, max: 3, step: 0, count: 0 },
                { tag: "range 0 to 3", min: 0, max: 3, step: 1, count: 4 },
                { tag: "equal range", min: 5, max: 5, step: 1, count: 1 },
                { tag: "range no whole multiple", min: 0, max: 10, step: 3, count: 4 },
                { tag: "last uncapped", min: 0, max: 199, step: 1, count: 200 },
                { tag: "capped", min: 0, max: 200, step: 1, count: 200 },
                { tag: "fine step", min: 0, max: 100000, step: 0.5, count: 200 },
            ]
        }

        function test_ticks(data) {
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: data.min, maximumValue: data.max,
                                                                         stepSize: data.step, tickmarksEnabled: true })
            var marks = marksOf(slider)
            compare(marks.length, data.count)
            if (data.tag !== "range 0 to 3")
                return
            var width = find(slider, "tickMarkLoader").width
            compare(marks[0].x, 12 + 2)
            for (var i = 1; i < 4; ++i)
                compare(marks[i].x, 12 + i * (width - 24) / 3)
            var numbers = findAll(slider, "tickMarkValue", [])
            compare(numbers.map(function(n) { return n.text }), ["0", "1", "2", "3"])
            var texts = findAll(slider, "tickMarkText", [])
            compare(texts[2].text, "t2")
            // The number labels push the texts down by their height.
            compare(texts[0].y, marks[0].y + 10 + 4 + numbers[0].implicitHeight)
            slider.valueTextVisible = false
            compare(texts[0].y, marks[0].y + 10 + 4)
            compare(texts[0].width, 70)
        }

        // The marks share values worked out once per slider: each must be
        // worked out again when what it comes from changes after the slider
        // is made.
        function test_marksFollowTheSliderChangedAfterwards_data() {
            return [
                { tag: "width", change: function(s) { s.width = 324 }, count: 4 },
                { tag: "maximum", change: function(s) { s.maximumValue = 5 }, count: 6 },
                { tag: "minimum", change: function(s) { s.minimumValue = 2 }, count: 2 },
                { tag: "step", change: function(s) { s.stepSize = 0.5 }, count: 7 },
                { tag: "vertical", change: function(s) { s.height = 224; s.orientation = Qt.Vertical }, count: 4 },
                { tag: "marks off and on", change: function(s) { s.tickmarksEnabled = false; s.tickmarksEnabled = true },
                  count: 4 },
                { tag: "numbers hidden", change: function(s) { s.valueTextVisible = false }, count: 4 },
                { tag: "colour", change: function(s) { s.handleColor = "#ff00ff00" }, count: 4 },
            ]
        }

        function test_marksFollowTheSliderChangedAfterwards(data) {
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 3, stepSize: 1,
                                                                         tickmarksEnabled: true })
            data.change(slider)
            waitForRendering(slider)
            var marks = marksOf(slider)
            var numbers = findAll(slider, "tickMarkValue", [])
            var texts = findAll(slider, "tickMarkText", [])
            compare([marks.length, numbers.length, texts.length], [data.count, data.count, data.count])
            var horizontal = slider.orientation === Qt.Horizontal
            var loader = find(slider, "tickMarkLoader")
            compare(loader.width, horizontal ? slider.width : slider.height)
            var spacing = (loader.width - 24) / (data.count - 1)
            var colour = slider.handleColor ? slider.handleColor : "white"
            var labelColour = slider.handleColor ? slider.handleColor : "black"
            for (var i = 0; i < data.count; ++i) {
                compare(marks[i].x, i === 0 ? 12 + 2 : 12 + i * spacing, "mark " + i)
                compare(marks[i].y, loader.height / 2 - 5 + 1, "mark " + i)
                verify(Qt.colorEqual(marks[i].color, colour), "mark " + i + ": " + marks[i].color)
                compare(numbers[i].x, marks[i].x - 1, "number " + i)
                compare(numbers[i].visible, slider.valueTextVisible, "number " + i)
                compare(numbers[i].rotation, horizontal ? 0 : 90, "number " + i)
                verify(Qt.colorEqual(texts[i].color, labelColour), "text " + i + ": " + texts[i].color)
                compare(texts[i].rotation, horizontal ? 0 : 90, "text " + i)
                compare(texts[i].height, horizontal ? 20 : 16, "text " + i)
            }
            var below = horizontal ? marks[0].y + 10 + 4 + (slider.valueTextVisible ? numbers[0].implicitHeight : 0)
                                   : marks[0].y + 16 + 10 + 14
            compare(texts[0].y, below)
            compare(texts[0].x, horizontal ? marks[0].x : marks[0].x - texts[0].width / 2)
        }

        // One item draws all marks: what changes after it has been drawn
        // must show in the picture, not only in its properties. The first
        // mark lies under the knob and is not looked at.
        function test_marksAreDrawnAgainWhenChanged_data() {
            return [
                { tag: "as made", change: function(s) {} },
                { tag: "colour", change: function(s) { s.handleColor = "#ffff0000" } },
                { tag: "step", change: function(s) { s.stepSize = 0.5 } },
                { tag: "maximum", change: function(s) { s.maximumValue = 5 } },
                { tag: "width", change: function(s) { s.width = 324 } },
                { tag: "vertical", change: function(s) { s.width = 60; s.height = 224; s.orientation = Qt.Vertical } },
            ]
        }

        function test_marksAreDrawnAgainWhenChanged(data) {
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 3, stepSize: 1,
                                                                         value: 0, handleColor: "#ff00ff00",
                                                                         tickmarksEnabled: true })
            data.change(slider)
            waitForRendering(slider)
            wait(50)
            var file = referenceImage.artefactDir + "/SliderMarks-" + data.tag.replace(" ", "-") + ".png"
            var saved = undefined
            slider.grabToImage(function(result) { saved = result.saveToFile(file) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + file)
            var drawn = find(slider, "tickMarks")
            var marks = marksOf(slider)
            verify(marks.length > 2)
            function colourAt(x, y) {
                var p = drawn.mapToItem(slider, x, y)
                return referenceImage.pixelAt(file, Math.floor(p.x), Math.floor(p.y))
            }
            for (var i = 1; i < marks.length; ++i) {
                var top = marks[i].y + 1
                compare(colourAt(marks[i].x + marks[i].width / 2, top), slider.handleColor, "mark " + i)
                verify(colourAt((marks[i - 1].x + marks[i].x) / 2 + 1, top) !== slider.handleColor,
                       "between marks " + (i - 1) + " and " + i)
            }
        }

        // The labels are drawn in their theme's font and as every QkText is,
        // also after the larger-font setting, the window's resolution or the
        // window's theme change under a slider already made.
        function test_labelsFollowTheTextLook_data() {
            return [
                { tag: "main look", theme: qkstyle.stylev1 },
                { tag: "popup look", theme: qkstyle.stylev3 },
            ]
        }

        function test_labelsFollowTheTextLook(data) {
            var slider = make(pageSlider, data.theme.sliderstlye, { minimumValue: 0, maximumValue: 2, stepSize: 1,
                                                                    tickmarksEnabled: true })
            var reference = createTemporaryObject(referenceText, root)
            function labelsMatch(what) {
                var labels = findAll(slider, "tickMarkValue", []).concat(findAll(slider, "tickMarkText", []))
                compare(labels.length, 6, what)
                for (var i = 0; i < labels.length; ++i) {
                    compare([labels[i].font.pixelSize, labels[i].font.letterSpacing, labels[i].renderType,
                             labels[i].textFormat],
                            [data.theme.defaultFontSize, data.theme.defaultLetterSpacing, reference.renderType,
                             Text.StyledText], what + ", label " + i)
                }
            }
            labelsMatch("as made")
            var size = data.theme.defaultFontSize
            compare(reference.renderType, Text.QtRendering)
            appConfig.useLargerFont = true
            compare(reference.renderType, Text.NativeRendering)
            labelsMatch("larger font")
            if (data.theme === qkstyle.stylev1)
                compare(data.theme.defaultFontSize, size + 1, "the main theme's font grows")
            launcherWindow.dpi = 1.5
            compare(reference.renderType, Text.QtRendering)
            labelsMatch("higher resolution")
            launcherWindow.uiId = 32
            labelsMatch("in-game window")
        }

        function test_equalRangeShowsNoBarsAndRestsTheHandleAtTheStart() {
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 4, maximumValue: 4, value: 4,
                                                                         stepSize: 1, tickmarksEnabled: true })
            var handle = find(slider, "handleLoader")
            verify(handle.item !== null)
            compare(handle.x, 0)
            verify(!find(slider, "filledBar").visible)
            verify(!find(slider, "remainingBar").visible)
            compare(marksOf(slider).length, 1)
        }

        function test_longLabelsTakeTheTickSpacing() {
            var longText = "a rather long label text"
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 4, stepSize: 1,
                                                                         tickmarksEnabled: true, labels: [longText, longText, longText, longText, longText] })
            var texts = findAll(slider, "tickMarkText", [])
            var spacing = (find(slider, "tickMarkLoader").width - 24) / 4
            compare(texts[0].width, spacing / 2)
            compare(texts[1].width, spacing)
            compare(texts[4].width, spacing / 2)
            var marks = marksOf(slider)
            compare(texts[0].x, marks[0].x)
            compare(texts[4].x, marks[4].x - texts[4].width + 10)

            var one = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 0, stepSize: 1,
                                                                      tickmarksEnabled: true, labels: [longText] })
            var single = findAll(one, "tickMarkText", [])[0]
            verify(isFinite(single.width) && single.width > 0, "one mark: " + single.width)
            compare(single.width, find(one, "tickMarkLoader").width)
        }

        function test_popupLabelsAreCentred() {
            var slider = make(pageSlider, qkstyle.stylev3.sliderstlye, { minimumValue: 0, maximumValue: 2, stepSize: 1,
                                                                         tickmarksEnabled: true })
            var marks = marksOf(slider)
            var texts = findAll(slider, "tickMarkText", [])
            compare(marks[1].y, find(slider, "tickMarkLoader").height / 4)
            compare([texts[1].width, texts[1].height, texts[1].x], [70, 10, marks[1].x - 35])
            compare(texts[1].horizontalAlignment, Text.AlignHCenter)
        }

        function test_knobLocationReport() {
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 100 })
            slider.value = 50
            compare(slider.knobLocationChanged, "112")
            var silent = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 100,
                                                                         knobLocationChanged: "" })
            silent.value = 50
            compare(silent.knobLocationChanged, "")
            var popup = make(pageSlider, qkstyle.stylev3.sliderstlye, { minimumValue: 0, maximumValue: 100 })
            popup.value = 100
            compare(popup.knobLocationChanged, "212")
        }

        function test_verticalSlider() {
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { orientation: Qt.Vertical, width: 60, height: 224,
                                                                         minimumValue: 0, maximumValue: 100, value: 25,
                                                                         tickmarksEnabled: true })
            var panel = find(slider, "sliderPanel")
            compare(panel.rotation, -90)
            compare(panel.y, panel.height)
            compare(find(slider, "filledBar").height, 2)
            // The report is the knob centre's distance from the top edge.
            var knob = find(slider, "knob")
            var centre = knob.mapToItem(slider, knob.width / 2, knob.height / 2)
            compare(slider.knobLocationChanged, "" + Math.round(centre.y))
            var handle = find(slider, "handleLoader")
            compare(Math.round(centre.y), 224 - (handle.x + 12))
            compare(Math.round(centre.x), 30, "the knob sits in the middle of the thickness")
            slider.stepSize = 50
            compare(findAll(slider, "tickMarkText", []).length, 3)
            compare(findAll(slider, "tickMarkText", [])[0].rotation, 90)
        }

        function test_firstPlacementJumpsThenSlides() {
            appConfig.benchmarkMode = false
            var slider = make(pageSlider, qkstyle.stylev1.sliderstlye, { minimumValue: 0, maximumValue: 100,
                                                                         initialized: false })
            var handle = find(slider, "handleLoader")
            slider.value = 100
            compare(handle.x, 200, "jumps while not initialized")
            slider.initialized = true
            slider.value = 0
            wait(60)
            verify(handle.x > 0 && handle.x < 200, "slides once initialized: " + handle.x)
            tryCompare(handle, "x", 0, 1000)

            var popup = make(pageSlider, qkstyle.stylev3.sliderstlye, { minimumValue: 0, maximumValue: 100 })
            popup.value = 100
            compare(find(popup, "handleLoader").x, 200, "the popup handle never slides")
        }
    }
}
