import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The main window's drawn frame on a real shell window: the caption
// rectangles it keeps bound on the window, the caption buttons and links, and
// the background.
Item {
    id: root
    width: 400
    height: 300

    QkStyles { id: qkstyle }
    property var shell: FakeShellModel {
        property string logoUrl: ""
        property string oemLogo: ""
        property string oemLogoUrl: ""
        property string helpUrl: ""
        property string feedbackUrl: ""
        property bool isOmnipak: false
        property int currentSkinIndex: 0
        property string skinImage: ""
        function getSkin(index) { return skinImage }
    }

    Component {
        id: windowComponent
        // As in the main window document, the window's id is the name the
        // controls look up.
        QkApplicationWindow {
            id: launcherWindow
            width: 900
            height: 600
            minimumWidth: 800
            property alias chrome: chrome
            property var log: []
            WindowChrome {
                id: chrome
                window: launcherWindow
                dpi: launcherWindow.dpi
                title: "VALTOR SETTINGS"
                onCloseButtonClicked: launcherWindow.log = launcherWindow.log.concat(["close"])
                onMinButtonClicked: launcherWindow.log = launcherWindow.log.concat(["min"])
                onMaxButtonClicked: launcherWindow.log = launcherWindow.log.concat(["max"])
            }
        }
    }

    TestCase {
        name: "WindowChrome"
        when: windowShown

        function init() {
            shell.helpUrl = ""
            shell.feedbackUrl = ""
            shell.isOmnipak = false
            shell.oemLogo = ""
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_captionRectanglesFollowTheLayout() {
            var win = windowComponent.createObject(null)
            verify(win)
            win.show()
            tryCompare(win, "captionRect", Qt.rect(0, 0, 900, 32))
            tryCompare(win, "captionButtonRect", Qt.rect(900 - 96, 0, 96, 32), 5000, "only the three caption buttons")
            compare(win.captionLogoRect, Qt.rect(0, 0, 80, 32))
            shell.helpUrl = "https://help.example/"
            // The shell window draws no frame after its first one on the
            // offscreen platform, so the row is laid out here as a frame would.
            findChild(win.chrome, "captionButtonRow").forceLayout()
            tryCompare(win, "captionButtonRect", Qt.rect(900 - 128, 0, 128, 32))
            win.dpi = 2
            win.width = 1800
            tryCompare(win, "captionRect", Qt.rect(0, 0, 1800, 64))
            tryCompare(win, "captionLogoRect", Qt.rect(0, 0, 160, 64))
            win.showMaximized()
            tryCompare(win.chrome, "isWindowMaximzied", true)
            compare(win.captionRect.x, 8, "a maximised window starts the caption 8 pixels in")
            compare(win.captionRect.y, 8)
            compare(findChild(win.chrome, "maxButton").icon, "qrc:/img/restore-icon.png")
            win.destroy()
        }

        function test_linksAndCaptionButtons() {
            var win = windowComponent.createObject(null)
            var chrome = win.chrome
            verify(!child(chrome, "helpButton").visible)
            verify(!child(chrome, "feedbackButton").visible)
            verify(!child(chrome, "oemIconImage").visible)
            shell.feedbackUrl = "https://feedback.example/"
            verify(!child(chrome, "feedbackButton").visible, "feedback needs the product flag too")
            shell.isOmnipak = true
            verify(child(chrome, "feedbackButton").visible)
            child(chrome, "minButton").Accessible.pressAction()
            child(chrome, "maxButton").Accessible.pressAction()
            child(chrome, "closeButton").Accessible.pressAction()
            compare(win.log, ["min", "max", "close"])
            compare(child(chrome, "maxButton").icon, "qrc:/img/maximize-icon.png")
            compare(child(chrome, "closeButton").Accessible.name, "close button")
            verify(child(chrome, "minButton").colorOverlay)
            win.destroy()
        }

        function test_backgroundAndTitle() {
            var win = windowComponent.createObject(null)
            var chrome = win.chrome
            win.isBlurSupported = false
            verify(Qt.colorEqual(child(chrome, "clientBg").color, qkstyle.style.bgBlurColor))
            win.isBlurSupported = true
            verify(Qt.colorEqual(child(chrome, "clientBg").color, qkstyle.style.bgColor))
            compare(child(chrome, "titleText").text, "VALTOR SETTINGS")
            compare(child(chrome, "titleTextRect").Accessible.name, "VALTOR SETTINGS")
            verify(!child(chrome, "logoButton").icon.endsWith(".svg"))
            verify(chrome.isWebLink("https://help.example/page?x=1"))
            verify(chrome.isWebLink("http://feedback.example/"))
            verify(!chrome.isWebLink("file:///usr/bin/xterm"), "a local program is never handed to the system")
            verify(!chrome.isWebLink("javascript:alert(1)"))
            verify(!chrome.isWebLink(""))
            win.destroy()
        }
    }
}
