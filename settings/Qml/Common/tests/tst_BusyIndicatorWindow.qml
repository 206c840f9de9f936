import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The busy overlay: it covers its parent, disables its background while it
// shows, is undone by one hide whatever number of shows came before, and
// without a background touches nothing else.
Item {
    id: root
    width: 400
    height: 300

    QkStyles { id: qkstyle }

    Rectangle {
        id: page
        anchors.fill: parent
        color: "#203040"
    }

    Component {
        id: busyComponent
        BusyIndicatorWindow {}
    }

    TestCase {
        name: "BusyIndicatorWindow"
        when: windowShown

        function spinner(busy) { return findChild(busy, "busySpinner") }

        function test_coversItsParentAndDisablesTheBackground() {
            var busy = createTemporaryObject(busyComponent, root, {"background": page})
            compare(busy.width, 400)
            compare(busy.height, 300)
            verify(!busy.visible)
            busy.showDialog()
            busy.showDialog()
            verify(busy.visible)
            verify(!page.enabled)
            verify(spinner(busy).running && spinner(busy).visible)
            busy.hideDialog()
            verify(!busy.visible)
            verify(page.enabled, "one hide ends any number of shows")
            verify(!spinner(busy).running && !spinner(busy).visible)
        }

        function test_hideWithoutShowReenablesTheBackground() {
            var busy = createTemporaryObject(busyComponent, root, {"background": page})
            page.enabled = false
            busy.hideDialog()
            verify(!busy.visible)
            verify(page.enabled)
        }

        function test_withoutBackgroundOnlyTheOverlayChanges() {
            var busy = createTemporaryObject(busyComponent, root)
            busy.showDialog()
            verify(busy.visible)
            verify(page.enabled)
            busy.hideDialog()
            verify(!busy.visible)
            verify(page.enabled)
        }
    }
}
