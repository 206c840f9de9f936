import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The notification page against a stand-in model: refresh on visibility, row
// heights and the more/less button, delete, go-to-app and "Clear All".
Item {
    id: root
    width: 800
    height: 400

    property var notificationModel: FakeNotificationModel {}
    property var launcherWindow: QtObject { property real dpi: 1; property int uiId: 12 }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: pageComponent
        NotificationMain { width: 800; height: 400; enabled: false }
    }

    TestCase {
        name: "NotificationPage"
        when: windowShown

        property var page: null

        function child(name) { return findChild(page, name) }

        function rows() {
            var list = child("notificationList")
            var found = []
            for (var i = 0; i < list.contentItem.children.length; ++i) {
                var r = list.contentItem.children[i]
                if (findChild(r, "delegateRect"))
                    found.push(r)
            }
            found.sort(function(a, b) { return a.y - b.y })
            return found
        }

        function init() {
            notificationModel.DeleteAllNotification()
            notificationModel.visible = false
            notificationModel.clearCalls()
            page = createTemporaryObject(pageComponent, root)
            verify(page)
        }

        function test_createdHiddenMarksRead() {
            verify(!page.visible)
            compare(notificationModel.calls, ["MarkAllAsRead"], "the hiding steps run once at creation")
            compare(page.refreshOnNextVisibility, false)
        }

        function test_firstShowingSetsModelVisible() {
            page.enabled = true
            verify(page.visible)
            compare(notificationModel.visible, true)
            var writes = notificationModel.visibleWrites
            page.enabled = false
            page.enabled = true
            compare(notificationModel.visibleWrites, writes + 2, "one write per change of the page")
        }

        function test_refreshRule_data() {
            return [
                { tag: "empty list", count: 0, refresh: false },
                { tag: "one notification", count: 1, refresh: true },
            ]
        }

        function test_refreshRule(data) {
            for (var i = 0; i < data.count; ++i)
                notificationModel.add(400 + i, "Title", "Text", false, false)
            page.enabled = true
            notificationModel.clearCalls()
            page.enabled = false
            compare(notificationModel.calls, ["MarkAllAsRead"])
            compare(page.refreshOnNextVisibility, data.refresh)
            notificationModel.clearCalls()
            page.enabled = true
            compare(notificationModel.calls.indexOf("RefreshUI") >= 0, data.refresh)
        }

        function test_emptyState() {
            page.enabled = true
            verify(child("emptyRect").visible)
            verify(!child("driverChangeScroll").visible)
            compare(child("emptyText").text, "You have no notifications.")
            child("clearAllButton").buttonClicked()
            compare(notificationModel.calls[notificationModel.calls.length - 1], "DeleteAll")
        }

        function test_rowsNewestFirstWithDots() {
            notificationModel.add(401, "Old", "read one", true, false)
            notificationModel.add(402, "New", "unread one", false, false)
            page.enabled = true
            tryCompare(child("notificationList"), "count", 2)
            waitForRendering(page)
            var r = rows()
            compare(r.length, 2)
            compare(findChild(r[0], "errorText").text, "New")
            verify(findChild(r[0], "unreadindicationRect").visible)
            compare(findChild(r[0], "textColumn").x, 30)
            verify(!findChild(r[1], "unreadindicationRect").visible)
            compare(findChild(r[1], "textColumn").x, 20, "a read row starts 20 from the left")
        }

        function test_rowHeightAndMore_data() {
            return [
                { tag: "short", text: "Done.", more: false },
                { tag: "line break", text: "First line\nsecond line", more: true },
                { tag: "long", text: new Array(60).join("word "), more: true },
            ]
        }

        function test_rowHeightAndMore(data) {
            notificationModel.add(410, "Title", data.text, false, false)
            page.enabled = true
            tryCompare(child("notificationList"), "count", 1)
            waitForRendering(page)
            var row = rows()[0]
            var title = findChild(row, "errorText")
            var text = findChild(row, "descriptionText")
            compare(row.height, title.implicitHeight + text.implicitHeight + 32)
            var more = findChild(row, "descriptionMoreButton")
            compare(more.visible, data.more)
            if (!data.more)
                return
            compare(more.caption, "more...")
            var collapsed = row.height
            more.buttonClicked()
            compare(more.caption, "less...")
            compare(more.height, 40)
            compare(findChild(row, "deleteButton").height, 40)
            verify(row.height > collapsed)
        }

        function test_deleteAndGoToApp() {
            notificationModel.add(501, "A", "a", false, false)
            notificationModel.add(502, "B", "b", false, false)
            page.enabled = true
            tryCompare(child("notificationList"), "count", 2)
            page.goToApp(1)
            compare(notificationModel.calls[notificationModel.calls.length - 1], "GoToApp:501")
            compare(page.selectedNotificationItem.msgId, 501)
            page.removeButtonClicked(0)
            compare(notificationModel.calls[notificationModel.calls.length - 1], "Delete:502")
            tryCompare(child("notificationList"), "count", 1)
        }

        function test_indexNamingNoElement_data() {
            return [{ tag: "past the end", index: 1 }, { tag: "negative", index: -1 }]
        }

        function test_indexNamingNoElement(data) {
            notificationModel.add(501, "A", "a", false, false)
            page.enabled = true
            notificationModel.clearCalls()
            page.goToApp(data.index)
            page.removeButtonClicked(data.index)
            compare(notificationModel.calls, [], "nothing reaches the model")
            compare(page.selectedNotificationItem, undefined)
        }

        function test_arrivalCollapsesRows() {
            notificationModel.add(601, "A", "one\ntwo", false, false)
            page.enabled = true
            tryCompare(child("notificationList"), "count", 1)
            var more = findChild(rows()[0], "descriptionMoreButton")
            more.buttonClicked()
            compare(more.caption, "less...")
            notificationModel.add(602, "B", "three\nfour", false, false)
            tryCompare(child("notificationList"), "count", 2)
            waitForRendering(page)
            var r = rows()
            for (var i = 0; i < r.length; ++i)
                compare(findChild(r[i], "descriptionMoreButton").caption, "more...")
        }

        function test_accessibleNames() {
            notificationModel.add(701, "T", "d", false, false)
            page.enabled = true
            tryCompare(child("notificationList"), "count", 1)
            var row = rows()[0]
            compare(findChild(row, "delegateRect").Accessible.name, "Go to App - 0")
            compare(findChild(row, "descriptionMoreButton").Accessible.name, "moreButton - 0")
            compare(findChild(row, "deleteButton").Accessible.name, "delete button0")
            compare(findChild(row, "unreadindicationRect").Accessible.name, "read status 0_$_true")
        }
    }
}
