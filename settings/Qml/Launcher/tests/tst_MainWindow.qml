import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"

// The main window page against stand-ins of the launcher's models: its views,
// the preferences panel, the busy overlay and the banner's pause and
// visibility rules.
Item {
    id: root
    width: 200
    height: 100

    property var shell: FakeLauncherModel {}
    property var apps: FakeAppViewModel {}
    property var notificationModel: FakeNotificationModel {}
    property var newsfeedModel: FakeNewsFeedModel {}
    property var driverUpdate: FakeDriverUpdateModel {}
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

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

    TestCase {
        name: "MainWindow"
        when: windowShown

        function init() {
            shell.visible = false
            shell.hrqSupported = false
            shell.skinImage = ""
            apps.setApps([13, 47], ["Gaming", "Display"])
            var component = Qt.createComponent("qrc:/Qml/Launcher/Launcher.qml")
            compare(component.status, Component.Ready, component.errorString())
            window = component.createObject(root)
            verify(window !== null)
            shell.navigateToDefault()
            shell.visible = true
            shell.show()
            tryVerify(function() { return window.visible }, 5000)
        }

        // H, the height of the chrome's content area below its 32-unit title bar.
        function contentHeight() {
            return child("uiRoot").height - 32
        }

        function cleanup() {
            shell.visible = false
            window.destroy()
            window = null
            wait(0)
        }

        function test_rootValues() {
            compare(window.width, 1000)
            compare(window.height, 480)
            compare(window.uiId, 12)
            compare(window.minimumWidth, 500)
            compare(window.minimumHeight, 450)
            compare(window.title, "VALTOR SETTINGS")
            compare(window.headerMargin, 40)
            compare(window.footerMargin, 32)
            compare(child("qkAppArea").height, contentHeight() - 40)
        }

        function test_views_data() {
            return [
                { tag: "main", app: -1, state: "showMain", footer: true, listAtBottom: false, banner: 1 },
                { tag: "application", app: 47, state: "showApp", footer: false, listAtBottom: true, banner: 0 },
            ]
        }

        function test_views(data) {
            window.showPrefPage = 2
            if (data.app >= 0)
                shell.navigateToApp(data.app)
            else
                shell.navigateToDefault()
            var chrome = child("uiRoot")
            compare(chrome.state, data.state)
            compare(window.showAppId, data.app)
            compare(window.showPrefPage, 0, "a navigation closes the preferences panel")
            compare(child("footerPanel").enabled, data.footer)
            var list = child("appListPanel")
            tryCompare(list, "y", data.listAtBottom ? contentHeight() - 40 : 0)
            tryCompare(child("bannerArea"), "opacity", data.banner)
            compare(child("bannerArea").visible, data.banner === 1)
            compare(child("appList").selectedApp, data.app)
            compare(child("appList").showHome, data.app >= 0)
        }

        function test_secondApplicationOnlyMovesTheHighlight() {
            shell.navigateToApp(47)
            tryCompare(child("appListPanel"), "y", contentHeight() - 40)
            shell.navigateToApp(13)
            compare(child("uiRoot").state, "showApp")
            compare(window.showAppId, 13)
            compare(child("appListPanel").y, contentHeight() - 40)
        }

        function test_shellSignals() {
            window.showPrefPage = 3
            shell.hide()
            compare(window.showPrefPage, 0)
            shell.navigateToPrefPage(4)
            compare(window.showPrefPage, 4)
            shell.show()
            compare(window.showPrefPage, 0)
            var before = apps.updates
            shell.refreshAppList()
            compare(apps.updates, before + 1)
        }

        function test_preferencesPanel_data() {
            return [
                { tag: "closed", page: 0, open: false, shown: "" },
                { tag: "driver update", page: 1, open: true, shown: "driverPage" },
                { tag: "preferences", page: 2, open: true, shown: "prefPage" },
                { tag: "notifications", page: 3, open: true, shown: "notificationPage" },
                { tag: "software update", page: 4, open: true, shown: "softwareUpdatePage" },
                { tag: "driver switch", page: 5, open: true, shown: "hrqDriverPage" },
                { tag: "companion", page: 6, open: true, shown: "mobileWelcomePage" },
                { tag: "beyond the last page", page: 7, open: true, shown: "" },
            ]
        }

        function test_preferencesPanel(data) {
            window.showPrefPage = data.page
            var panel = child("prefPanel")
            compare(panel.enabled, data.open)
            tryCompare(panel, "opacity", data.open ? 1 : 0)
            tryCompare(panel, "y", data.open ? 40 : child("uiRoot").height)
            compare(child("backButton").visible, data.open)
            var pages = ["driverPage", "prefPage", "notificationPage", "softwareUpdatePage", "hrqDriverPage",
                         "mobileWelcomePage"]
            for (var i = 0; i < pages.length; ++i)
                compare(child(pages[i]).enabled, pages[i] === data.shown, pages[i])
            compare(child("bannerArea").enabled, !data.open)
            compare(child("bannerArea").pauseWebBanner, data.open)
        }

        function test_doneButtonOnNotificationsHidesTheirModel() {
            window.showPrefPage = 3
            tryCompare(notificationModel, "visible", true)
            child("backButton").buttonClicked()
            compare(window.showPrefPage, 0)
            compare(notificationModel.visible, false)
        }

        function test_otherPageLeavesNotificationModelAlone() {
            window.showPrefPage = 2
            notificationModel.visible = true
            child("backButton").buttonClicked()
            compare(window.showPrefPage, 0)
            compare(notificationModel.visible, true)
        }

        function test_footerMenuOpensPages_data() {
            return [
                { tag: "driver, installer there", hrq: false, runtime: true, installer: true, page: 1 },
                { tag: "driver, no installer", hrq: false, runtime: true, installer: false, page: 4 },
                { tag: "driver switch", hrq: true, runtime: true, installer: false, page: 5 },
                { tag: "no update runtime", hrq: true, runtime: false, installer: true, page: 0 },
            ]
        }

        function test_footerMenuOpensPages(data) {
            window.hrqSupport = data.hrq
            shell.driverRuntimeAvailable = data.runtime
            shell.installNextAvailable = data.installer
            child("prefMenu").driverButtonClicked()
            compare(window.showPrefPage, data.page)
            child("prefMenu").prefButtonClicked()
            compare(window.showPrefPage, 2)
            child("prefMenu").notifyButtonClicked()
            compare(window.showPrefPage, 3)
            child("prefMenu").mobileButtonClicked()
            compare(window.showPrefPage, 6)
            shell.driverRuntimeAvailable = true
            shell.installNextAvailable = true
        }

        function test_hrqSupportIsReadOnce() {
            compare(window.hrqSupport, false)
            shell.hrqSupported = true
            compare(window.hrqSupport, false)
        }

        function test_busyOverlayBlocksInput() {
            var area = child("qkAppArea")
            var clicks = 0
            var probe = Qt.createQmlObject("import QtQuick 2.3; MouseArea { anchors.fill: parent }", area)
            probe.clicked.connect(function() { clicks += 1 })
            // The area lies beneath the main view's bars; the application view shows it.
            shell.navigateToApp(47)
            mouseClick(window.contentItem, 500, 200)
            compare(clicks, 1)

            window.onStartShowingBusyStatus()
            compare(window.showPrefPage, 1)
            var busy = child("busyIndicatorWindow")
            verify(busy.visible)
            verify(child("blurRect").visible)
            compare(child("blurRect").opacity, 0.7)
            compare(area.enabled, false)
            mouseClick(window.contentItem, 500, 200)
            compare(clicks, 1, "nothing beneath the overlay takes the click")

            window.onStopShowingBusyStatus()
            verify(!busy.visible)
            verify(area.enabled)
            mouseClick(window.contentItem, 500, 200)
            compare(clicks, 2)
            probe.destroy()
        }

        function test_busyStartWithDriverSwitch() {
            window.hrqSupport = true
            window.onStartShowingBusyStatus()
            compare(window.showPrefPage, 5)
            window.onStopShowingBusyStatus()
        }

        function test_stopWithoutStartLeavesOverlayHidden() {
            window.onStopShowingBusyStatus()
            verify(!child("busyIndicatorWindow").visible)
            verify(!child("blurRect").visible)
        }

        function test_showingBusyStatusKeepsThePage() {
            window.showPrefPage = 2
            window.showingBusyStatus()
            compare(window.showPrefPage, 2)
            verify(child("busyIndicatorWindow").visible)
            window.onStopShowingBusyStatus()
        }

        function test_bannerHiddenUnderPanelWithSkin() {
            window.showPrefPage = 2
            verify(child("bannerArea").visible, "without a skin picture the banner stays beneath the panel")
            verify(Qt.colorEqual(child("prefBackground").color, qkstyle.style.prefBGColor))
            shell.skinImage = "qrc:/img/static_newsfeed_background.jpg"
            shell.currentSkinIndex = 1
            tryCompare(child("uiRoot"), "bgImageStatus", Image.Ready)
            verify(!child("bannerArea").visible, "the transparent panel shows the skin, not the banner")
            verify(Qt.colorEqual(child("prefBackground").color, "transparent"))
            window.showPrefPage = 0
            verify(child("bannerArea").visible)
            shell.currentSkinIndex = 0
        }

        function test_minimisedPausesBanner() {
            compare(child("bannerArea").pauseWebBanner, false)
            window.showMinimized()
            tryCompare(child("bannerArea"), "pauseWebBanner", true)
            window.showNormal()
            tryCompare(child("bannerArea"), "pauseWebBanner", false)
        }

        function test_maximiseAlternates() {
            var chrome = child("uiRoot")
            chrome.maxButtonClicked()
            tryCompare(window, "visibility", Window.Maximized)
            chrome.maxButtonClicked()
            tryVerify(function() { return window.visibility !== Window.Maximized }, 5000)
        }

        function test_closeHidesThroughTheLifecycle() {
            child("uiRoot").closeButtonClicked()
            verify(window !== null, "the close button only asks the lifecycle")
            shell.visible = false
            tryCompare(window, "visible", false)
        }

        function test_doCloseClosesTheWindow() {
            shell.doClose()
            tryCompare(window, "visible", false)
        }
    }

    QkStyles { id: qkstyle }
}
