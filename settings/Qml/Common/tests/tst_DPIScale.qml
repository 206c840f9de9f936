import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common"

// Logical layout scaled by the window's DPI, the maximised inset, and the
// text primitive's render type.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: null
    property var appConfig: QtObject {
        property bool benchmarkMode: false
        property bool useLargerFont: true
        property bool useAnimationWorkaround: false
    }

    QtObject {
        id: fakeWindow
        property real width: 1000
        property real height: 480
        property int visibility: 2
        property real dpi: 1.25
    }

    DPIScale {
        id: scaler
        window: fakeWindow
        dpi: fakeWindow.dpi
        Item { id: logicalChild; x: 100; y: 40; width: 10; height: 10 }
    }

    QkStyles { id: qkstyle }

    Component {
        id: textComponent
        QkText { text: "abc" }
    }

    TestCase {
        name: "DPIScale"
        when: windowShown

        function init() {
            fakeWindow.width = 1000
            fakeWindow.height = 480
            fakeWindow.visibility = 2
            fakeWindow.dpi = 1.25
            root.launcherWindow = null
        }

        function test_scaledWindow() {
            compare(scaler.width, 800)
            compare(scaler.height, 384)
            compare(scaler.x, 0)
            compare(scaler.y, 0)
            compare(scaler.scale, 1.25)
            compare(scaler.transformOrigin, Item.TopLeft)
            verify(!scaler.isWindowMaximzied)
            compare(scaler.objectName, "dpiRoot")
            // A logical point lands at windowMargin + logical * dpi.
            var p = logicalChild.mapToItem(root, 0, 0)
            compare(p.x, 125)
            compare(p.y, 50)
        }

        function test_maximisedWindowIsInset() {
            fakeWindow.width = 1936
            fakeWindow.height = 1056
            fakeWindow.dpi = 1.0
            fakeWindow.visibility = 4
            verify(scaler.isWindowMaximzied)
            compare(scaler.windowMargin, 8)
            compare(scaler.x, 8)
            compare(scaler.y, 8)
            compare(scaler.width, 1920)
            compare(scaler.height, 1040)
            fakeWindow.visibility = 5
            compare(scaler.windowMargin, 0, "full screen is not inset")
        }

        function test_textRenderType() {
            var plain = createTemporaryObject(textComponent, root)
            compare(plain.windowDPI, 1)
            compare(plain.renderType, Text.NativeRendering, "larger font at 96 dpi renders natively")
            var scaled = createTemporaryObject(textComponent, root, { window: fakeWindow })
            compare(scaled.windowDPI, 1.25)
            compare(scaled.renderType, Text.QtRendering)
            fakeWindow.dpi = 1.0
            compare(scaled.renderType, Text.NativeRendering)
        }

        function test_textTakesLauncherWindowOnCompletion() {
            root.launcherWindow = fakeWindow
            var text = createTemporaryObject(textComponent, root)
            verify(text.window === fakeWindow)
            compare(text.renderType, Text.QtRendering)
            fakeWindow.dpi = 0
            compare(text.windowDPI, 1, "a window without dpi counts as 96 dpi")
        }

        function test_textFallbacksWithoutStyle() {
            var text = createTemporaryQmlObject(
                "import QtQuick 2.3; import \"qrc:/Qml/Common\"; Item { property alias t: t; " +
                "property var qkstyle: null; QkText { id: t; text: \"x\" } }", root)
            compare(text.t.font.pixelSize, 12)
            compare(text.t.font.letterSpacing, 0)
            text.qkstyle = qkstyle
            compare(text.t.font.pixelSize, 12, "Style1 with the larger font")
        }
    }
}
