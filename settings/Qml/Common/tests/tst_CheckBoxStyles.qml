import QtQuick 2.3
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The check box and toggle looks of both themes: which picture layer shows
// for each state (with and without a handle colour), the toggle's knob place
// and colours, the label colour rule, the knob's shadow, and the animations
// that benchmark mode skips.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: FakeShellWindow {}
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: plainBox
        CheckBox { x: 20; y: 20; text: "Legend" }
    }
    Component {
        id: legendBox
        CheckBox { x: 20; y: 20; property string handleColor: "red" }
    }
    Component {
        id: colouredLabelBox
        CheckBox { x: 20; y: 20; text: "Own"; property string textColor: "#ff112233" }
    }

    TestCase {
        name: "CheckBoxStyles"
        when: windowShown

        function cleanup() { appConfig.benchmarkMode = true }

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function make(component, style, props) {
            props = props || {}
            props.style = style
            var box = createTemporaryObject(component, root, props)
            waitForRendering(box)
            return box
        }

        function test_checkBoxLayers_data() {
            var rows = []
            var themes = ["stylev1", "stylev3"]
            for (var t = 0; t < 2; ++t) {
                rows.push({ tag: themes[t] + " plain off", theme: themes[t], kind: "plain", colour: "", checked: false, layers: [0, 1, 0] })
                rows.push({ tag: themes[t] + " plain on", theme: themes[t], kind: "plain", colour: "", checked: true, layers: [1, 0, 0] })
                rows.push({ tag: themes[t] + " red off", theme: themes[t], kind: "legend", colour: "red", checked: false, layers: [0, 1, 0] })
                rows.push({ tag: themes[t] + " red on", theme: themes[t], kind: "legend", colour: "red", checked: true, layers: [0, 0, 1] })
                rows.push({ tag: themes[t] + " empty colour on", theme: themes[t], kind: "legend", colour: "", checked: true, layers: [1, 0, 0] })
            }
            return rows
        }

        function test_checkBoxLayers(data) {
            var props = { checked: data.checked }
            if (data.kind === "legend")
                props.handleColor = data.colour
            var box = make(data.kind === "legend" ? legendBox : plainBox, qkstyle[data.theme].checkboxstyle, props)
            var layers = [find(box, "checkedPicture"), find(box, "uncheckedPicture"), find(box, "handleSquare")]
            for (var i = 0; i < 3; ++i)
                compare(layers[i].opacity, data.layers[i], "layer " + i)
            compare(layers[0].source, "qrc:/img/checkbox-checked.png")
            compare(layers[1].source, "qrc:/img/checkbox-uncheck.png")
            compare(layers[0].status, Image.Ready)
            var square = layers[2]
            compare(square.parent.width, 16)
            compare(square.parent.height, 16)
            compare([square.x, square.y, square.width, square.height], [2, 2, 12, 12])
            if (data.colour !== "")
                verify(Qt.colorEqual(square.color, data.colour))
            else
                verify(Qt.colorEqual(square.color, "transparent"))
        }

        function test_checkBoxCrossFades() {
            appConfig.benchmarkMode = false
            var box = make(plainBox, qkstyle.stylev1.checkboxstyle)
            var checkedPicture = find(box, "checkedPicture")
            var uncheckedPicture = find(box, "uncheckedPicture")
            box.checked = true
            wait(80)
            verify(checkedPicture.opacity > 0 && checkedPicture.opacity < 1, "the checked picture fades in")
            verify(uncheckedPicture.opacity > 0 && uncheckedPicture.opacity < 1, "the unchecked picture fades out")
            tryCompare(checkedPicture, "opacity", 1, 1000)
            compare(uncheckedPicture.opacity, 0)
        }

        function test_toggle_data() {
            var v1 = qkstyle.stylev1, v3 = qkstyle.stylev3
            return [
                { tag: "main off", style: v1, checked: false, enabled: true, knobX: 2, track: v1.toggleBgOffColor, knob: v1.toggleOffColor },
                { tag: "main on", style: v1, checked: true, enabled: true, knobX: 10, track: v1.toggleBgOnColor, knob: v1.toggleOnColor },
                { tag: "main disabled on", style: v1, checked: true, enabled: false, knobX: 10, track: v1.disabledColor, knob: v1.disabledColor },
                { tag: "main disabled off", style: v1, checked: false, enabled: false, knobX: 2, track: v1.disabledColor, knob: v1.disabledColor },
                { tag: "popup off", style: v3, checked: false, enabled: true, knobX: 2, track: "#40808080", knob: "#808080" },
                { tag: "popup on", style: v3, checked: true, enabled: true, knobX: 10, track: "#40808080", knob: v3.lightColor },
                { tag: "popup disabled", style: v3, checked: true, enabled: false, knobX: 10, track: v3.disabledColor, knob: v3.disabledColor },
            ]
        }

        function test_toggle(data) {
            var box = make(plainBox, data.style.togglestyle, { checked: data.checked, enabled: data.enabled })
            var track = find(box, "knobBg")
            var knob = find(box, "knob")
            compare([track.x, track.y, track.width, track.height, track.radius], [2, 7, 20, 10, 5])
            compare([knob.x, knob.y, knob.width, knob.height], [data.knobX, 6, 12, 12])
            verify(Qt.colorEqual(track.color, data.track), "track " + track.color)
            verify(Qt.colorEqual(knob.color, data.knob), "knob " + knob.color)
            var label = find(box, "toggleLabel")
            verify(Qt.colorEqual(label.color, data.enabled ? data.style.lightColor : data.style.disabledColor))
            compare(label.font.pixelSize, data.style.defaultFontSize)
            compare(label.text, "Legend")
        }

        function test_labelColourRule() {
            var own = make(colouredLabelBox, qkstyle.stylev1.checkboxstyle)
            var label = find(own, "checkBoxLabel")
            verify(Qt.colorEqual(label.color, "#ff112233"))
            own.enabled = false
            verify(Qt.colorEqual(label.color, qkstyle.stylev1.disabledColor))
            own.textColor = ""
            own.enabled = true
            verify(Qt.colorEqual(label.color, qkstyle.stylev1.lightColor))
            var empty = make(legendBox, qkstyle.stylev1.checkboxstyle)
            compare(find(empty, "checkBoxLabel").text, "")
        }

        function test_shadowOnHoverPressAndFocus() {
            var box = make(plainBox, qkstyle.stylev1.togglestyle)
            // The shadow exists only while it shows.
            function shadowShown() {
                var shadow = find(box, "knobShadow")
                return shadow !== null && shadow.visible
            }
            verify(!shadowShown())
            mouseMove(box, 12, 12)
            tryVerify(shadowShown, 1000)
            mouseMove(root, 390, 290)
            tryVerify(function() { return !shadowShown() }, 1000)
            mousePress(box, 12, 12)
            tryVerify(shadowShown, 1000)
            mouseRelease(box, 12, 12)
            mouseMove(box, 13, 13)
            mouseMove(root, 390, 290)
            // The press gave the box the focus; take it away.
            root.forceActiveFocus()
            verify(!box.activeFocus)
            tryVerify(function() { return !shadowShown() }, 1000)
            box.forceActiveFocus()
            verify(shadowShown())
        }

        function test_knobSlidesUnlessBenchmarking() {
            appConfig.benchmarkMode = false
            var box = make(plainBox, qkstyle.stylev1.togglestyle)
            var knob = find(box, "knob")
            box.checked = true
            wait(80)
            verify(knob.x > 2 && knob.x < 10, "the knob is on its way: " + knob.x)
            tryCompare(knob, "x", 10, 1000)
            appConfig.benchmarkMode = true
            box.checked = false
            compare(knob.x, 2)
        }
    }
}
