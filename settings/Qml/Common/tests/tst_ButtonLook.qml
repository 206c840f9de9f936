import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common"

// The look of every button kind in its normal, hovered, pressed, checked and
// disabled states, grabbed offscreen and compared with the reference picture
// kept beside this test (VALTOR_UPDATE_REFERENCE=1 renews it). The grabbed
// picture is kept as a test artefact.
Rectangle {
    id: root
    width: 5 * 124 + 4
    height: 5 * 52 + 4
    color: "#ff242c33"

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}
    // Colour fades run instantly, so the grab sees the final look.
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
        property bool useAnimationWorkaround: false
    }

    QkStyles { id: qkstyle }

    function applyState(button, state) {
        if (state === "hovered")
            button.isButtonEntered = true
        else if (state === "pressed") {
            button.isButtonEntered = true
            button.isButtonPressed = true
        } else if (state === "checked")
            button.checked = true
        else if (state === "disabled")
            button.enabled = false
    }

    property var states: ["normal", "hovered", "pressed", "checked", "disabled"]

    Component {
        id: squareKind
        SquareButton { caption: "Square"; icon: "qrc:/img/check-icon.png"; iconSize: 16; iconColorOverlay: false }
    }
    Component {
        id: square2Kind
        SquareButton2 { caption: "Popup"; caption2: "second" }
    }
    Component {
        id: toggleKind
        SquareButtonToggle { caption: "Toggle" }
    }
    Component {
        id: pillKind
        SquareButtonIcon { caption: "Pill"; icon: "qrc:/img/plus2-icon.png" }
    }
    Component {
        id: smallKind
        SmallIconButton { icon: "qrc:/img/check-icon.png"; glowColor: "transparent" }
    }

    Grid {
        id: grid
        x: 4
        y: 4
        columns: 5
        spacing: 4

        Repeater {
            model: 25
            Item {
                width: 120
                height: 48
                Component.onCompleted: {
                    var kinds = [squareKind, square2Kind, toggleKind, pillKind, smallKind]
                    var kind = kinds[Math.floor(index / 5)]
                    var button = kind.createObject(this, { width: kind === smallKind ? 48 : 120,
                                                           height: kind === pillKind ? 32 : 48 })
                    root.applyState(button, root.states[index % 5])
                }
            }
        }
    }

    TestCase {
        name: "ButtonLook"
        when: windowShown

        function test_lookMatchesReference() {
            wait(50)
            var actual = referenceImage.artefactDir + "/ButtonLook.png"
            var saved = undefined
            // The scene graph's own grab works with the software renderer,
            // where the window grab does not.
            root.grabToImage(function(result) { saved = result.saveToFile(actual) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + actual)
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/ButtonLook.png", 24)
            verify(differing >= 0, "the reference picture is missing or of another size")
            verify(differing <= root.width * root.height / 200,
                   differing + " pixels differ from the reference; see " + actual)
        }
    }
}
