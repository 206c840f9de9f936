import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The preferences page against a stand-in launcher model: every row's
// visibility rule and model call, the programme, theme and language rows,
// the overlay hotkey capture, and the page's dialogs with their texts,
// buttons and answers.
Item {
    id: root
    width: 900
    height: 600

    property var shell: FakeLauncherModel {}
    property var launcherWindow: QtObject {
        property real dpi: 1
        property int uiId: 12
        function showTooltip(text) {}
        function hideTooltip() {}
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component { id: pageComponent; Preferences { width: 900; height: 600; enabled: true } }

    TestCase {
        name: "Preferences"
        when: windowShown

        // The model's state every case starts from.
        function init() {
            var defaults = {
                isZvvSlimSupported: true, isZvvInstalled: false, isInstallVisible: false, showSystemTray: false,
                alwaysOnTop: false, allowWebBanner: false, isNewsfeedSupported: true, problemReportUrl: "",
                notificationPopup: false, notificationSupported: true, isCPUCVInstalled: false,
                isWKLInstalled: false, showVL7: false, showVL7SleepStatus: false, allowAnalytics: false,
                allowInstallAnalytics: false, queptUrl: "", allowSkins: true, currentSkinIndex: 0,
                overlayHotKey: "Alt,Z", isInContentUISupported: true, trayVisible: true, currentLanguage: 0,
                rebootRequired: false, restartRequired: false, dvrInstalled: false, brandingVersion: "",
                qkorbVersion: "26.12.1"
            }
            for (var key in defaults)
                shell[key] = defaults[key]
            shell.clearCalls()
        }

        function page() {
            var p = createTemporaryObject(pageComponent, root)
            waitForRendering(p)
            return p
        }

        function row(p, name) {
            var found = findChild(p, name)
            verify(found, name)
            return found
        }

        function usage(feature, value) {
            return "usage:" + QkApplicationItem.Preference + "::" + feature + ":" + value
        }

        // Each row: what hides it, what a click calls (with the row's state
        // as the model gives it).
        function test_rows_data() {
            return [
                { tag: "additional settings", row: "additionalSettingsRow", hide: { isZvvSlimSupported: false },
                  calls: [usage("Valtor Addtional Settings", "1"), "launchInstallDownloadZvv"] },
                { tag: "system tray", row: "systemTrayRow", hide: null, set: { showSystemTray: true },
                  calls: [usage("EnableSystemTray", "On"), "toggleShowSystemTray:false"] },
                { tag: "always on top", row: "alwaysOnTopRow", hide: null, calls: ["toggleAlwaysOnTop:true"] },
                { tag: "banner", row: "bannerRow", hide: { isNewsfeedSupported: false },
                  calls: [usage("BannerAdvertisements", "Off"), "toggleAllowWebBanner:true"] },
                { tag: "about", row: "aboutRow", hide: null, calls: [] },
                { tag: "notifications", row: "notificationsRow", hide: null, set: { notificationPopup: true },
                  calls: [usage("Notifications", "On"), "toggleNotificationPopup:false"] },
                { tag: "cpu tuning", row: "cpuTuningRow", hide: { isCPUCVInstalled: false }, set: { isCPUCVInstalled: true },
                  calls: [usage("Qvx Korvex Master", "1"), "LaunchCPUCVApp"] },
                { tag: "report wizard", row: "reportWizardRow", hide: { isWKLInstalled: false }, set: { isWKLInstalled: true },
                  calls: ["LaunchReportWizardApp"] },
                { tag: "smart sleep", row: "smartSleepRow", hide: { showVL7: false }, set: { showVL7: true },
                  calls: [usage("Enable Smart Sleep", "Off"), "toggleShowVL7Sleep:true"] },
            ]
        }

        function test_rows(data) {
            for (var key in data.set)
                shell[key] = data.set[key]
            var p = page()
            var r = row(p, data.row)
            verify(r.visible)
            r.buttonClicked()
            // The report wizard's own control reports its use.
            var calls = shell.calls.filter(function(c) { return c.indexOf("usage:") !== 0 || data.row !== "reportWizardRow" })
            compare(calls, data.calls)
            if (data.hide) {
                for (var k in data.hide)
                    shell[k] = data.hide[k]
                verify(!r.visible)
            }
        }

        function test_rowsReadOnceAtCreation() {
            shell.trayVisible = false
            shell.notificationSupported = false
            var p = page()
            verify(!row(p, "systemTrayRow").visible)
            verify(!row(p, "notificationsRow").visible)
            shell.trayVisible = true
            verify(!row(p, "systemTrayRow").visible, "asked once, when the page is made")
        }

        function test_togglesFollowTheModelOnly() {
            var p = page()
            var tray = row(p, "systemTrayRow")
            verify(!tray.checked)
            tray.buttonClicked()
            compare(shell.calls[shell.calls.length - 1], "toggleShowSystemTray:true")
            shell.showSystemTray = true
            verify(tray.checked)
            compare(tray.Accessible.name, "Enable System Tray_$_true")
        }

        function test_additionalSettingsSecondLine() {
            var p = page()
            var r = row(p, "additionalSettingsRow")
            compare(r.selectedItemString, "Visit qvx.com")
            shell.isInstallVisible = true
            compare(r.selectedItemString, "Install Now")
            compare(r.Accessible.name, "go to driver update button")
            shell.isZvvInstalled = true
            compare(r.selectedItemString, "")
            compare(r.Accessible.name, "Other settings button")
        }

        function test_reportIssuesOpensOnlyWebLinks() {
            var p = page()
            var r = row(p, "reportIssuesRow")
            verify(!r.visible, "no address, no row")
            shell.problemReportUrl = "file:///etc/passwd"
            verify(r.visible)
            ignoreWarning("Ignored a link that is not an http or https address: file:///etc/passwd")
            r.buttonClicked()
            compare(shell.calls, [usage("Report Issue", "1")])
        }

        function test_programmeRow() {
            var p = page()
            var quep = row(p, "quepRow")
            verify(!quep.visible)
            compare(quep.Accessible.name, "Component Not Visible")

            shell.allowInstallAnalytics = true
            verify(quep.visible)
            compare(quep.model, ["Learn more...", "Join..."])
            compare(quep.currentIndex, -1)
            quep.currentIndex = 1
            quep.activated(1)
            compare(shell.calls, ["launchQvxUEPApp"])
            compare(quep.currentIndex, -1)

            shell.allowAnalytics = true
            compare(quep.model, ["Learn more...", "Leave..."])
            quep.currentIndex = 1
            quep.activated(1)
            verify(row(p, "quepConfirmationDialog").visible)
            compare(quep.currentIndex, -1)
            row(p, "quepConfirmationDialog").hideDialog()

            // Picking the same action twice acts twice; a local address is refused.
            shell.queptUrl = "file:///tmp/quep"
            for (var i = 0; i < 2; ++i) {
                ignoreWarning("Ignored a link that is not an http or https address: file:///tmp/quep")
                quep.currentIndex = 0
                quep.activated(0)
                compare(quep.currentIndex, -1)
            }
        }

        function test_themeRow() {
            shell.skins = ["Default"]
            var single = page()
            verify(!row(single, "skinRow").visible, "one skin offers no choice")
            shell.skins = ["Default", "Alternate"]
            var p = page()
            var skins = row(p, "skinRow")
            verify(skins.visible)
            shell.allowSkins = false
            verify(!skins.visible)
            shell.allowSkins = true

            skins.currentIndex = 0
            skins.activated(0)
            compare(shell.calls.filter(function(c) { return c.indexOf("SetSkin") === 0 }), [], "the skin in use calls nothing")
            skins.currentIndex = 1
            skins.activated(1)
            compare(shell.calls.filter(function(c) { return c.indexOf("SetSkin") === 0 }), ["SetSkin:1"])
            // The model refused: it announces nothing; showing the row again puts the index back.
            shell.allowSkins = false
            shell.allowSkins = true
            compare(skins.currentIndex, 0)
            shell.currentSkinIndex = 1
            compare(skins.currentIndex, 1, "the model's announcement moves the row")
        }

        function test_languageRow_data() {
            return [{ tag: "yes", button: "dialogButton1" }, { tag: "no", button: "dialogButton2" }]
        }

        function test_languageRow(data) {
            shell.currentLanguage = 0
            var p = page()
            var language = row(p, "languageRow")
            compare(language.model, ["English", "Deutsch", "Français"])
            compare(language.currentIndex, 0)
            language.currentIndex = 2
            language.activated(2)
            var dialog = row(p, "languageChangeDialog")
            verify(dialog.visible)
            compare(dialog.dialogText, "You must restart Valtor Settings to apply your changes. Do you want to restart now?")
            findChild(dialog, data.button).buttonClicked()
            verify(!dialog.visible)
            if (data.tag === "yes") {
                compare(shell.calls, ["SetCurrentLanguage:2", "RestartQkorb"])
            } else {
                compare(shell.calls, [])
                compare(language.currentIndex, 0, "the language in effect shows again")
            }
        }

        function test_overlayHotkeyCapture() {
            var p = page()
            var hotkey = row(p, "overlayHotkeyRow")
            compare(hotkey.selectedItemString, "Alt+Z")
            hotkey.buttonClicked()
            verify(hotkey.activeFocus)
            compare(hotkey.selectedItemString, "Enter hotkey. Press ESC to cancel.")
            compare(hotkey.bgColor, qkstyle.style.disabledColor)
            keyPress(Qt.Key_Escape)
            keyRelease(Qt.Key_Escape)
            verify(!hotkey.activeFocus)
            compare(shell.calls, [])

            hotkey.buttonClicked()
            keyPress(Qt.Key_K, Qt.ControlModifier)
            keyRelease(Qt.Key_K, Qt.ControlModifier)
            verify(!hotkey.activeFocus)
            compare(shell.calls.length, 1)
            verify(shell.calls[0].indexOf("changedOverlayHotkeySetting:" + Qt.Key_K + ":" + Qt.ControlModifier + ":") === 0,
                   shell.calls[0])
            compare(hotkey.selectedItemString, "Alt+Z", "a refused key leaves the old combination")

            shell.isInContentUISupported = false
            compare(hotkey.opacity, 0)
            verify(!hotkey.visible)
        }

        function test_restoreDialogs_data() {
            return [
                { tag: "two buttons", reboot: false, restart: false, dialog: "restoreFactoryDialog", button: "dialogButton1",
                  text: "Are you sure you want to restore all settings to their default values? This cannot be undone.",
                  call: "restoreFactory:false" },
                { tag: "two buttons with override", reboot: false, restart: true, dialog: "restoreFactoryDialog",
                  button: "dialogButton1",
                  text: "You must restart Valtor Settings now to restore factory default settings. Do you want to restart now?",
                  call: "restoreFactory:true" },
                { tag: "two buttons no", reboot: false, restart: false, dialog: "restoreFactoryDialog", button: "dialogButton2",
                  text: "Are you sure you want to restore all settings to their default values? This cannot be undone.",
                  call: null },
                { tag: "reboot now", reboot: true, restart: false, dialog: "restoreFactoryDialogWithRestart",
                  button: "dialogButton1",
                  text: "Are you sure you want to restore all settings to their default values? This cannot be undone.\nSome features require a system reboot in order for their settings to be reset to factory defaults.",
                  call: "restoreFactoryAndReboot" },
                { tag: "reboot now with override", reboot: true, restart: true, dialog: "restoreFactoryDialogWithRestart",
                  button: "dialogButton1",
                  text: "You must restart Valtor Settings now to restore factory default settings. Do you want to restart now?",
                  call: "restoreFactoryAndReboot" },
                { tag: "reboot later", reboot: true, restart: true, dialog: "restoreFactoryDialogWithRestart",
                  button: "dialogButton2",
                  text: "You must restart Valtor Settings now to restore factory default settings. Do you want to restart now?",
                  call: "restoreFactory:true" },
                { tag: "reboot no", reboot: true, restart: false, dialog: "restoreFactoryDialogWithRestart",
                  button: "dialogButton3",
                  text: "Are you sure you want to restore all settings to their default values? This cannot be undone.\nSome features require a system reboot in order for their settings to be reset to factory defaults.",
                  call: null },
            ]
        }

        function test_restoreDialogs(data) {
            shell.rebootRequired = data.reboot
            shell.restartRequired = data.restart
            var p = page()
            row(p, "restoreRow").buttonClicked()
            var dialog = row(p, data.dialog)
            verify(dialog.visible)
            verify(!row(p, "prefPanel").enabled, "the rows take no input under the dialog")
            compare(dialog.dialogText, data.text)
            var expected = [usage("Restore Factory Defaults", "1")]
            compare(shell.calls, expected, "the use is recorded when the dialog opens")
            findChild(dialog, data.button).buttonClicked()
            verify(!dialog.visible)
            verify(row(p, "prefPanel").enabled)
            if (data.call)
                expected.push(data.call)
            compare(shell.calls, expected)
        }

        function test_aboutText_data() {
            var head = "Valtor Settings\n\nVersion 26.12.1\n"
            var notice = "Copyright (c) 2026 Qvx Corporation.\nAll rights reserved."
            var ffmpeg = "\n\nThis software uses libraries from the FFmpeg project under the LGPLv2.1"
            return [
                { tag: "plain", branding: "", dvr: false, text: head + "\n" + notice },
                { tag: "branding", branding: "OEM 4.2", dvr: false, text: head + "OEM 4.2\n" + notice },
                { tag: "recording host", branding: "", dvr: true, text: head + "\n" + notice + ffmpeg },
            ]
        }

        function test_aboutText(data) {
            shell.brandingVersion = data.branding
            shell.dvrInstalled = data.dvr
            var p = page()
            row(p, "aboutRow").buttonClicked()
            var about = row(p, "aboutDialog")
            verify(about.visible)
            compare(about.dialogText, data.text)
            verify(findChild(about, "dialogButton1").visible)
            verify(!findChild(about, "dialogButton2").visible, "one button only")
        }

        function test_programmeResults_data() {
            return [
                { tag: "cancelled", value: 0,
                  text: "Cancelled the action to leave the Qvx User Experience Improvement Program." },
                { tag: "removed", value: 1,
                  text: "You have left the Qvx User Experience Improvement Program. Thank you very much for your contribution, we will miss you." },
                { tag: "partly removed", value: 2,
                  text: "You have left the Qvx User Experience Improvement Program. Thank you very much for your contribution, we will miss you. Please note that we were unable to remove all components, but they have been disabled. You are no longer sending any usage information." },
            ]
        }

        function test_programmeResults(data) {
            shell.allowAnalytics = true
            var p = page()
            var quep = row(p, "quepRow")
            quep.currentIndex = 1
            quep.activated(1)
            findChild(row(p, "quepConfirmationDialog"), "dialogButton1").buttonClicked()
            compare(shell.calls, ["toggleAllowAnalytics:false"])
            shell.analyticsuninstallstatus(data.value)
            var ack = row(p, "analyticsAcknowledgeDialog")
            verify(ack.visible)
            compare(ack.dialogText, data.text)
            compare(shell.calls, ["toggleAllowAnalytics:false"], "whoever left the programme sends no usage record")
        }

        function test_disablingClosesAllButTheProgrammeDialogs() {
            var p = page()
            var names = ["aboutDialog", "restoreFactoryDialog", "restoreFactoryDialogWithRestart", "languageChangeDialog",
                         "analyticsAcknowledgeDialog", "quepConfirmationDialog"]
            for (var i = 0; i < names.length; ++i)
                row(p, names[i]).showDialog()
            p.enabled = false
            compare(p.opacity, 0)
            verify(!p.visible)
            p.enabled = true
            for (i = 0; i < names.length; ++i)
                compare(row(p, names[i]).visible, i >= 4, names[i])
        }

        function test_header() {
            var p = page()
            compare(row(p, "prefText").text, "Configure additional features for Valtor Settings.")
        }
    }
}
