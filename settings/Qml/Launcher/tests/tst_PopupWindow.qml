import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"

// The in-game popup's frame against a stand-in of the popup shell's model:
// navigation, the title of the open application, the layout in both views and
// editions, the close button and the app buttons' requests.
Item {
    id: root
    width: 200
    height: 100

    property var shell: QtObject {
        property int width: 720
        property int height: 720
        property bool visible: false
        property bool isWorkstation: false
        property int uiMode: UIModes.UIMode_Window
        property var calls: []

        signal doClose()
        signal navigateToDefault()
        signal navigateToApp(int appId)
        signal show()
        signal hide()

        function goHome() {
            calls = calls.concat(["goHome"])
        }
    }
    property var apps: FakeAppViewModel {}

    property var window: null

    function child(name) {
        return findChildIn(window.contentItem, name)
    }

    function findChildIn(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var kids = item.children
        for (var i = 0; i < kids.length; ++i) {
            var found = findChildIn(kids[i], name)
            if (found)
                return found
        }
        return null
    }

    function yIn(item) {
        return item.mapToItem(child("uiRoot"), 0, 0).y
    }

    TestCase {
        name: "PopupWindow"
        when: windowShown

        function init() {
            shell.isWorkstation = false
            shell.calls = []
            apps.setApps([70, 71, 70], ["Toolbar", "Overlay", "Colour"])
            var component = Qt.createComponent("qrc:/Qml/Launcher/PopupWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            window = component.createObject(root)
            verify(window !== null)
            shell.visible = true
            shell.navigateToDefault()
            tryCompare(window, "visible", true, 2000)
        }

        function cleanup() {
            shell.visible = false
            window.destroy()
            window = null
        }

        function test_unknown_desktop_keeps_initial_size() {
            compare(window.width, 720)
            compare(window.height, 720)
            compare(window.dpi, 1.0)
            compare(window.uiId, QkApplicationWindow.Popup)
        }

        function test_home_view_layout() {
            compare(window.showAppPage, false)
            compare(window.showAppId, -1)
            compare(yIn(child("appListBox")), 112)
            compare(child("appListBox").height, 720 - 80)
            compare(child("appTitleBar").height, 0)
            // The application panel starts below the window's bottom.
            compare(yIn(child("appPanel")), 720 + 16)
            verify(child("qkAppArea") !== null)
            compare(child("appButton71").caption, "Overlay popup")
            compare(child("appButton71").caption2, "Overlay description")
            compare(child("appButton71").width, child("appListBox").width)
        }

        function test_open_application_layout_and_title() {
            shell.navigateToDefault()
            shell.navigateToApp(71)
            compare(window.showAppPage, true)
            compare(window.showAppId, 71)
            compare(window.showAppTitle, "Overlay popup")
            compare(window.showAppDescription, "Overlay description")
            compare(yIn(child("appListBox")), 80)
            compare(child("appListBox").height, 96)
            compare(yIn(child("appPanel")), 192)
            compare(child("appTitleBar").height, 64)
            compare(child("appButton71").caption, "Overlay short")
            compare(child("appButton71").caption2, "")
            compare(child("appButton71").bgGradient, "light")
            compare(child("appButton71").showGradientBarAtBottom, true)
        }

        // Two entries share id 70: the walk does not stop at the first one.
        function test_duplicate_ids_take_the_last_entry() {
            shell.navigateToApp(70)
            compare(window.showAppTitle, "Colour popup")
        }

        function test_unknown_application_keeps_empty_title_with_bar() {
            shell.navigateToApp(71)
            shell.navigateToApp(99)
            compare(window.showAppTitle, "")
            compare(window.showAppDescription, "")
            compare(child("appTitleBar").height, 64)
        }

        function test_hide_keeps_id_and_default_clears_it() {
            shell.navigateToApp(71)
            shell.hide()
            compare(window.showAppPage, false)
            compare(window.showAppId, 71)
            shell.navigateToDefault()
            compare(window.showAppId, -1)
        }

        function test_workstation_hides_app_bar() {
            shell.isWorkstation = true
            compare(child("appListBox").visible, false)
            compare(child("appListBox").height, 0)
            compare(yIn(child("appPanel")), 96)
            verify(child("headerCaption").caption.indexOf("valtor pro \u00b7 ") > 0)
        }

        function test_caption_names_the_overlay() {
            verify(child("headerCaption").caption.indexOf("valtor overlay</b></font>") > 0)
        }

        function test_app_button_goes_home_then_shows() {
            mouseClick(child("appButton71"))
            compare(shell.calls, ["goHome"])
            compare(apps.shown, [71])
        }

        function test_do_close_closes_the_window() {
            verify(window.visible)
            shell.doClose()
            tryCompare(window, "visible", false, 2000)
        }
    }
}
