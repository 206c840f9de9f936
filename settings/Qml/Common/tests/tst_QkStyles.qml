import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// Theme selection by the hosting window, branding colours and the text
// primitive's fall-backs.
Item {
    id: root
    width: 400
    height: 200

    property var launcherWindow: null

    QtObject {
        id: popupWindow
        property int uiId: 32
        property real dpi: 1.0
    }
    QtObject {
        id: mainWindow
        property int uiId: 12
        property real dpi: 1.0
    }

    QkStyles { id: qkstyle }

    Component {
        id: stylesComponent
        QkStyles {}
    }
    // A document whose own controls read the theme while it is made, before
    // the document's look-up of its window has run.
    Component {
        id: popupDocumentComponent
        Item {
            property alias window: launcherWindow
            property alias styles: styles
            property alias sample: sample
            QkStyles { id: styles }
            Text { id: sample; font.pixelSize: styles.style.defaultFontSize }
            QtObject {
                id: launcherWindow
                property int uiId: 32
            }
        }
    }
    Component {
        id: plainDocumentComponent
        Item {
            property alias styles: styles
            property alias sample: sample
            QkStyles { id: styles }
            Text { id: sample; font.pixelSize: styles.style.defaultFontSize }
        }
    }

    QtObject {
        id: workstationShell
        property bool isWorkstation: true
        property bool isEmbeded: false
    }

    Component {
        id: shellWindowComponent
        QkApplicationWindow { width: 100; height: 100 }
    }

    Component {
        id: textComponent
        QkText { text: "sample" }
    }

    TestCase {
        name: "QkStyles"
        when: windowShown

        function cleanup() {
            root.launcherWindow = null
        }

        function test_rootContextYieldsStyle1() {
            compare(qkstyle.styleName, "Style1")
            verify(qkstyle.style === qkstyle.stylev1)
            compare(qkstyle.style.defaultFontSize, 11)
            compare(qkstyle.style.defaultLetterSpacing, 0)
        }

        function test_popupWindowSwitchesToStyle3() {
            root.launcherWindow = popupWindow
            compare(qkstyle.styleName, "Style3")
            compare(qkstyle.style.defaultFontSize, 16)
            compare(qkstyle.style.defaultLetterSpacing, 0.5)
            root.launcherWindow = mainWindow
            compare(qkstyle.styleName, "Style1")
            popupWindow.uiId = 71
            root.launcherWindow = popupWindow
            compare(qkstyle.styleName, "Style1", "only the in-game popup window uses Style3")
            popupWindow.uiId = 32
        }

        function test_realShellWindowSelectsByUiId() {
            var window = createTemporaryObject(shellWindowComponent, root)
            window.uiId = QkApplicationWindow.Popup
            root.launcherWindow = window
            compare(qkstyle.styleName, "Style3")
            window.uiId = QkApplicationWindow.Metrics
            compare(qkstyle.styleName, "Style1")
            window.uiId = QkApplicationWindow.Popup
            compare(qkstyle.styleName, "Style3")
        }

        function test_themesAreSharedByTheControlsOfAShell() {
            var other = createTemporaryObject(stylesComponent, root)
            verify(other.stylev1 === qkstyle.stylev1)
            verify(other.stylev3 === qkstyle.stylev3)
            verify(qkstyle.stylev1 !== qkstyle.stylev3)
            var workstation = QkThemes.theme(1, { shell: workstationShell })
            verify(workstation !== qkstyle.stylev1, "another shell has themes of its own")
            verify(QkThemes.theme(1, { shell: workstationShell }) === workstation)
            compare(workstation.qkProductName, "Valtor Pro and Qvx Halvorn Settings")
            compare(qkstyle.stylev1.qkProductName, "Valtor Settings")
            compare(workstation.hoverColor, "#ff00ff00", "the skin reaches every shell's themes")
            ignoreWarning("QkThemes: there is no theme 2")
            compare(QkThemes.theme(2, {}), null)
        }

        function test_themesReadWhileADocumentIsMadeAreItsOwn() {
            var popup = createTemporaryObject(popupDocumentComponent, root)
            compare(popup.styles.styleName, "Style3")
            compare(popup.sample.font.pixelSize, 16)
            verify(popup.styles.windowSource === popup.window)
            // The window the document had from the start is followed too.
            popup.window.uiId = 12
            compare(popup.styles.styleName, "Style1")
            compare(popup.sample.font.pixelSize, 11)
            popup.window.uiId = 32
            compare(popup.sample.font.pixelSize, 16)

            root.launcherWindow = popupWindow
            var plain = createTemporaryObject(plainDocumentComponent, root)
            verify(plain.styles.stylev1 === qkstyle.stylev1, "the window of the enclosing document")
            verify(plain.styles.stylev3 === qkstyle.stylev3)
            compare(plain.sample.font.pixelSize, 16)
            root.launcherWindow = mainWindow
            compare(plain.styles.styleName, "Style1")
            compare(plain.sample.font.pixelSize, 11)
            verify(plain.styles.stylev1 === qkstyle.stylev1, "and it follows that window")
        }

        function test_brandingRecoloursThemes() {
            // The test skin sets HoverColor and HoverColor_3 only.
            compare(qkstyle.stylev1.hoverColor, "#ff00ff00")
            compare(qkstyle.stylev3.hoverColor, "#ff0000ff")
            compare(qkstyle.stylev1.textLightColor, "#f8ffffff")
            compare(qkstyle.stylev3.textLightColor, "#ffffff")
            compare(branding.GetColor("HOVERCOLOR", "#123"), "#ff00ff00")
            compare(branding.GetColor("Unknown", "#123"), "#123")
        }

        function test_textFollowsStyleAndFallsBack() {
            var text = createTemporaryObject(textComponent, root)
            compare(text.font.pixelSize, 11)
            compare(text.textFormat, Text.StyledText)
            compare(text.renderType, Text.QtRendering, "larger font is off")
            root.launcherWindow = popupWindow
            compare(text.font.pixelSize, 16)
        }
    }
}
