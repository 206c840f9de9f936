import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The driver switch page against a stand-in driver update model: the header
// and busy display through checks, answers and errors, a switch and the
// installs with and without a mode switch, the uninstall choice for a third
// Gaming driver, and that the chosen drivers are acted on even when the
// lists are rebuilt before Proceed.
Item {
    id: root
    width: 800
    height: 400

    property var driverUpdate: FakeDriverUpdateModel {
        currentVersionToDisplay: "26.10.1"
        actualCurrentVersion: "26.10.1.200"
        isGamingMode: true
        switchEnabled: true
    }
    property var launcherWindow: QtObject {
        property real dpi: 1
        property int uiId: 12
        property var log: []
        function onStartShowingBusyStatus() { log = log.concat(["start"]) }
        function onStopShowingBusyStatus() { log = log.concat(["stop"]) }
        function showTooltip(text) {}
        function hideTooltip() {}
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component { id: pageComponent; DriverHRQ { width: 800; height: 400; enabled: true } }

    readonly property string gaming: "27.1|27.1.0.5|Valtor|https://notes.example/27.1"
    readonly property string professional: "27.Q1|27.20.1.3|ValtorPro|https://notes.example/pro"

    TestCase {
        name: "DriverHRQ"
        when: windowShown

        function init() {
            driverUpdate.answerDrivers(true, [])
            driverUpdate.DriverAvailable = false
            driverUpdate.unInstallSupport = false
            driverUpdate.switchEnabled = true
            driverUpdate.switchList = ["26.Q4 - Professional Driver", "26.8.1 - Gaming Driver"]
            driverUpdate.uninstallList = ["26.8.1 - Gaming Driver", "26.10.1 - Gaming Driver"]
            driverUpdate.calls = []
            launcherWindow.log = []
        }

        function page() {
            var p = createTemporaryObject(pageComponent, root)
            waitForRendering(p)
            return p
        }

        // Opens the shared menu from a button and picks an entry as a click would.
        function pick(p, buttonName, entry) {
            findChild(p, buttonName).buttonClicked()
            var menu = findChild(p, "hrqModeMenu")
            tryVerify(function() { return menu.visible }, 5000)
            menu.closeDropDown()
            menu.currentIndex = entry
            menu.activated(entry)
            return findChild(p, "switchDialogBox")
        }

        function test_headerAndBusyDisplay() {
            var p = page()
            var header = findChild(p, "driverText")
            var busy = findChild(p, "busyIndication")
            compare(header.text, "")
            verify(!busy.visible)
            compare(findChild(p, "currentDriverMode").caption, "Gaming Mode")
            compare(findChild(p, "currentDriverMode").selectedItemString, "26.10.1")
            driverUpdate.isGamingMode = false
            compare(findChild(p, "currentDriverMode").caption, "Professional Mode")

            findChild(p, "searchButton").buttonClicked()
            compare(header.text, "Checking for Drivers...")
            verify(busy.visible && busy.running)
            compare(driverUpdate.calls, ["check"])
            driverUpdate.answerDrivers(true, [gaming])
            compare(header.text, "New Valtor Software drivers are available.")
            verify(!busy.visible)
            compare(launcherWindow.log, ["stop"])
            compare(findChild(p, "itemRepeater").count, 1)
            compare(findChild(p, "newDriverButton0").caption, "27.1")

            findChild(p, "searchButton").buttonClicked()
            driverUpdate.answerError("Unable to check for updates. Check your internet connection and try again.")
            compare(header.text, "Unable to check for updates. Check your internet connection and try again.")
            verify(!busy.visible && !busy.running)

            findChild(p, "searchButton").buttonClicked()
            verify(busy.visible && busy.running, "a check after an error shows the busy display again")
            driverUpdate.answerDrivers(false, [])
            compare(header.text, "Your Valtor Software is up to date.")
            compare(findChild(p, "itemRepeater").count, 1, "a negative answer keeps the new drivers")
        }

        function test_switch() {
            driverUpdate.switchEnabled = false
            var p = page()
            verify(!findChild(p, "modeDriverButton").enabled, "nothing to switch to")
            driverUpdate.switchEnabled = true
            var dialog = pick(p, "modeDriverButton", 0)
            compare(findChild(p, "hrqModeMenu").model, driverUpdate.switchList)
            verify(dialog.visible)
            compare(dialog.dialogText, "Are you sure you want to switch to the 26.Q4 - Professional Driver ?")
            verify(!dialog.showRadioButtons)
            compare(dialog.dialogButton1Text, "Proceed")
            dialog.dialogButton1Clicked()
            compare(driverUpdate.calls, ["switchDriver:0:0"])
            compare(findChild(p, "driverText").text, "launching the Installer for driver switching")
            compare(launcherWindow.log, ["start"])
        }

        function test_plainInstall_data() {
            return [
                { tag: "professional, install", driver: "professional", support: true, entry: 1,
                  question: "Are you sure you want to install the 27.Q1 ?", call: "installDriver:0:0:-1",
                  header: "launching the Installer for driver installation" },
                { tag: "professional, install and switch", driver: "professional", support: true, entry: 0,
                  question: "Are you sure you want to install and switch to the 27.Q1 ?", call: "switchAndInstallDriver:0:0:-1",
                  header: "launching the Installer for switching and install driver" },
                { tag: "gaming without uninstall support", driver: "gaming", support: false, entry: 1,
                  question: "Are you sure you want to install the 27.1 ?", call: "installDriver:0:0:-1",
                  header: "launching the Installer for driver installation" },
            ]
        }

        function test_plainInstall(data) {
            driverUpdate.unInstallSupport = data.support
            driverUpdate.answerDrivers(true, [data.driver === "gaming" ? gaming : professional])
            var p = page()
            var dialog = pick(p, "newDriverButton0", data.entry)
            compare(findChild(p, "hrqModeMenu").model, ["Install and Switch Mode", "Install", "Release Notes"])
            verify(dialog.visible)
            compare(dialog.dialogText, data.question)
            verify(!dialog.showRadioButtons)
            compare(dialog.dialogButton1Text, "Proceed")
            dialog.dialogButton1Clicked()
            compare(driverUpdate.calls, [data.call])
            compare(findChild(p, "driverText").text, data.header)
        }

        function test_thirdGamingDriverAsksWhichToUninstall_data() {
            return [{ tag: "first", radio: 1, index: 0 }, { tag: "second", radio: 2, index: 1 }]
        }

        function test_thirdGamingDriverAsksWhichToUninstall(data) {
            driverUpdate.unInstallSupport = true
            driverUpdate.answerDrivers(true, [professional, gaming])
            var p = page()
            var dialog = pick(p, "newDriverButton1", 1)
            verify(dialog.visible)
            verify(dialog.showRadioButtons)
            verify(dialog.dialogText.indexOf("To install the latest Gaming driver (27.1)") === 0)
            compare(dialog.dialogRadioButton1Text, "26.8.1 - Gaming Driver")
            compare(dialog.dialogRadioButton2Text, "26.10.1 - Gaming Driver")
            verify(!dialog.chekedOnRadioButton1 && !dialog.chekedOnRadioButton2)
            compare(dialog.dialogButton1Text, "", "no Proceed before a choice")
            if (data.radio === 1)
                dialog.dialogRadioButton1Clicked()
            else
                dialog.dialogRadioButton2Clicked()
            compare(dialog.dialogButton1Text, "Proceed")
            dialog.dialogButton1Clicked()
            compare(driverUpdate.calls, ["installDriver:1:0:" + data.index])
        }

        // The lists change between the choice and Proceed: the chosen drivers
        // are acted on where they now stand, or nothing happens.
        function test_rebuiltLists_data() {
            var other = "27.2|27.2.0.1|Valtor|n"
            return [
                { tag: "new driver moved", after: [other, professional, gaming], uninstall: null,
                  calls: ["installDriver:2:0:1"] },
                { tag: "new driver gone", after: [professional, other], uninstall: null, calls: [], closed: true },
                { tag: "uninstall choice moved", after: null,
                  uninstall: ["26.10.1 - Gaming Driver", "26.8.1 - Gaming Driver"], calls: ["installDriver:1:0:0"] },
                { tag: "uninstall choice gone", after: null, uninstall: ["26.8.1 - Gaming Driver"], calls: [] },
            ]
        }

        function test_rebuiltLists(data) {
            driverUpdate.unInstallSupport = true
            driverUpdate.answerDrivers(true, [professional, gaming])
            var p = page()
            var dialog = pick(p, "newDriverButton1", 1)
            dialog.dialogRadioButton2Clicked()
            if (data.after)
                driverUpdate.answerDrivers(true, data.after)
            if (data.uninstall)
                driverUpdate.uninstallList = data.uninstall
            if (data.closed) {
                verify(!dialog.visible, "the question closes when its driver is gone")
                compare(driverUpdate.calls, [])
                return
            }
            launcherWindow.log = []
            dialog.dialogButton1Clicked()
            compare(driverUpdate.calls, data.calls)
            compare(launcherWindow.log, data.calls.length ? ["start"] : [])
        }

        function test_switchTargetGone() {
            var p = page()
            var dialog = pick(p, "modeDriverButton", 1)
            driverUpdate.switchList = ["26.Q4 - Professional Driver"]
            dialog.dialogButton1Clicked()
            compare(driverUpdate.calls, [])
            driverUpdate.switchList = ["26.8.1 - Gaming Driver", "26.Q4 - Professional Driver"]
            // A menu closed a moment ago does not open again at once.
            wait(250)
            dialog = pick(p, "modeDriverButton", 1)
            driverUpdate.switchList = ["26.Q4 - Professional Driver", "26.8.1 - Gaming Driver"]
            dialog.dialogButton1Clicked()
            compare(driverUpdate.calls, ["switchDriver:0:0"], "the chosen Professional driver, now first")
        }

        function test_releaseNotesOnlyForWebAddresses() {
            driverUpdate.answerDrivers(true, ["27.1|27.1.0.5|Valtor|file:///etc/passwd"])
            var p = page()
            ignoreWarning("Ignored a link that is not an http or https address: file:///etc/passwd")
            var dialog = pick(p, "newDriverButton0", 2)
            verify(!dialog.visible)
        }

        function test_showingThePageClosesTheDialog() {
            var p = page()
            var dialog = pick(p, "modeDriverButton", 0)
            verify(dialog.visible)
            p.enabled = false
            verify(!p.visible)
            p.enabled = true
            verify(p.visible)
            verify(!dialog.visible)
        }
    }
}
