import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// Both driver update pages against a stand-in model: the header across
// answer, error and empty list, the busy display, and that the chosen action
// applies to the release the user chose even when the list is rebuilt.
Item {
    id: root
    width: 800
    height: 400

    property var driverUpdate: FakeDriverUpdateModel {
        currentVersionToDisplay: "21.4"
        actualCurrentVersion: "21.4.1.100"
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

    Component { id: mainComponent; DriverUpdateMain { width: 800; height: 400; enabled: true } }
    Component { id: updateComponent; DriverUpdate { width: 800; height: 400; enabled: true } }

    TestCase {
        name: "DriverUpdatePages"
        when: windowShown

        function init() {
            driverUpdate.answer(true, [])
            driverUpdate.UpdateAvailable = false
            driverUpdate.calls = []
            launcherWindow.log = []
        }

        function pageOf(tag) {
            return createTemporaryObject(tag === "main" ? mainComponent : updateComponent, root)
        }

        function test_header_data() {
            return [
                { tag: "main", main: true },
                { tag: "update", main: false },
            ]
        }

        function test_header(data) {
            var page = pageOf(data.tag)
            var header = findChild(page, "driverText")
            var busy = findChild(page, "busyIndication")
            compare(header.text, "")
            verify(!busy.visible)

            findChild(page, "searchButton").buttonClicked()
            compare(header.text, "Checking for Updates...")
            verify(busy.visible && busy.running)
            compare(driverUpdate.calls, ["check"])

            driverUpdate.answer(true, ["22.1|22.1.1.5|Recommended|https://notes.example/22.1"])
            compare(header.text, "New Valtor Software updates are available.")
            verify(!busy.visible)
            compare(launcherWindow.log, data.main ? ["stop"] : [])

            findChild(page, "searchButton").buttonClicked()
            driverUpdate.answerError("Unable to connect to the Qvx server and check for updates.")
            compare(header.text, "Unable to connect to the Qvx server and check for updates.")
            verify(!busy.visible)

            findChild(page, "searchButton").buttonClicked()
            verify(busy.visible && busy.running, "a check after an error shows the busy display again")
            driverUpdate.answer(false, [])
            compare(header.text, "Your Valtor Software is up to date.")
            compare(findChild(page, "itemRepeater").count, 1, "a negative answer keeps the releases")
        }

        function test_emptyList() {
            var page = pageOf("main")
            compare(findChild(page, "itemRepeater").count, 0)
            verify(findChild(page, "currentDriverButton").visible)
            compare(findChild(page, "currentDriverButton").selectedItemString, "21.4")
            verify(findChild(page, "searchButton").visible)
        }

        function test_releaseCaptions() {
            driverUpdate.answer(true, ["22.1|22.1.1.5|Optional|https://notes.example/"])
            var main = pageOf("main")
            compare(findChild(main, "newDriverButton0").caption, "New Optional")
            compare(findChild(main, "newDriverButton0").selectedItemString, "22.1")
            var update = pageOf("update")
            compare(findChild(update, "newDriverButton0").caption, "New")
            compare(findChild(update, "newDriverButton0").selectedItemString, "22.1 (Optional)")
        }

        function choose(page, index) {
            var button = findChild(page, "newDriverButton" + index)
            button.buttonClicked()
            var menu = findChild(page, "driverUpdateMenu")
            tryVerify(function() { return menu.visible }, 5000)
            menu.closeDropDown()
        }

        function test_expressAndCustom_data() {
            return [{ tag: "express", entry: 0, type: 0 }, { tag: "custom", entry: 1, type: 1 }]
        }

        function test_expressAndCustom(data) {
            driverUpdate.answer(true, ["22.1|22.1.1.5|Recommended|n1", "22.2|22.2.0.1|Optional|n2"])
            var page = pageOf("main")
            choose(page, 1)
            page.driverUpdateMenu.activated(data.entry)
            compare(page.typeOfUpdate, data.type)
            verify(page.dialogBox.visible)
            page.dialogBox.dialogButton1Clicked()
            compare(driverUpdate.calls, ["updateSelectedDriverType:1:" + data.type])
            compare(findChild(page, "driverText").text, "Detecting and launching the Installer")
            compare(launcherWindow.log, ["start"])
        }

        function test_cancelChangesNothing() {
            driverUpdate.answer(true, ["22.1|22.1.1.5|Recommended|n1"])
            var page = pageOf("main")
            choose(page, 0)
            page.driverUpdateMenu.activated(1)
            page.dialogBox.dialogButton2Clicked()
            compare(driverUpdate.calls, [])
            compare(page.typeOfUpdate, 1)
        }

        // The list is rebuilt while the dialog is open: the chosen release is
        // installed wherever it now stands, and one that is gone installs
        // nothing and closes the dialog.
        function test_rebuildKeepsTheChosenRelease_data() {
            return [
                { tag: "main, moved", main: true, after: ["23.0|23.0.0.1|Optional|n3", "22.2|22.2.0.1|Optional|n2"],
                  calls: ["updateSelectedDriverType:1:0"] },
                { tag: "main, gone", main: true, after: ["23.0|23.0.0.1|Optional|n3"], calls: [] },
                { tag: "update, moved", main: false, after: ["23.0|23.0.0.1|Optional|n3", "22.2|22.2.0.1|Optional|n2"],
                  calls: ["updateDriver:1"] },
                { tag: "update, gone", main: false, after: ["23.0|23.0.0.1|Optional|n3"], calls: [] },
            ]
        }

        function test_rebuildKeepsTheChosenRelease(data) {
            driverUpdate.answer(true, ["22.2|22.2.0.1|Optional|n2", "22.1|22.1.1.5|Recommended|n1"])
            var page = pageOf(data.main ? "main" : "update")
            choose(page, 0)
            page.driverUpdateMenu.activated(data.main ? 0 : 1)
            verify(page.dialogBox.visible)
            driverUpdate.answer(true, data.after)
            if (data.calls.length === 0) {
                verify(!page.dialogBox.visible, "the dialog closes when its release is gone")
            } else {
                page.dialogBox.dialogButton1Clicked()
            }
            compare(driverUpdate.calls, data.calls)
        }

        function test_releaseNotesOnlyForWebAddresses() {
            driverUpdate.answer(true, ["22.1|22.1.1.5|Recommended|file:///etc/passwd"])
            var page = pageOf("update")
            choose(page, 0)
            ignoreWarning("Ignored a link that is not an http or https address: file:///etc/passwd")
            page.driverUpdateMenu.activated(0)
        }
    }
}
