import QtQuick 2.3
import QtQuick.Window 2.1
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The pop-up menu window: place, size at DPI 1 and 2 and its cap, choosing,
// Escape, closing on lost activation and the reopen guard; the drop-down
// list's keys.
Item {
    id: root
    width: 600
    height: 400

    property var launcherWindow: FakeOwnerWindow { activateTarget: root.Window.window }
    property var shell: FakeShellModel {}

    QkStyles { id: qkstyle }

    Component {
        id: menuComponent
        PopupMenu {
            property var chosen: []
            onActivated: chosen = chosen.concat([menuIndex])
        }
    }
    Component {
        id: dropDownComponent
        DropDown {
            width: 120
            height: 24
            model: ["Low", "Medium", "High"]
            menuItemHeight: 32
            property var chosen: []
            onActivated: chosen = chosen.concat([menuIndex])
        }
    }
    Component {
        id: lazyMenuComponent
        PopupMenu { entriesOnFirstOpen: true }
    }
    ListModel { id: growingModel }
    Component {
        id: otherWindowComponent
        Window { width: 50; height: 50; visible: true }
    }

    TestCase {
        name: "PopupMenu"
        when: windowShown

        function init() {
            launcherWindow.dpi = 1
            launcherWindow.maximized = false
            launcherWindow.height = 600
            launcherWindow.activateRequests = 0
            root.Window.window.requestActivate()
            tryVerify(function() { return root.Window.window.active }, 5000)
        }

        function entries(n) {
            var list = []
            for (var i = 0; i < n; ++i)
                list.push("Entry " + i)
            return list
        }

        function openMenu(menu, x, y, w) {
            menu.popup(x, y, w)
            verify(menu.visible)
            tryVerify(function() { return menu.active }, 5000, "the menu window takes the activation")
            waitForRendering(menu.contentItem)
        }

        function test_sizes_data() {
            return [
                { tag: "three entries at 1", n: 3, dpi: 1, w: 120, width: 120, height: 96 },
                { tag: "ten entries are capped", n: 10, dpi: 1, w: 120, width: 120, height: 150 },
                { tag: "three entries at 2", n: 3, dpi: 2, w: 120, width: 240, height: 192 },
                { tag: "ten entries at 2 are capped at 300", n: 10, dpi: 2, w: 120, width: 240, height: 300 },
            ]
        }

        function test_sizes(data) {
            launcherWindow.dpi = data.dpi
            var menu = createTemporaryObject(menuComponent, root, { model: entries(data.n), menuItemHeight: 32 })
            compare(menu.window, launcherWindow, "the owner falls back to launcherWindow")
            compare(menu.windowDPI, data.dpi)
            compare(menu.height, data.height)
            openMenu(menu, 10, 20, data.w)
            compare(menu.x, 110)
            compare(menu.y, 70)
            compare(menu.width, data.width)
            compare(menu.height, data.height)
            compare(findChild(menu.contentItem, "menuItem1").height, 32, "items keep their logical height")
            menu.closeDropDown()
        }

        function test_widthOfTheWidestEntryWhenNoneGiven() {
            var menu = createTemporaryObject(menuComponent, root, { model: ["a", "a far longer entry"], menuItemHeight: 32 })
            verify(menu.menuItemMaxWidth > 0)
            openMenu(menu, 0, 0, 0)
            compare(menu.width, menu.menuItemMaxWidth)
            menu.closeDropDown()
        }

        function test_entriesMadeOnFirstOpen() {
            var menu = createTemporaryObject(lazyMenuComponent, root, { model: ["a", "a far longer entry"], menuItemHeight: 32, currentIndex: 1 })
            verify(!findChild(menu.contentItem, "scrollView"), "a closed menu makes no scroll view")
            verify(!findChild(menu.contentItem, "menuItem0"), "nor entries")
            compare(menu.currentText, "a far longer entry")
            compare(menu.height, 64)
            openMenu(menu, 0, 0, 0)
            verify(menu.menuItemMaxWidth > 0, "the widest entry is known for the width")
            compare(menu.width, menu.menuItemMaxWidth)
            verify(findChild(menu.contentItem, "menuItem1").activeFocus, "the current entry takes the keyboard")
            menu.closeDropDown()
            verify(findChild(menu.contentItem, "menuItem1"), "the entries stay once made")
        }

        // The current text follows the model alike whether or not the
        // entries are made.
        function test_currentTextFollowsTheModel_data() {
            return [
                { tag: "entries made at once", component: menuComponent },
                { tag: "entries made on the first opening", component: lazyMenuComponent },
            ]
        }

        function test_currentTextFollowsTheModel(data) {
            growingModel.clear()
            growingModel.append({ name: "Alpha" })
            var menu = createTemporaryObject(data.component, root, { model: ["a", "b", "c"], currentIndex: 2 })
            compare(menu.currentText, "c")
            menu.model = ["d", "e"]
            compare(menu.currentText, "", "no entry at the current index")
            menu.model = ["f", "g", "h"]
            compare(menu.currentText, "h")
            menu.textRole = "name"
            menu.model = growingModel
            compare(menu.currentText, "")
            growingModel.append({ name: "Beta" })
            growingModel.append({ name: "Gamma" })
            compare(menu.currentText, "Gamma", "an entry added at the current index")
            growingModel.remove(2)
            compare(menu.currentText, "")
            menu.currentIndex = 1
            compare(menu.currentText, "Beta")
        }

        function test_maximizedOwnerShowsAllEntriesThatFit() {
            launcherWindow.maximized = true
            var menu = createTemporaryObject(menuComponent, root, { model: entries(10), menuItemHeight: 32 })
            openMenu(menu, 0, 100, 100)
            compare(menu.height, 320, "the entries end above the owner's bottom edge")
            menu.closeDropDown()
            wait(220)
            openMenu(menu, 0, 300, 100)
            compare(menu.height, 150, "past the owner's bottom edge the cap holds")
            menu.closeDropDown()
        }

        function test_ownerWithoutDpi() {
            var menu = createTemporaryObject(menuComponent, root, { window: { x: 0, y: 0 }, model: entries(2), menuItemHeight: 32 })
            compare(menu.windowDPI, 1)
        }

        function test_choosingClosesAndReports() {
            var menu = createTemporaryObject(menuComponent, root, { model: entries(3), menuItemHeight: 32 })
            openMenu(menu, 0, 0, 100)
            mouseClick(findChild(menu.contentItem, "menuItem2"))
            verify(!menu.visible)
            compare(menu.currentIndex, 2)
            compare(menu.currentText, "Entry 2")
            compare(menu.chosen, [2])
            compare(menu.lastEvent, 0)
            verify(launcherWindow.activateRequests > 0, "the owner is activated again")
        }

        function test_escapeCloses() {
            var menu = createTemporaryObject(menuComponent, root, { model: entries(3), menuItemHeight: 32 })
            openMenu(menu, 0, 0, 100)
            // The test's key events go to its own window; Escape reaches the
            // menu through the focused entry's key handling.
            var focused = menu.activeFocusItem
            verify(focused, "an entry of the open menu has the focus")
            findChild(menu.contentItem, "popupMenu").Keys.escapePressed({ key: Qt.Key_Escape, accepted: false })
            verify(!menu.visible)
            compare(menu.chosen, [])
        }

        function test_reopenGuard() {
            var menu = createTemporaryObject(menuComponent, root, { model: entries(3), menuItemHeight: 32 })
            openMenu(menu, 0, 0, 100)
            menu.closeDropDown()
            menu.popup(0, 0, 100)
            verify(!menu.visible, "a request right after the close is dropped")
            wait(220)
            openMenu(menu, 40, 40, 100)
            compare(menu.x, 140, "a later request opens at the new point")
            menu.closeDropDown()
        }

        function test_lostActivationCloses() {
            var menu = createTemporaryObject(menuComponent, root, { model: entries(3), menuItemHeight: 32 })
            openMenu(menu, 0, 0, 100)
            wait(150)
            var other = createTemporaryObject(otherWindowComponent, root)
            other.requestActivate()
            tryVerify(function() { return !menu.visible }, 5000, "another window took the activation")
            compare(menu.lastEvent, 0)
            verify(menu.lastCloseTime > 0)
        }

        function test_anotherProcessTakingTheForegroundCloses() {
            var menu = createTemporaryObject(menuComponent, root, { model: entries(3), menuItemHeight: 32 })
            openMenu(menu, 0, 0, 100)
            wait(150)
            verify(menu.visible, "the menu stays open while nothing else comes forward")
            compare(testProgram.run(testProgram.winMsg, ["take-foreground"]), 0)
            tryVerify(function() { return !menu.visible }, 5000, "the menu closes as another program comes forward")
            compare(menu.lastEvent, 0)
        }

        function test_dropDownKeysStopAtTheEnds() {
            var drop = createTemporaryObject(dropDownComponent, root)
            var button = findChild(drop, "textButton")
            compare(button.caption, "Low")
            button.forceActiveFocus()
            keyClick(Qt.Key_Up)
            compare(drop.chosen, [], "Up at the first entry does nothing")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(drop.currentIndex, 2)
            compare(button.caption, "High")
            keyClick(Qt.Key_Down)
            compare(drop.chosen, [1, 2], "Down at the last entry does nothing")
            keyClick(Qt.Key_Up)
            compare(drop.chosen, [1, 2, 1])
            drop.model = []
            drop.currentIndex = 0
            keyClick(Qt.Key_Down)
            compare(drop.currentIndex, 0, "an empty list has no next entry")
        }

        function test_dropDownOpensUnderItsButton() {
            var drop = createTemporaryObject(dropDownComponent, root, { x: 30, y: 40 })
            compare(drop.implicitWidth, Math.max(50, findChild(drop, "textButton").implicitWidth))
            mouseClick(findChild(drop, "textButton"))
            var menu = findChild(drop, "popupMenu").Window.window
            tryVerify(function() { return menu.visible && menu.active }, 5000)
            compare(menu.x, 100 + 30)
            compare(menu.y, 50 + 40 + 24)
            compare(menu.width, 120)
            var it = findChild(menu.contentItem, "menuItem1")
            waitForRendering(menu.contentItem)
            mouseClick(findChild(menu.contentItem, "menuItem1"))
            compare(drop.chosen, [1])
            compare(findChild(drop, "textButton").caption, "Medium")
        }
    }
}
