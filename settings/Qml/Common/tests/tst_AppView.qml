import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"
import QkTest 1.0

// The application tab strip: tab widths and their minimum, dividers, the Home
// tab, selection, captions and the calls a click makes.
Item {
    id: root
    width: 1000
    height: 300

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {
        property int homes: 0
        function goHome() { homes += 1 }
    }
    property var apps: FakeAppViewModel {}
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: viewComponent
        AppView { width: 1000; Accessible.name: "main app list" }
    }

    TestCase {
        name: "AppView"
        when: windowShown

        function init() {
            apps.setApps([12, 40, 7], ["Gaming", "Slim", "Video"])
            apps.updates = 0
            shell.homes = 0
            mouseMove(root, 999, 299)
        }

        function tab(view, i) {
            var found = findChild(view, "appTab" + i)
            verify(found, "tab " + i)
            return found
        }

        function test_tabsShareTheWidth_data() {
            return [
                { tag: "large, no home", small: false, home: false, width: 1000, tile: Math.floor((1000 - 2) / 3) },
                { tag: "large, home", small: false, home: true, width: 1000, tile: Math.floor((1000 - 48 - 2) / 3) },
                { tag: "large, narrow keeps the minimum", small: false, home: false, width: 200, tile: 128 },
                { tag: "compact, narrow keeps 48", small: true, home: true, width: 100, tile: 48 },
            ]
        }

        function test_tabsShareTheWidth(data) {
            var view = createTemporaryObject(viewComponent, root, { smallIcon: data.small, showHome: data.home, width: data.width })
            compare(view.tileWidth, data.tile)
            compare(view.height, data.small ? 48 : 128)
            compare(tab(view, 0).width, data.tile + 1)
            compare(findChild(view, "panel").step, data.tile)
        }

        function test_homeTab() {
            var view = createTemporaryObject(viewComponent, root)
            var home = findChild(view, "homeButton")
            compare(home.width, 0)
            compare(findChild(view, "homeDivider").width, 0)
            compare(tab(view, 0).x, 0, "without Home the first tab starts at the left edge")
            view.showHome = true
            compare(home.width, 48)
            compare(home.Accessible.name, "main app list - home")
            compare(home.Accessible.description, "main app list - go to home")
            waitForRendering(view)
            mouseClick(home)
            compare(shell.homes, 1)
            apps.setApps([], [])
            verify(home.visible, "Home stays with an empty list")
            compare(findChild(view, "appTab0"), null)
        }

        function test_dividersBetweenTabs() {
            var view = createTemporaryObject(viewComponent, root)
            verify(findChild(tab(view, 0), "tabDivider").visible)
            verify(findChild(tab(view, 1), "tabDivider").visible)
            verify(!findChild(tab(view, 2), "tabDivider").visible, "the last tab has no divider")
        }

        function test_captionsNamesAndSelection() {
            var view = createTemporaryObject(viewComponent, root, { selectedApp: 7 })
            var gaming = findChild(tab(view, 0), "appButton")
            var slim = findChild(tab(view, 1), "appButton")
            var video = findChild(tab(view, 2), "appButton")
            compare(gaming.caption, "Gaming")
            compare(slim.caption, qkstyle.style.qkProductAdditionalName, "the additional-settings entry is named by the product")
            compare(slim.Accessible.name, "main app list - Valtor Additional Settings_$_Valtor Additional Settings")
            compare(gaming.Accessible.description, "main app list - go to Gaming")
            verify(video.selected && !gaming.selected)
            verify(Qt.colorEqual(video.bgColor, qkstyle.style.hoverColorAlt))
            verify(Qt.colorEqual(video.fgColor, qkstyle.style.appTabFgColor))
            view.selectedApp = -1
            verify(!video.selected && !gaming.selected && !slim.selected)
            mouseClick(gaming)
            compare(apps.shown, [12])
            compare(view.selectedApp, -1, "a click does not select")
            view.updateAppList()
            compare(apps.updates, 1)
        }

        function test_narrowStripScrollsOneTabPerStep() {
            apps.setApps([1, 2, 3, 4, 5, 6, 7, 8, 9, 10], ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"])
            var view = createTemporaryObject(viewComponent, root, { width: 500 })
            compare(view.tileWidth, 128)
            var flick = findChild(view, "inner_flickable")
            verify(!flick.atXEnd)
            mouseClick(findChild(view, "rightButton"))
            compare(flick.contentX, 128)
        }
    }
}
