import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The identify window: hidden until its creator shows it, the number half the
// window's height, white and bold on black at 80 %, closed after `duration`
// seconds and not closed again afterwards.
Item {
    id: root
    width: 200
    height: 200

    TestCase {
        name: "IdentifyWindow"
        when: windowShown

        function test_numberLifetimeAndLook() {
            var component = Qt.createComponent("qrc:/Qml/Common/IdentifyWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            var window = component.createObject(null, {"x": 10, "y": 10, "width": 480, "height": 270})
            verify(window !== null)
            verify(!window.visible)
            compare(window.duration, 3)
            compare(String(window.color), "#cc000000")
            verify(window.flags & Qt.WindowStaysOnTopHint)

            window.duration = 3
            window.visible = true
            var text = findChild(window.contentItem, "identifyText")
            verify(text !== null)
            compare(text.text, "", "no number between showing and the text")
            window.identifyString = "2"
            compare(text.text, "2")
            compare(text.font.pixelSize, 135)
            verify(text.font.bold)
            compare(String(text.color), "#ffffff")
            compare(text.horizontalAlignment, Text.AlignHCenter)
            compare(text.verticalAlignment, Text.AlignVCenter)

            var timer = findChild(window, "identifyTimer")
            verify(timer !== null)
            compare(timer.interval, 3000)
            tryCompare(window, "visible", false, 4500)
            // The timer stops with the close instead of closing a closed window.
            verify(!timer.running)
            window.destroy()
        }
    }
}
