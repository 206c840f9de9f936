import QtQuick 2.3
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// Sliders with tick marks as users see them, grabbed offscreen and compared
// with the reference picture kept beside this test (VALTOR_UPDATE_REFERENCE=1
// renews it): both looks, with and without number labels, long labels that
// wrap and elide, a vertical slider, one mark only, marks in the slider's own
// colour and the full 200 marks. The picture is kept as a test artefact.
Rectangle {
    id: root
    width: 640
    height: 600
    color: "#ff242c33"

    property var launcherWindow: FakeShellWindow {}
    property var shell: QtObject { property bool isWorkstation: false }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: tickSlider
        Slider {
            width: 300
            height: 60
            tickmarksEnabled: true
            stepSize: 1
            property string handleColor: ""
            property var valueTextVisible: undefined
            property var labels: []
            function getText(i) { return labels.length > i ? labels[i] : "t" + i }
        }
    }
    Component {
        id: textlessSlider
        Slider { width: 300; height: 60; tickmarksEnabled: true; stepSize: 1 }
    }

    // Each case: the component, the theme, where it stands and what it is set to.
    property var cases: [
        { kind: tickSlider, look: "main", x: 10, y: 10, props: { maximumValue: 4, value: 1 } },
        { kind: tickSlider, look: "main", x: 320, y: 10,
          props: { maximumValue: 3, value: 3, valueTextVisible: false, labels: ["<b>low</b>", "a rather long label text", "mid", "the highest setting of all"] } },
        { kind: tickSlider, look: "popup", x: 10, y: 90, props: { maximumValue: 2, value: 0 } },
        { kind: tickSlider, look: "popup", x: 320, y: 90,
          props: { minimumValue: -5, maximumValue: 5, stepSize: 2.5, value: 2.5, handleColor: "#ff40c0ff" } },
        { kind: tickSlider, look: "main", x: 10, y: 170,
          props: { minimumValue: 10, maximumValue: 10, value: 10, labels: ["a single label that is long"] } },
        { kind: tickSlider, look: "main", x: 320, y: 170,
          props: { maximumValue: 10, stepSize: 3, value: 6, handleColor: "#ffff8000" } },
        { kind: textlessSlider, look: "main", x: 10, y: 250, props: { maximumValue: 7, value: 2 } },
        { kind: tickSlider, look: "main", x: 10, y: 510, props: { maximumValue: 199, value: 100, width: 620 } },
        { kind: tickSlider, look: "main", x: 360, y: 250,
          props: { orientation: Qt.Vertical, width: 60, height: 230, maximumValue: 4, value: 3 } },
        { kind: tickSlider, look: "popup", x: 500, y: 250,
          props: { orientation: Qt.Vertical, width: 60, height: 230, maximumValue: 2, value: 1 } },
    ]

    Repeater {
        model: root.cases.length
        Item {
            Component.onCompleted: {
                var c = root.cases[index]
                var props = { x: c.x, y: c.y, style: c.look === "main" ? qkstyle.stylev1.sliderstlye
                                                                        : qkstyle.stylev3.sliderstlye }
                for (var name in c.props)
                    props[name] = c.props[name]
                c.kind.createObject(root, props)
            }
        }
    }

    TestCase {
        name: "SliderTicksLook"
        when: windowShown

        function test_lookMatchesReference() {
            wait(50)
            var actual = referenceImage.artefactDir + "/SliderTicksLook.png"
            var saved = undefined
            root.grabToImage(function(result) { saved = result.saveToFile(actual) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + actual)
            // Marks and labels are a few pixels wide: a single one moved or
            // missing changes more pixels than the renderer's own noise.
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/SliderTicksLook.png", 24)
            verify(differing >= 0, "the reference picture is missing or of another size")
            verify(differing <= 8, differing + " pixels differ from the reference; see " + actual)
        }
    }
}
