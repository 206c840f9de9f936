import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Launcher"

// The standalone about page: Back clears its creator's showAbout, the button
// keeps to the bottom on resize, and the body names the installed version
// when the launcher model offers one.
Item {
    id: root
    width: 500
    height: 400

    property bool showAbout: true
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

    Item { id: host; width: 500; height: 400 }
    Component { id: aboutComponent; About {} }
    Component { id: withModel; Item { anchors.fill: parent; property var shell: QtObject { property string qkorbVersion: "26.12.1" }; About {} } }

    TestCase {
        name: "About"
        when: windowShown

        function test_backClearsShowAbout() {
            showAbout = true
            var page = createTemporaryObject(aboutComponent, host)
            var back = findChild(page, "aboutBackButton")
            compare(back.caption, "Back")
            back.buttonClicked()
            compare(showAbout, false)
        }

        function test_layoutOnResize() {
            var page = createTemporaryObject(aboutComponent, host)
            var back = findChild(page, "aboutBackButton")
            compare(back.x, 32)
            compare(back.y + back.height, 400 - 32)
            host.height = 600
            compare(back.y + back.height, 600 - 32)
            var title = findChild(page, "aboutTitle")
            compare([title.x, title.y], [32, 32])
            compare([findChild(page, "abouText").x, findChild(page, "abouText").y], [32, 96])
            host.height = 400
        }

        function test_versionText() {
            var plain = createTemporaryObject(aboutComponent, host)
            compare(findChild(plain, "abouText").text.split("\n")[0], "Version 1.0")
            var holder = createTemporaryObject(withModel, host)
            compare(findChild(holder, "abouText").text.split("\n")[0], "Version 26.12.1")
            compare(findChild(holder, "abouText").text.split("\n").length, 3)
        }
    }
}
