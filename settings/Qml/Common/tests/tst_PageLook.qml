import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.1
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// A feature page as users see it: the standard panel holding each kind of
// setting row, its open drop-down list and its dialog, each compared with a
// reference picture in the repository.
Item {
    id: root
    width: 720
    height: 480

    property var launcherWindow: FakeOwnerWindow { activateTarget: root.Window.window; height: 800 }
    property var shell: FakeShellModel {
        property bool showHelp: false
        function toggleShowHelp(value) { showHelp = value }
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Rectangle {
        anchors.fill: parent
        color: "#242c33"
    }

    StandardAppPanel {
        id: panel
        anchors.fill: parent
        appDescription: "Choose how the display shows colours and scaling."
        showApplyButton: true
        showDefaultButton: true
        dialogText: "Apply the new colour depth?"
        dialogButton1Text: "Yes"
        dialogButton2Text: "No"

        Column {
            x: 16
            width: 400
            spacing: 4

            ComboBoxButton {
                width: parent.width
                caption: "Save folder"
                selectedItemString: "/home/user/Videos"
                iconImage: "qrc:/img/chevronright-icon.png"
            }
            ComboBoxDropDown {
                id: dropDown
                width: parent.width
                caption: "Colour depth"
                model: ["6 bpc", "8 bpc", "10 bpc"]
                menuItemHeight: 32
                currentIndex: 1
            }
            ComboBoxToggle {
                width: parent.width
                text: "Scaling"
                checked: true
            }
            ExclusiveGroup { id: group }
            ComboBoxRadioButton {
                width: parent.width
                text: "Balanced"
                exclusiveGroup: group
                checked: true
            }
            ComboBoxRadioButton {
                width: parent.width
                text: "Quality"
                exclusiveGroup: group
            }
        }
    }

    TestCase {
        name: "PageLook"
        when: windowShown

        function compareWithReference(item, name) {
            wait(50)
            var actual = referenceImage.artefactDir + "/" + name
            var saved = undefined
            item.grabToImage(function(result) { saved = result.saveToFile(actual) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + actual)
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/" + name, 24)
            verify(differing >= 0, "the reference picture " + name + " is missing or of another size")
            // Font rasterising differs a little between machines.
            verify(differing <= item.width * item.height / 200,
                   differing + " pixels differ from the reference; see " + actual)
        }

        function test_1_page() {
            compareWithReference(root, "PageLook.png")
        }

        function test_2_openDropDown() {
            root.Window.window.requestActivate()
            tryVerify(function() { return root.Window.window.active }, 5000)
            dropDown.openPopup(null)
            var menu = findChild(dropDown, "popupMenu").Window.window
            tryVerify(function() { return menu.visible }, 5000)
            waitForRendering(menu.contentItem)
            compare(menu.width, 400)
            compare(menu.height, 96)
            mouseMove(root, 700, 470)
            compareWithReference(menu.contentItem, "DropDownLook.png")
            findChild(dropDown, "popupMenu").Keys.escapePressed({ key: Qt.Key_Escape, accepted: false })
            verify(!menu.visible)
        }

        function test_3_dialog() {
            panel.showDialog()
            compareWithReference(root, "PageDialogLook.png")
            panel.hideDialog()
        }
    }
}
