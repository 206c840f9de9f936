import QtQuick 2.3
import QtQuick.Controls 1.2
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"

// Setting rows in the in-game popup's theme (a window of uiId 32) with this
// runner's skin, compared with a reference picture in the repository.
Item {
    id: root
    width: 480
    height: 300

    property var launcherWindow: QtObject {
        property real dpi: 1
        property int uiId: 32
        property bool keyboardUsed: false
        function showTooltip(text) {}
        function hideTooltip() {}
    }
    property var shell: FakeLauncherModel {}
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Rectangle {
        anchors.fill: parent
        color: qkstyle.style.bgColor
    }

    Column {
        x: 16
        y: 16
        width: 400
        spacing: 4

        QkText {
            text: qsTranslate(qkstyle.styleName, qkstyle.style.qkProductName)
            color: qkstyle.style.textLightColor
        }
        ComboBoxButton {
            width: parent.width
            caption: "Save folder"
            selectedItemString: "/home/user/Videos"
            iconImage: "qrc:/img/chevronright-icon.png"
        }
        ComboBoxToggle {
            width: parent.width
            text: "Instant replay"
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

    TestCase {
        name: "PopupThemeLook"
        when: windowShown

        function test_look() {
            compare(qkstyle.styleName, "Style3")
            waitForRendering(root)
            wait(50)
            var actual = referenceImage.artefactDir + "/PopupThemeLook.png"
            var saved = undefined
            root.grabToImage(function(result) { saved = result.saveToFile(actual) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved)
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/PopupThemeLook.png", 24)
            verify(differing >= 0, "the reference picture is missing or of another size")
            verify(differing <= root.width * root.height / 200, differing + " pixels differ; see " + actual)
        }
    }
}
