import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The banner: the web banner rotating the news items, the static banner when
// web content is forbidden or there is no item, pause, and which link a click
// opens.
Item {
    id: root
    width: 800
    height: 400

    property var shell: FakeLauncherModel {}
    property var newsfeedModel: FakeNewsFeedModel {}
    property var launcherWindow: QtObject { property real dpi: 1; property int uiId: 12 }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: bannerComponent
        Banner { width: 800; height: 400 }
    }

    TestCase {
        name: "Banner"
        when: windowShown

        property var banner: null

        function child(name) { return findChild(banner, name) }

        function init() {
            shell.allowWebBanner = true
            shell.staticBannerUrl = "https://www.example.com/valtor"
            shell.isWorkstation = false
            newsfeedModel.navigationTime = 6
            newsfeedModel.setItems([], [], [], [])
            banner = createTemporaryObject(bannerComponent, root)
            verify(banner)
        }

        function setThreeItems() {
            newsfeedModel.setItems(["First", "Second", "Third"],
                                   ["https://news.example/1", "https://news.example/2", "file:///bin/sh"],
                                   ["/feed/1.jpg", "/feed/2.jpg", "/feed/3.jpg"],
                                   ["/feed/1.png", "/feed/2.png", "/feed/3.png"])
        }

        function test_staticAtCreation() {
            compare(banner.currentIndex, -1)
            compare(child("bannerImage").source, "qrc:/img/static_newsfeed_background.jpg")
            compare(child("logoImage").source, "qrc:/img/static_newsfeed_foreground_valtor.png")
            compare(child("bannerTitle").text, "Click to learn more about Qvx Valtor Software.")
            compare(child("bannerTimer").interval, 6000)
        }

        function test_workstationText() {
            shell.isWorkstation = true
            var b = createTemporaryObject(bannerComponent, root)
            compare(findChild(b, "bannerTitle").text, "Click to learn more about Valtor Pro Software.")
        }

        function test_noStaticLinkNoText() {
            shell.staticBannerUrl = ""
            var b = createTemporaryObject(bannerComponent, root)
            compare(findChild(b, "bannerTitle").text, "")
            verify(!findChild(b, "titleStrip").visible, "an empty title hides the strip")
        }

        function test_listChangeShowsFirstItem() {
            setThreeItems()
            compare(banner.totalItemCount, 3)
            compare(banner.currentIndex, 0)
            verify(banner.showWebBanner)
            compare(child("bannerTitle").text, "First")
            var top = child("bannerImage").z > child("bannerImage2").z ? child("bannerImage") : child("bannerImage2")
            compare(top.source, "image://newsfeedip//feed/1.jpg", "the item's picture slides in on top")
            tryCompare(child("logoImage"), "source", "image://newsfeedip//feed/1.png")
        }

        function test_rotation_data() {
            return [
                { tag: "next", from: 0, circular: false, to: 1 },
                { tag: "last, not circular", from: 2, circular: false, to: 2 },
                { tag: "last, circular", from: 2, circular: true, to: 0 },
            ]
        }

        function test_rotation(data) {
            setThreeItems()
            banner.currentIndex = data.from
            banner.goToNextItem(data.circular)
            compare(banner.currentIndex, data.to)
        }

        function test_previous() {
            setThreeItems()
            banner.goToPreviousItem()
            compare(banner.currentIndex, 0)
            banner.currentIndex = 2
            banner.goToPreviousItem()
            compare(banner.currentIndex, 1)
        }

        function test_timerAdvances() {
            newsfeedModel.navigationTime = 0
            setThreeItems()
            var timer = child("bannerTimer")
            verify(timer.running)
            timer.triggered()
            compare(banner.currentIndex, 1)
            compare(child("bannerTitle").text, "Second")
        }

        function test_pauseStopsTheTimer() {
            setThreeItems()
            banner.pauseWebBanner = true
            verify(!child("bannerTimer").running)
            banner.pauseWebBanner = false
            verify(child("bannerTimer").running)
        }

        function test_forbiddingWebContentShowsStatic() {
            setThreeItems()
            shell.allowWebBanner = false
            verify(!banner.showWebBanner)
            verify(!child("bannerTimer").running)
            compare(child("bannerTitle").text, banner.staticBannerTextSource)
            shell.allowWebBanner = true
            verify(banner.showWebBanner)
        }

        function test_emptyListShowsStatic() {
            setThreeItems()
            newsfeedModel.setItems([], [], [], [])
            compare(banner.currentIndex, -1)
            verify(!banner.showWebBanner)
            compare(child("bannerTitle").text, banner.staticBannerTextSource)
        }

        function test_modelHideStopsRotation() {
            setThreeItems()
            newsfeedModel.hide()
            verify(!banner.showWebBanner)
            compare(child("bannerTitle").text, "First", "the shown item stays")
        }

        function test_visibilityFollowsToModel() {
            setThreeItems()
            newsfeedModel.visible = true
            banner.visible = false
            compare(newsfeedModel.visible, false)
            verify(!banner.showWebBanner)
            banner.visible = true
            compare(newsfeedModel.visible, true)
            verify(banner.showWebBanner)
        }

        function test_cursor() {
            shell.staticBannerUrl = ""
            var b = createTemporaryObject(bannerComponent, root)
            b.showWebBanner = false
            compare(findChild(b, "bannerMouseArea").cursorShape, Qt.ArrowCursor)
            b.showWebBanner = true
            compare(findChild(b, "bannerMouseArea").cursorShape, Qt.PointingHandCursor)
        }
    }
}
