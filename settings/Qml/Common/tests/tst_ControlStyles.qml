import QtQuick 2.3
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The radio button and scroll view looks both themes hand out: the pictures
// of a radio button by state, the overlay variant, the label colour rule, and
// the scroll bar handle's colour, opacity and shape.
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
        id: radioComponent
        RadioButton { text: "Balanced" }
    }

    Component {
        id: labelledRadioComponent
        RadioButton { text: "Quality"; property string textColor: "#ff112233" }
    }

    Component {
        id: scrollComponent
        ScrollView {
            width: 100
            height: 100
            Rectangle { width: 300; height: 300; color: "transparent" }
        }
    }

    Component {
        id: coloredScrollComponent
        ScrollView {
            width: 100
            height: 100
            property string handleColor: "#ff445566"
            property real knobOpacity: 0.25
            Rectangle { width: 300; height: 300; color: "transparent" }
        }
    }

    Component {
        id: zeroOpacityScrollComponent
        ScrollView {
            width: 100
            height: 100
            property string handleColor: ""
            property real knobOpacity: 0
            Rectangle { width: 300; height: 300; color: "transparent" }
        }
    }

    TestCase {
        name: "ControlStyles"
        when: windowShown

        function findAll(item, name, found) {
            if (!item)
                return found
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                findAll(item.children[i], name, found)
            return found
        }

        function labelOf(radio) {
            // The label is the style's only text.
            var stack = [radio]
            while (stack.length) {
                var it = stack.pop()
                if (it.hasOwnProperty("text") && it.hasOwnProperty("font") && it !== radio)
                    return it
                for (var i = 0; i < it.children.length; ++i)
                    stack.push(it.children[i])
            }
            return null
        }

        function test_radioPictures_data() {
            return [{ tag: "unchecked", checked: false }, { tag: "checked", checked: true }]
        }

        function test_radioPictures(data) {
            var radio = createTemporaryObject(radioComponent, root, { style: qkstyle.style.radiobuttonstyle,
                                                                      checked: data.checked })
            waitForRendering(radio)
            var plain = findAll(radio, "radioIcon", [])[0]
            var selected = findAll(radio, "radioSelectedIcon", [])[0]
            compare(plain.opacity, data.checked ? 0 : 1)
            compare(selected.opacity, data.checked ? 1 : 0)
            compare(plain.source, "qrc:/img/radio-icon.png")
            compare(selected.source, "qrc:/img/radio-selected-icon.png")
            compare(plain.status, Image.Ready)
        }

        function test_overlay_data() {
            return [{ tag: "unchecked", checked: false }, { tag: "checked", checked: true }]
        }

        function test_overlay(data) {
            var radio = createTemporaryObject(radioComponent, root, { style: qkstyle.style.radiobuttonstylewithoverlay,
                                                                      checked: data.checked })
            waitForRendering(radio)
            var green = findAll(radio, "checkedOverlay", [])[0]
            var white = findAll(radio, "uncheckedOverlay", [])[0]
            compare(green.visible, data.checked)
            compare(white.visible, !data.checked)
            verify(Qt.colorEqual(green.color, "green"))
            compare(white.opacity, 0.5)
        }

        function test_labelColour() {
            var radio = createTemporaryObject(radioComponent, root, { style: qkstyle.style.radiobuttonstyle })
            waitForRendering(radio)
            var label = labelOf(radio)
            verify(label)
            verify(Qt.colorEqual(label.color, qkstyle.style.lightColor))
            compare(label.font.pixelSize, qkstyle.style.defaultFontSize)
            radio.enabled = false
            verify(Qt.colorEqual(label.color, qkstyle.style.disabledColor))

            var own = createTemporaryObject(labelledRadioComponent, root, { style: qkstyle.style.radiobuttonstyle })
            waitForRendering(own)
            verify(Qt.colorEqual(labelOf(own).color, "#ff112233"))
        }

        function handles(view) {
            waitForRendering(view)
            var found = findAll(view, "scrollHandle", [])
            verify(found.length >= 2, "both scroll bars show a handle")
            return found
        }

        function test_scrollHandleFallback() {
            var view = createTemporaryObject(scrollComponent, root, { style: qkstyle.style.scrollviewstyle })
            var found = handles(view)
            for (var i = 0; i < found.length; ++i) {
                verify(Qt.colorEqual(found[i].color, qkstyle.style.lightColor))
                compare(found[i].opacity, 1)
                compare(found[i].radius, 4)
                verify(found[i].width === 8 || found[i].height === 8)
            }
        }

        function test_scrollHandleOwnColour() {
            var view = createTemporaryObject(coloredScrollComponent, root, { style: qkstyle.style.scrollviewstyle })
            var found = handles(view)
            for (var i = 0; i < found.length; ++i) {
                verify(Qt.colorEqual(found[i].color, "#ff445566"))
                compare(found[i].opacity, 0.25)
            }
        }

        function test_unsetMembersFallBack() {
            var view = createTemporaryObject(zeroOpacityScrollComponent, root, { style: qkstyle.style.scrollviewstyle })
            var found = handles(view)
            for (var i = 0; i < found.length; ++i) {
                verify(Qt.colorEqual(found[i].color, qkstyle.style.lightColor), "an empty colour counts as unset")
                compare(found[i].opacity, 1, "a zero opacity counts as unset")
            }
        }

        function test_popupThemeFallsBackToGrey() {
            var view = createTemporaryObject(scrollComponent, root, { style: qkstyle.stylev3.scrollviewstyle })
            var found = handles(view)
            verify(Qt.colorEqual(found[0].color, qkstyle.stylev3.grayColor))
        }
    }
}
