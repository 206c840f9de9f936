import QtQuick 2.3
import QtQuick.Controls 1.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The list menu's entry lookup, sizes, current entry, clicks and keyboard,
// and the hover menu's two faces.
Item {
    id: root
    width: 600
    height: 400

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}

    QkStyles { id: qkstyle }

    Component {
        id: menuComponent
        ListMenu {
            width: 200
            height: 100
            Accessible.name: "Modes"
            property var clicks: []
            onMenuClicked: clicks = clicks.concat([menuIndex])
        }
    }
    Component {
        id: hoverComponent
        HoverListMenu {
            width: 120
            height: 90
            caption: "Mode"
            model: ["One", "Two", "Three"]
        }
    }
    ListModel {
        id: listModel
        ListElement { name: "Alpha" }
        ListElement { name: "Beta" }
    }

    TestCase {
        name: "ListMenu"
        when: windowShown

        function init() {
            mouseMove(root, 590, 390)
        }

        function button(menu, i) {
            var found = findChild(menu, "menuItem" + i)
            verify(found, "item " + i)
            return found
        }

        function test_entryTexts_data() {
            return [
                { tag: "strings", model: ["a", "b"], role: "", texts: ["a", "b"] },
                { tag: "objects with a role", model: [{ t: "x" }, { t: "y" }, { u: "z" }], role: "t", texts: ["x", "y", ""] },
                { tag: "entries that are not truthy", model: [null, "", 0, "d"], role: "", texts: ["", "", "", "d"] },
            ]
        }

        function test_entryTexts(data) {
            var menu = createTemporaryObject(menuComponent, root, { model: data.model, textRole: data.role })
            for (var i = 0; i < data.texts.length; ++i) {
                compare(menu.getModelText(i), data.texts[i])
                compare(button(menu, i).caption, data.texts[i])
            }
            compare(menu.menuCount, data.model.length)
        }

        function test_modelWithGetAndCount() {
            var menu = createTemporaryObject(menuComponent, root, { model: listModel, textRole: "name" })
            compare(menu.menuCount, 2)
            compare(button(menu, 1).caption, "Beta")
            compare(menu.currentText, "Alpha")
            button(menu, 1).forceActiveFocus()
            keyClick(Qt.Key_Down)
            verify(button(menu, 0).activeFocus, "a model with count wraps at its count")
        }

        function test_heightsAndHiddenEntries() {
            var menu = createTemporaryObject(menuComponent, root, { model: ["1", "2", "3", "4", "5"] })
            compare(button(menu, 0).height, 20, "items share the menu's height")
            menu.menuItemHeight = 32
            menu.hideItemCount = 2
            compare(findChild(menu, "bgRect").height, 96)
            verify(!button(menu, 1).visible)
            compare(button(menu, 1).parent.height, 0)
            verify(button(menu, 2).visible)
        }

        function test_ticksFollowTheImageRole() {
            var menu = createTemporaryObject(menuComponent, root, { model: [{ t: "a", on: true }, { t: "b", on: false }], textRole: "t" })
            verify(!findChild(menu, "tickIcon0").visible, "no image role: no ticks")
            menu.imageRole = "on"
            verify(findChild(menu, "tickIcon0").visible)
            verify(!findChild(menu, "tickIcon1").visible)
        }

        function test_currentIndexAndClicks() {
            var menu = createTemporaryObject(menuComponent, root, { model: ["a", "b", "c"] })
            compare(menu.currentText, "a")
            menu.currentIndex = 2
            compare(menu.currentText, "c")
            var changes = 0
            menu.currentIndexChanged.connect(function() { changes += 1 })
            mouseClick(button(menu, 1))
            compare(menu.currentIndex, 1)
            compare(menu.currentText, "b")
            compare(menu.clicks, [1])
            changes = 0
            mouseClick(button(menu, 1))
            compare(menu.clicks, [1, 1], "clicking the current item reports it again")
            compare(changes, 0)
        }

        function test_keyboardWrapsAtBothEnds() {
            var menu = createTemporaryObject(menuComponent, root, { model: ["a", "b", "c"] })
            verify(button(menu, 0).activeFocus, "item 0 takes the focus when the items are made")
            keyClick(Qt.Key_Up)
            verify(button(menu, 2).activeFocus)
            keyClick(Qt.Key_Down)
            verify(button(menu, 0).activeFocus)
            keyClick(Qt.Key_Down)
            verify(button(menu, 1).activeFocus)
        }

        function test_widestItemIsKept() {
            var menu = createTemporaryObject(menuComponent, root, { model: ["a", "a much longer entry"] })
            var widest = menu.menuItemMaxWidth
            compare(widest, button(menu, 1).implicitWidth)
            menu.model = ["b"]
            compare(menu.menuItemMaxWidth, widest, "the width never shrinks")
        }

        function test_checkableMenuChecksTheCurrentItem() {
            var menu = createTemporaryObject(menuComponent, root, { model: ["a", "b"], menuCheckable: true })
            verify(button(menu, 0).checked)
            verify(button(menu, 0).isCheckButton)
            menu.currentIndex = 1
            verify(button(menu, 1).checked)
            compare(button(menu, 1).Accessible.name, "Modes - b")
        }

        function test_hoverMenuFaces() {
            var hover = createTemporaryObject(hoverComponent, root)
            var face = findChild(hover, "sqrButton"), list = findChild(hover, "listMenu")
            verify(face.visible && !list.visible)
            mouseMove(hover, 10, 10)
            verify(!face.visible && list.visible, "the list shows while hovered")
            compare(findChild(list, "menuItem0").height, 30)
            mouseMove(root, 590, 390)
            verify(face.visible)
            hover.forceActiveFocus()
            verify(list.visible && !face.visible, "and while it holds the focus")
            var chosen = -1
            hover.menuClicked.connect(function(i) { chosen = i })
            mouseClick(findChild(list, "menuItem2"))
            compare(chosen, 2)
        }
    }
}
