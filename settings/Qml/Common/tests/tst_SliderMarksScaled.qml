import QtQuick 2.8
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// Tick marks in a window scaled to its DPI, as the windows lay out their
// content: each mark stays as sharp as at 96 dpi, its pixels in its own
// colour or the background's, none blended between. Run by both renderers:
// OpenGL stretches a picture of the marks drawn at the item's own size.
Rectangle {
    id: root
    width: 800
    height: 300
    color: "#ff242c33"

    property var launcherWindow: FakeShellWindow {}
    property var shell: QtObject { property bool isWorkstation: false }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Item {
        id: scaled
        transformOrigin: Item.TopLeft
        scale: root.launcherWindow.dpi
    }

    Component {
        id: tickSlider
        Slider {
            x: 5
            y: 5
            width: 400
            height: 60
            tickmarksEnabled: true
            stepSize: 1
            maximumValue: 30
            value: 0
            property string handleColor: "#ffff0000"
            property bool valueTextVisible: false
            function getText(i) { return "" }
        }
    }

    TestCase {
        name: "SliderMarksScaled"
        when: windowShown

        function cleanup() { launcherWindow.dpi = 1 }

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_marksStaySharp_data() {
            return [
                { tag: "96 dpi", dpi: 1, look: "main" },
                { tag: "120 dpi", dpi: 1.25, look: "main" },
                { tag: "144 dpi", dpi: 1.5, look: "main" },
                { tag: "192 dpi", dpi: 2, look: "main" },
                { tag: "144 dpi, popup look", dpi: 1.5, look: "popup" },
            ]
        }

        function test_marksStaySharp(data) {
            launcherWindow.dpi = data.dpi
            var slider = createTemporaryObject(tickSlider, scaled, {
                style: data.look === "main" ? qkstyle.stylev1.sliderstlye : qkstyle.stylev3.sliderstlye })
            waitForRendering(slider)
            wait(50)
            // Named by renderer: both runs may write at the same time.
            var renderer = root.GraphicsInfo.api === GraphicsInfo.Software ? "software" : "opengl"
            var file = referenceImage.artefactDir + "/SliderMarksScaled-" + renderer + "-"
                       + data.tag.replace(/[ ,]+/g, "-") + ".png"
            var saved = undefined
            root.grabToImage(function(result) { saved = result.saveToFile(file) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + file)

            var drawn = find(slider, "tickMarks")
            // A row through the marks' tops, clear of the groove; from the
            // second mark on, past the knob.
            var top = drawn.mapToItem(root, 0, drawn.markY).y
            var from = drawn.mapToItem(root, drawn.markX(1) - 3, 0).x
            var to = drawn.mapToItem(root, drawn.markX(drawn.count - 1) + drawn.markWidth + 3, 0).x
            var y = Math.floor(top) + 1
            var background = "#ff242c33"
            var runs = 0
            var inMark = false
            for (var x = Math.floor(from); x < Math.ceil(to); ++x) {
                var colour = referenceImage.pixelAt(file, x, y)
                verify(colour === slider.handleColor || colour === background,
                       "blended pixel " + colour + " at " + x + "," + y + "; see " + file)
                if (colour === slider.handleColor && !inMark)
                    ++runs
                inMark = colour === slider.handleColor
            }
            compare(runs, drawn.count - 1)
        }
    }
}
