import QtQuick 2.3
import QtQuick.Window 2.1
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"

// The third share's controls side by side as a page shows them: a square
// slider, both slider rows, both text rows, a panel with its page strip, a GPU
// selector and the pairing-code dialog, compared with a reference picture.
Item {
    id: root
    width: 960
    height: 1000

    property var launcherWindow: FakeOwnerWindow { activateTarget: root.Window.window; height: 800 }
    property var shell: FakeShellModel {
        property bool showHelp: false
        function toggleShowHelp(value) { showHelp = value }
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }
    property var mobileModel: FakeMobileModel { codeText: "valtor-pair:7F3A-91C2" }

    QkStyles { id: qkstyle }

    Rectangle {
        anchors.fill: parent
        color: "#242c33"
    }

    StandardAppPanel {
        id: panel
        x: 0
        y: 0
        width: 620
        height: 640
        appDescription: "Recording quality and the stream's address."
        pageModel: ["Recording", "Streaming", "Replay"]
        currentPageIdx: 1

        Column {
            x: 16
            width: 560
            spacing: 4

            ComboBoxSimpleSlider {
                controlWidth: 560
                captionText: "Brightness"
                sliderText: "50"
                sliderMin: 0
                sliderMax: 100
                sliderStep: 1
                sliderValue: 50
            }
            ComboBoxPreviewSlider {
                width: 560
                colWidth: 200
                parentWidth: 700
                toggleLabel: "Instant replay"
                toggleChecked: true
                sliderMin: 15
                sliderMax: 1200
                sliderStep: 15
                sliderValue: 300
                previewText: "450 MB"
            }
            ComboBoxTextbox {
                width: 560
                label: "Stream address"
                textString: "rtmp://live.example.net/app"
            }
            ComboBoxTextBoxPassword {
                width: 560
                label: "Stream key"
                textString: "secret-key-1234"
            }
        }
    }

    Column {
        x: 640
        y: 20
        width: 300
        spacing: 16

        SquareSlider {
            width: 160
            height: 160
            caption: "Frame rate cap"
            sliderText: "60 FPS"
            sliderMin: 30
            sliderMax: 300
            sliderStep: 1
            sliderValue: 60
            sliderMinText: "30"
            sliderMaxText: "300"
        }
        GPUSelector {
            width: 300
            height: 64
            gpus: [{}, {}, {}]
        }
    }

    Item {
        id: dialogArea
        x: 0
        y: 640
        width: 960
        height: 360

        QRDialogBox {
            id: qrDialog
            dialogText: "Scan this code with the companion app."
            dialogButtonText: "Close"
            accessibleID: "close"
        }
    }

    TestCase {
        name: "ControlsLook"
        when: windowShown

        function test_controlsAsAPageShowsThem() {
            mobileModel.RequestRepaint()
            qrDialog.showDialog()
            wait(300)
            var name = "ControlsLook.png"
            var actual = referenceImage.artefactDir + "/" + name
            var saved = undefined
            root.grabToImage(function(result) { saved = result.saveToFile(actual) })
            tryVerify(function() { return saved !== undefined }, 5000)
            verify(saved, "cannot write " + actual)
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/" + name, 24)
            verify(differing >= 0, "the reference picture " + name + " is missing or of another size")
            // Font rasterising differs a little between machines.
            verify(differing <= root.width * root.height / 200,
                   differing + " pixels differ from the reference; see " + actual)
        }
    }
}
