import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The in-window dialog: showing over a disabled page, its buttons and radio
// pair, and the clicks it swallows.
Item {
    id: root
    width: 800
    height: 600

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}

    QkStyles { id: qkstyle }

    Component {
        id: pageComponent
        Item {
            anchors.fill: parent
            property alias page: page
            property alias dialog: dialog
            property var log: []
            Rectangle {
                id: page
                anchors.fill: parent
                color: "#203040"
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: log = log.concat(["page"])
                    onEntered: log = log.concat(["hover"])
                }
            }
            DialogBox {
                id: dialog
                background: page
                dialogText: "Restore the factory defaults?"
                Accessible.name: "restore dialog"
                accesibleID1: "Yes"
                accesibleID2: "No"
                onDialogButton1Clicked: log = log.concat(["1:" + visible + ":" + page.enabled])
                onDialogButton2Clicked: log = log.concat(["2"])
                onDialogButton3Clicked: log = log.concat(["3"])
                onDialogRadioButton1Clicked: log = log.concat(["r1"])
                onDialogRadioButton2Clicked: log = log.concat(["r2"])
            }
        }
    }

    TestCase {
        name: "DialogBox"
        when: windowShown

        function init() {
            mouseMove(root, 799, 599)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_showAndHideTheBackground() {
            var host = createTemporaryObject(pageComponent, root)
            verify(!host.dialog.visible)
            compare(host.dialog.width, 800)
            host.dialog.showDialog()
            verify(host.dialog.visible)
            verify(!host.page.enabled)
            compare(host.page.opacity, 0)
            host.dialog.hideDialog()
            verify(host.page.enabled)
            compare(host.page.opacity, 1)
            host.dialog.visible = true
            compare(host.page.opacity, 0)
            verify(host.page.enabled, "setting visible leaves enabled alone")
        }

        function test_buttonLayout_data() {
            return [
                { tag: "none", texts: ["", "", ""], shown: [false, false, false] },
                { tag: "only the second", texts: ["", "Close", ""], shown: [false, true, false] },
                { tag: "all three", texts: ["Yes, Reboot now", "Yes, Reboot later", "No"], shown: [true, true, true] },
            ]
        }

        function test_buttonLayout(data) {
            var host = createTemporaryObject(pageComponent, root)
            host.dialog.dialogButton1Text = data.texts[0]
            host.dialog.dialogButton2Text = data.texts[1]
            host.dialog.dialogButton3Text = data.texts[2]
            host.dialog.showDialog()
            var bar = child(host.dialog, "buttonBar")
            var right = bar.width
            for (var i = 3; i >= 1; --i) {
                var button = child(host.dialog, "dialogButton" + i)
                compare(button.visible, data.shown[i - 1])
                if (!button.visible) {
                    compare(button.width, 0)
                    continue
                }
                compare(button.height, 32)
                compare(button.x + button.width, right, "button " + i + " closes up to the right")
                right = button.x
            }
        }

        function test_wideCaptionIsCapped() {
            var host = createTemporaryObject(pageComponent, root)
            host.dialog.dialogButton1Text = "A very long caption that surely needs more than two hundred pixels"
            host.dialog.showDialog()
            var button = child(host.dialog, "dialogButton1")
            compare(button.width, 200)
            verify(!button.showCaption, "the caption hides as too long")
        }

        function test_buttonsHideThenReport() {
            var host = createTemporaryObject(pageComponent, root)
            host.dialog.dialogButton1Text = "Yes"
            host.dialog.dialogButton2Text = "No"
            host.dialog.showDialog()
            waitForRendering(host.dialog)
            mouseClick(child(host.dialog, "dialogButton1"))
            compare(host.log, ["1:false:true"], "hidden and the page enabled before the signal")
            host.dialog.hideOnButton1Clicked = false
            host.dialog.showDialog()
            mouseClick(child(host.dialog, "dialogButton1"))
            compare(host.log[1], "1:true:false", "the dialog stays with its hide property false")
            compare(child(host.dialog, "dialogButton1").Accessible.name, "restore dialog - dialog button - Yes")
            child(host.dialog, "dialogButton2").Accessible.pressAction()
            compare(host.log[2], "2")
            verify(!host.dialog.visible)
        }

        function test_clicksOutsideTheButtonsAreSwallowed() {
            var host = createTemporaryObject(pageComponent, root)
            host.dialog.dialogButton1Text = "Yes"
            host.dialog.showDialog()
            mouseMove(host.dialog, 20, 20)
            mouseClick(host.dialog, 20, 20)
            mouseClick(host.dialog, 780, 580)
            compare(host.log, [], "nothing behind the dialog is reached")
            verify(host.dialog.visible)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            verify(host.dialog.visible, "the dialog handles no keys")
        }

        function test_radioPair() {
            var host = createTemporaryObject(pageComponent, root)
            host.dialog.showRadioButtons = true
            host.dialog.dialogRadioButton1Text = "Driver A"
            host.dialog.dialogRadioButton2Text = "Driver B"
            host.dialog.showDialog()
            compare(child(host.dialog, "radioButtonsRect").height, 96)
            waitForRendering(host.dialog)
            mouseClick(child(host.dialog, "radioButton2"))
            verify(host.dialog.chekedOnRadioButton2)
            mouseClick(child(host.dialog, "radioButton1"))
            verify(host.dialog.chekedOnRadioButton1)
            verify(!host.dialog.chekedOnRadioButton2)
            mouseClick(child(host.dialog, "radioButton1"))
            verify(host.dialog.chekedOnRadioButton1, "a checked choice stays checked")
            compare(host.log, ["r2", "r1", "r1"])
            verify(host.dialog.visible)
            host.dialog.dialogRadioButton2Text = ""
            compare(child(host.dialog, "radioButtonsRect").height, 48)
            host.dialog.dialogRadioButton1Text = ""
            compare(child(host.dialog, "radioButtonsRect").height, 0)
        }

        function test_messageAndIcon() {
            var host = createTemporaryObject(pageComponent, root)
            var text = child(host.dialog, "dialogTxt")
            compare(text.x, 20, "the message starts 20 pixels in without an icon")
            host.dialog.showDialog()
            verify(!child(host.dialog, "dialogIcon").visible)
            host.dialog.dialogIcon = "qrc:/img/check-icon.png"
            verify(child(host.dialog, "dialogIcon").visible)
            compare(text.x, 20)
            compare(text.Accessible.name, "restore dialog - dialog text_$_Restore the factory defaults?")
            compare(child(host.dialog, "dialogColumn").x, 200)
            compare(child(host.dialog, "dialogColumn").width, 400)
        }
    }
}
