import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The panel's page strip: when it shows, button widths against the panel,
// the order of the click's effects, a page's own assignment, the keyboard,
// entry texts through get() and text roles, and the index kept inside a
// changed list.
Item {
    id: root
    width: 800
    height: 600

    property var launcherWindow: FakeShellWindow { height: 600 }
    property var shell: FakeShellModel {
        property bool showHelp: true
        property var log: []
        function toggleShowHelp(value) {
            showHelp = value
            log = log.concat(["help:" + value])
        }
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: panelComponent
        StandardAppPanel {
            width: 800
            height: 600
            appDescription: "Pages."
            Accessible.name: "Dvr"
            onPageIndexChanged: shell.log = shell.log.concat(["index:" + pageIndex])
            onPageMenuClicked: shell.log = shell.log.concat(["clicked:" + index])
        }
    }

    ListModel {
        id: listModel
        ListElement { menuString: "Tuning" }
        ListElement { menuString: "Profiles" }
        ListElement { other: "no text" }
    }

    TestCase {
        name: "PageSelector"
        when: windowShown

        function makePanel(properties) {
            shell.showHelp = true
            shell.log = []
            var panel = createTemporaryObject(panelComponent, root, properties || {})
            verify(panel !== null)
            return panel
        }
        function strip(panel) { return findChild(panel, "pageBox") }
        function button(panel, i) { return findChild(panel, "pageButton" + i) }

        function test_stripShows_data() {
            return [{ tag: "no list", props: {}, shown: false, selector: false },
                    { tag: "one page", props: { pageModel: ["Only"] }, shown: false, selector: true },
                    { tag: "two pages", props: { pageModel: ["A", "B"] }, shown: true, selector: true },
                    { tag: "switched off", props: { pageModel: ["A", "B"], showPageSelector: false },
                      shown: false, selector: false }]
        }
        function test_stripShows(data) {
            var panel = makePanel(data.props)
            compare(panel.showPageSelector, data.selector)
            compare(strip(panel).visible, data.shown)
            compare(strip(panel).height, data.shown ? 40 : 0)
            compare(findChild(panel, "mainArea").y, data.shown ? 44 : 0, "a hidden strip takes no room")
        }

        function test_buttonWidths_data() {
            return [{ tag: "four", count: 4, button: 198, row: 800 },
                    { tag: "twelve", count: 12, button: 100, row: 1224 }]
        }
        function test_buttonWidths(data) {
            var pages = []
            for (var i = 0; i < data.count; ++i)
                pages.push("Page " + i)
            var panel = makePanel({ pageModel: pages })
            compare(button(panel, 0).width, data.button)
            tryCompare(findChild(panel, "pageRow"), "width", data.row)
            compare(button(panel, data.count - 1).parent.width, data.button + 2)
        }

        function test_widthsFromAListModel() {
            var panel = makePanel({ pageModel: listModel, pageModelTextRole: "menuString" })
            compare(button(panel, 0).width, 800 / 3 - 2, "the entry count of a model with get() and count")
            compare(button(panel, 1).caption, "Profiles")
            compare(button(panel, 2).caption, "", "an entry without the field shows an empty caption")
        }

        function test_objectEntriesWithoutARole() {
            var panel = makePanel({ pageModel: [{ name: "x" }, "Plain"] })
            compare(findChild(panel, "pageMenuDropDown").getModelText(1), "Plain")
            verify(typeof findChild(panel, "pageMenuDropDown").getModelText(0) === "object",
                   "the entry itself is the text")
        }

        function test_clickOrder() {
            var panel = makePanel({ pageModel: ["A", "B", "C"] })
            mouseClick(button(panel, 2))
            compare(shell.log, ["help:false", "index:2", "clicked:2"])
            compare(panel.currentPageIdx, 2)
            verify(sameColor(button(panel, 2).bgColor, qkstyle.style.qkThemeColor))

            shell.showHelp = true
            shell.log = []
            mouseClick(button(panel, 2))
            compare(shell.log, ["help:false", "clicked:2"], "the selected page again: clicked only")
        }

        function test_pageAssignment() {
            var panel = makePanel({ pageModel: ["A", "B", "C"] })
            compare(shell.log, [], "no signal for the starting index")
            panel.currentPageIdx = 1
            compare(shell.log, ["index:1"], "no click, and the help stays")
            verify(shell.showHelp)
        }

        function test_keyboard() {
            var panel = makePanel({ pageModel: ["A", "B"] })
            button(panel, 1).forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(panel.currentPageIdx, 1)
            compare(shell.log, ["help:false", "index:1", "clicked:1"])
        }

        function test_changedListKeepsTheIndexInside() {
            var panel = makePanel({ pageModel: ["A", "B", "C", "D"] })
            panel.currentPageIdx = 3
            shell.log = []
            panel.pageModel = ["A", "B"]
            compare(panel.currentPageIdx, 1)
            compare(shell.log, ["index:1"])
            panel.pageModel = []
            compare(panel.currentPageIdx, -1, "an empty list selects nothing")
            panel.pageModel = ["A", "B"]
            compare(panel.currentPageIdx, 0)
        }

        function sameColor(a, b) {
            var x = Qt.tint(a, "transparent"), y = Qt.tint(b, "transparent")
            return Math.abs(x.r - y.r) < 0.01 && Math.abs(x.g - y.g) < 0.01 && Math.abs(x.b - y.b) < 0.01
                    && Math.abs(x.a - y.a) < 0.01
        }
    }
}
