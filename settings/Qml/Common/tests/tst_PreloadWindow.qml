import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The preload window: every sample control loads, it never shows itself to
// the user (transparent, frameless, never focused, hidden after 3 s) and its
// controls see it as their launcher window with style 1 and DPI 1.
Item {
    id: root
    width: 200
    height: 200

    TestCase {
        name: "PreloadWindow"
        when: windowShown

        function make() {
            var component = Qt.createComponent("qrc:/Qml/Common/PreloadWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            var window = component.createObject(null)
            verify(window !== null)
            return window
        }

        function test_neverVisibleToTheUser() {
            var window = make()
            compare(window.objectName, "preloadWindowObjectName")
            compare(window.opacity, 0.0)
            compare(window.width, 600)
            compare(window.height, 600)
            verify(window.flags & Qt.FramelessWindowHint)
            verify(window.flags & Qt.WindowStaysOnBottomHint)
            verify(window.visible)
            verify(!window.active)
            // 3 s after creation the window hides itself and stays alive.
            tryCompare(window, "visible", false, 4500)
            compare(window.objectName, "preloadWindowObjectName")
            window.destroy()
        }

        function test_controlsSeeTheWindowAsTheirLauncher() {
            var window = make()
            compare(window.shell, null)
            compare(window.preloadMenu.length, 3)
            // The glowing sample text is a QkText that found no DPI.
            var found = null
            function walk(item) {
                if (!item || found)
                    return
                if (item.text === "Preload" && item.windowDPI !== undefined)
                    found = item
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(window.contentItem)
            verify(found !== null)
            compare(found.windowDPI, 1)
            compare(found.font.pixelSize, 20)
            window.destroy()
        }
    }
}
