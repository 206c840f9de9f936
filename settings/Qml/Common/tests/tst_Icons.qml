import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common"

// Icons from the icon sheet decoded at the window's DPI, and the icon label's
// natural size.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: QtObject {
        property int uiId: 12
        property real dpi: 1.5
    }
    property string fgColor: "#ff00ff00"

    QkStyles { id: qkstyle }

    IconBox {
        id: box
        iconSize: 24
        icon: "image://iconsheet/play"
    }

    IconBox {
        id: emptyBox
        bgColor: "#ff0000ff"
    }

    IconLabel {
        id: label
        height: 32
        caption: "Folder"
        icon: "image://iconsheet/folder"
    }

    IconLabel {
        id: autoLabel
        caption: "Folder"
    }

    QkText {
        id: measure
        text: "Folder"
        font: label.captionFont
    }

    TestCase {
        name: "Icons"
        when: windowShown

        function test_iconDecodedAtWindowDpi() {
            var image = findChild(box, "iconImage")
            compare(image.width, 24)
            compare(image.sourceSize.width, 36)
            compare(image.sourceSize.height, 36)
            tryCompare(image, "status", Image.Ready, 2000)
            compare(image.implicitWidth, 32, "the sheet's cut is 32 pixels whatever was asked")
            compare(box.width, 64)
        }

        function test_overlayColourFromCreatingDocument() {
            var overlay = findChild(box, "iconColor")
            verify(Qt.colorEqual(overlay.color, "#ff00ff00"))
            verify(!overlay.visible)
            box.iconColorOverlay = true
            verify(overlay.visible)
            box.iconOverlayColor = "#ffff0000"
            verify(Qt.colorEqual(overlay.color, "#ffff0000"))
        }

        function test_unknownIconIsEmpty() {
            var image = findChild(emptyBox, "iconImage")
            compare(String(image.source), "")
            emptyBox.icon = "image://iconsheet/nothing"
            tryCompare(image, "status", Image.Error, 2000)
        }

        function test_labelNaturalSize() {
            compare(label.implicitWidth, 8 + 32 + measure.paintedWidth)
            compare(autoLabel.height, Math.max(32, measure.paintedHeight + 8))
            label.width = 60
            compare(findChild(label, "qktext").truncated, true, "elided when narrower than its natural width")
        }
    }
}
