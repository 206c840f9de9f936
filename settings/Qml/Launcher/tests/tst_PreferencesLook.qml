import QtQuick 2.3
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The look of the preferences page, of the driver switch page with one new
// driver and its uninstall question, and of a sheet of check boxes, toggles
// and sliders in their states, in both themes, compared with reference
// pictures in the repository (VALTOR_UPDATE_REFERENCE=1 renews them).
Item {
    id: root
    width: 900
    height: 520

    property var launcherWindow: QtObject {
        property real dpi: 1
        property int uiId: 12
        property bool keyboardUsed: false
        property var log: []
        function onStartShowingBusyStatus() {}
        function onStopShowingBusyStatus() {}
        function showTooltip(text) {}
        function hideTooltip() {}
    }
    property var shell: FakeLauncherModel {
        isZvvSlimSupported: true
        showSystemTray: true
        alwaysOnTop: false
        allowWebBanner: true
        problemReportUrl: "https://www.qvx.com/report"
        notificationPopup: true
        showVL7: true
        allowAnalytics: true
        isInContentUISupported: true
        allowSkins: true
    }
    property var driverUpdate: FakeDriverUpdateModel {
        currentVersionToDisplay: "26.10.1"
        actualCurrentVersion: "26.10.1.200"
        isGamingMode: true
        switchEnabled: true
        unInstallSupport: true
        uninstallList: ["26.8.1 - Gaming Driver", "26.10.1 - Gaming Driver"]
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: qkstyle.style.bgColor
    }

    Component { id: preferencesScene; Preferences { width: 900; height: 520; enabled: true } }
    Component { id: switchScene; DriverHRQ { width: 900; height: 520; enabled: true } }
    Component {
        id: sheetScene
        Grid {
            x: 16
            y: 16
            columns: 4
            spacing: 16
            Repeater {
                model: 8
                CheckBox {
                    text: "Check " + index
                    style: index < 4 ? qkstyle.style.checkboxstyle : qkstyle.style.togglestyle
                    checked: index % 2 === 1
                    enabled: index % 4 < 2
                }
            }
            CheckBox {
                property string handleColor: "#ffe53935"
                text: "Legend"
                checked: true
                style: qkstyle.style.checkboxstyle
            }
            Repeater {
                model: 3
                Slider {
                    width: 200
                    height: 60
                    minimumValue: 0
                    maximumValue: 4
                    stepSize: 1
                    value: index + 1
                    tickmarksEnabled: index === 1
                    enabled: index !== 2
                    style: qkstyle.style.sliderstlye
                    property string handleColor: index === 1 ? "#ff8ab4f8" : ""
                    function getText(i) { return ["Low", "", "Mid", "", "High"][i] }
                }
            }
            Slider {
                orientation: Qt.Vertical
                width: 40
                height: 160
                value: 0.5
                style: qkstyle.style.sliderstlye
            }
        }
    }

    TestCase {
        name: "PreferencesLook"
        when: windowShown

        function cleanup() { launcherWindow.uiId = 12 }

        function test_look_data() {
            var rows = []
            var themes = [{ name: "Main", uiId: 12 }, { name: "Popup", uiId: 32 }]
            for (var i = 0; i < themes.length; ++i) {
                rows.push({ tag: "Preferences" + themes[i].name, uiId: themes[i].uiId, scene: "preferences" })
                rows.push({ tag: "DriverSwitch" + themes[i].name, uiId: themes[i].uiId, scene: "switch" })
                rows.push({ tag: "StyleSheet" + themes[i].name, uiId: themes[i].uiId, scene: "sheet" })
            }
            return rows
        }

        function test_look(data) {
            launcherWindow.uiId = data.uiId
            var scene
            if (data.scene === "preferences") {
                scene = createTemporaryObject(preferencesScene, root)
            } else if (data.scene === "switch") {
                driverUpdate.answerDrivers(true, ["27.1|27.1.0.5|Valtor|https://notes.example/27.1"])
                scene = createTemporaryObject(switchScene, root)
                findChild(scene, "newDriverButton0").buttonClicked()
                var menu = findChild(scene, "hrqModeMenu")
                tryVerify(function() { return menu.visible }, 5000)
                menu.closeDropDown()
                menu.currentIndex = 1
                menu.activated(1)
                verify(findChild(scene, "switchDialogBox").visible)
            } else {
                scene = createTemporaryObject(sheetScene, root)
            }
            waitForRendering(root)
            wait(50)
            var actual = referenceImage.artefactDir + "/" + data.tag + ".png"
            var saved = undefined
            root.grabToImage(function(result) { saved = result.saveToFile(actual) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + actual)
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/" + data.tag + ".png", 24)
            verify(differing >= 0, "the reference picture is missing or of another size")
            verify(differing <= root.width * root.height / 200, differing + " pixels differ; see " + actual)
        }
    }
}
