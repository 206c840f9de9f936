import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The footer's menu bar on its own: button widths by bar width, selection by
// showPrefPage, the unread badge, the update mark, the link row by region and
// product, and the follow text giving way on a narrow bar.
Item {
    id: root
    width: 1400
    height: 100

    property int showPrefPage: 0
    property var shell: FakeLauncherModel {}
    property var notificationModel: FakeNotificationModel {}
    property var driverUpdate: FakeDriverUpdateModel {}
    property var launcherWindow: QtObject { property real dpi: 1; property int uiId: 12 }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: menuComponent
        PrefMenu { height: 32 }
    }

    TestCase {
        name: "PrefMenu"
        when: windowShown

        property var menu: null

        function child(name) { return findChild(menu, name) }

        function init() {
            shell.hrqSupported = false
            shell.showSocials = true
            shell.showGeneralSocial = true
            shell.isWorkstation = false
            shell.mobileSupported = true
            shell.driverUpdateVisible = true
            shell.companyName = "Qvx"
            var urls = ["youkuUrl", "wechatUrl", "sinaWeiboUrl", "facebookUrl", "twitterUrl", "googleUrl",
                        "youtubeUrl", "instagramUrl", "pinterestUrl", "vornelUrl"]
            for (var i = 0; i < urls.length; ++i)
                shell[urls[i]] = "https://social.example/" + urls[i]
            showPrefPage = 0
            menu = createTemporaryObject(menuComponent, root, { width: 1200 })
            verify(menu)
        }

        function test_buttonWidth_data() {
            return [
                { tag: "1199", width: 1199, button: 199 },
                { tag: "1200", width: 1200, button: 200 },
                { tag: "1201", width: 1201, button: 200 },
                { tag: "600", width: 600, button: 100 },
            ]
        }

        function test_buttonWidth(data) {
            menu.width = data.width
            compare(menu.buttonWidth, data.button)
            compare(child("prefButton").width, data.button)
        }

        function test_selection_data() {
            return [
                { tag: "none", page: 0, selected: "" },
                { tag: "driver update", page: 1, selected: "driverUpdateButton" },
                { tag: "preferences", page: 2, selected: "prefButton" },
                { tag: "notifications", page: 3, selected: "notifyButton" },
                { tag: "software update", page: 4, selected: "driverUpdateButton" },
                { tag: "driver switch", page: 5, selected: "driverUpdateButton" },
                { tag: "companion", page: 6, selected: "mobileServerButton" },
            ]
        }

        function test_selection(data) {
            showPrefPage = data.page
            var buttons = ["driverUpdateButton", "prefButton", "notifyButton", "mobileServerButton"]
            for (var i = 0; i < buttons.length; ++i) {
                var b = child(buttons[i])
                var on = buttons[i] === data.selected
                compare(b.selected, on, buttons[i])
                compare(b.fgColor, on ? qkstyle.style.footerTextDarkColorHover : qkstyle.style.footerTextDarkColor)
                compare(b.bgColor, on ? qkstyle.style.prefMenuBgColor : "transparent")
            }
        }

        function test_signals() {
            var got = []
            menu.driverButtonClicked.connect(function() { got.push("driver") })
            menu.prefButtonClicked.connect(function() { got.push("pref") })
            menu.notifyButtonClicked.connect(function() { got.push("notify") })
            menu.mobileButtonClicked.connect(function() { got.push("mobile") })
            child("driverUpdateButton").buttonClicked()
            child("prefButton").buttonClicked()
            child("notifyButton").buttonClicked()
            child("mobileServerButton").buttonClicked()
            compare(got, ["driver", "pref", "notify", "mobile"])
            compare(showPrefPage, 0, "the bar itself opens nothing")
        }

        function test_badge_data() {
            return [
                { tag: "none", count: 0, shown: false },
                { tag: "one", count: 1, shown: true },
                { tag: "nine", count: 9, shown: true },
                { tag: "many", count: 120, shown: true },
            ]
        }

        function test_badge(data) {
            compare(menu.notificationUnreadItemCount, 0, "the bar does not read the count at creation")
            for (var i = 0; i < data.count; ++i)
                notificationModel.add(1000 + i, "t", "d", false, false)
            compare(menu.notificationUnreadItemCount, data.count)
            compare(child("indicatorRect").visible, data.shown)
            if (data.shown) {
                compare(child("indicatorText").text, String(data.count))
                compare(child("indicatorRect").width, 12)
                compare(child("indicatorRect").x, child("notifyButton").iconXLocation - 6)
            }
            notificationModel.DeleteAllNotification()
            compare(child("indicatorRect").visible, false)
        }

        function test_updateMark() {
            compare(child("driverUpdateButton").caption, "Updates")
            compare(child("driverUpdateButton").icon, "qrc:/img/check-icon.png")
            driverUpdate.answer(true, ["1.2|1.2.3|Recommended|https://notes.example/"])
            compare(child("driverUpdateButton").caption, "New Update")
            compare(child("driverUpdateButton").icon, "qrc:/img/warning-icon.png")
            driverUpdate.answer(false, [])
            compare(child("driverUpdateButton").caption, "Updates")
            compare(child("driverUpdateButton").icon, "qrc:/img/warning-icon.png", "the warning icon stays")
        }

        function test_propertyDecidesOverArgument() {
            driverUpdate.UpdateAvailable = true
            driverUpdate.isUpdateAvailable(false)
            compare(child("driverUpdateButton").caption, "New Update")
        }

        function test_driverOptionsWithSwitch() {
            shell.hrqSupported = true
            shell.driverUpdateVisible = false
            var m = createTemporaryObject(menuComponent, root, { width: 1200 })
            var b = findChild(m, "driverUpdateButton")
            verify(b.visible)
            compare(b.caption, "Driver Options")
        }

        function test_hiddenButtonsKeepTheirDividers() {
            shell.driverUpdateVisible = false
            shell.mobileSupported = false
            shell.notificationSupported = false
            var m = createTemporaryObject(menuComponent, root, { width: 1200 })
            verify(!findChild(m, "driverUpdateButton").visible)
            verify(!findChild(m, "mobileServerButton").visible)
            verify(!findChild(m, "notifyButton").visible)
            verify(findChild(m, "prefButton").visible)
            shell.notificationSupported = true
        }

        function test_links_data() {
            var china = ["youkuLink", "wechatLink", "sinaWeiboLink"]
            var general = ["facebookLink", "twitterLink", "googleLink", "youtubeLink", "instagramLink", "pinterestLink",
                           "vornelLink"]
            return [
                { tag: "general", general: true, workstation: false, shown: general },
                { tag: "china", general: false, workstation: false, shown: china },
                { tag: "workstation", general: true, workstation: true,
                  shown: ["facebookLink", "googleLink", "youtubeLink", "pinterestLink", "vornelLink"] },
            ]
        }

        function test_links(data) {
            shell.showGeneralSocial = data.general
            shell.isWorkstation = data.workstation
            var m = createTemporaryObject(menuComponent, root, { width: 1200 })
            var all = ["youkuLink", "wechatLink", "sinaWeiboLink", "facebookLink", "twitterLink", "googleLink",
                       "youtubeLink", "instagramLink", "pinterestLink", "vornelLink"]
            for (var i = 0; i < all.length; ++i)
                compare(findChild(m, all[i]).visible, data.shown.indexOf(all[i]) >= 0, all[i])
        }

        function test_emptyAddressHidesItsLink() {
            shell.facebookUrl = ""
            verify(!child("facebookLink").visible)
            shell.facebookUrl = "https://social.example/fb"
            verify(child("facebookLink").visible)
        }

        function test_socialsOff() {
            shell.showSocials = false
            verify(!child("socialRow").visible)
            verify(child("prefButton").visible)
        }

        function test_followText() {
            compare(child("followtext").text, "Follow Qvx")
            shell.companyName = "Maker"
            compare(child("followtext").text, "Follow Maker")
        }

        // The follow text hides once the content passes the bar's edge and
        // comes back once the content with the text fits again; a content end
        // equal to the width changes nothing.
        function test_followTextThreshold() {
            var follow = child("followtext")
            var social = child("socialRow")
            verify(follow.visible)
            var textWidth = follow.width
            var socialWithText = social.width
            var hides = 0, shows = 0
            var widths = []
            for (var w = 1300; w >= 700; --w) widths.push(w)
            for (w = 700; w <= 1300; ++w) widths.push(w)
            for (var i = 0; i < widths.length; ++i) {
                var before = follow.visible
                menu.width = widths[i]
                var endWithText = social.x + socialWithText
                var expected = before ? !(endWithText > widths[i]) : (endWithText < widths[i])
                compare(follow.visible, expected, "width " + widths[i])
                if (before && !expected) hides += 1
                if (!before && expected) shows += 1
            }
            verify(hides >= 1 && shows >= 1)
            compare(follow.width, textWidth)
        }
    }
}
