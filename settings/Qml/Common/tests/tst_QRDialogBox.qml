import QtQuick 2.0
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"

// The pairing-code dialog: the drawn code read back by a QR reader, a code's
// first module where the quiet zone ends, a model without modules, the
// button's two closing modes, the hidden square, the progress bar and the
// background it disables.
Rectangle {
    id: root
    width: 640
    height: 480
    color: "#202020"

    property var mobileModel: FakeMobileModel { codeText: "valtor-pair:7F3A-91C2" }

    Item {
        id: page
        anchors.fill: parent
    }

    Component {
        id: dialogComponent
        QRDialogBox {
            background: page
            dialogText: "Scan this code with the companion app."
            dialogButtonText: "Close"
            accessibleID: "close"
        }
    }

    SignalSpy { id: clickSpy; signalName: "dialogButtonClicked" }

    TestCase {
        name: "QRDialogBox"
        when: windowShown

        function make(properties) {
            var dialog = createTemporaryObject(dialogComponent, root, properties || {})
            verify(dialog !== null)
            clickSpy.target = dialog
            clickSpy.clear()
            return dialog
        }
        // Saves the item as drawn and answers the file.
        function saved(item, name) {
            wait(50)
            var file = referenceImage.artefactDir + "/" + name
            var done = undefined
            item.grabToImage(function(result) { done = result.saveToFile(file) })
            tryVerify(function() { return done !== undefined }, 5000)
            verify(done, "cannot write " + file)
            return file
        }
        // The square as drawn, once the canvas has painted.
        function drawnSquare(dialog, name) {
            mobileModel.RequestRepaint()
            dialog.showDialog()
            dialog.repaint()
            tryVerify(function() { return mobileModel.matrixReads >= 200 * 200 }, 5000, "the canvas painted")
            return saved(findChild(dialog, "qrcodecontainer"), name)
        }
        function isBlack(file, x, y) { return referenceImage.pixelAt(file, x, y) === "#ff000000" }
        function isWhite(file, x, y) { return referenceImage.pixelAt(file, x, y) === "#ffffffff" }

        function test_theDrawnCodeReadsBack() {
            mobileModel.codeText = "valtor-pair:7F3A-91C2"
            var dialog = make()
            var file = drawnSquare(dialog, "QRDialogBox.png")
            compare(mobileModel.matrixReads, 40000, "one read per matrix cell")
            compare(testProgram.output("zbarimg", ["-q", "--raw", file]).trim(), "valtor-pair:7F3A-91C2")
        }

        function test_firstModuleAfterTheQuietZone() {
            // 25 modules per side: a version-2 code.
            mobileModel.codeText = "VALTOR PAIRING CODE 0123456789"
            var dialog = make()
            var file = drawnSquare(dialog, "QRDialogBox25.png")
            compare(mobileModel.qrImageSize, 25)
            var cell = 200 / 27
            verify(isWhite(file, cell / 2, cell / 2), "the quiet zone stays clear")
            verify(isBlack(file, cell * 1.5, cell * 1.5), "the finder pattern's corner")
            verify(isWhite(file, cell - 1, cell - 1), "the module starts at the cell's edge")
        }

        function test_aModelWithoutModulesDrawsNothing() {
            var dialog = make()
            dialog.showDialog()
            mobileModel.setEmptyCode(0)
            dialog.repaint()
            wait(200)
            var file = saved(findChild(dialog, "qrcodecontainer"), "QRDialogBoxEmpty.png")
            for (var p = 0; p < 200; p += 20)
                verify(isWhite(file, p, p), p)
        }

        function test_button_data() {
            return [{ tag: "closes", hide: true }, { tag: "stays", hide: false }]
        }
        function test_button(data) {
            var dialog = make({ hideOnButtonClicked: data.hide })
            dialog.showDialog()
            verify(!page.enabled, "the page behind is disabled while the dialog shows")
            mouseClick(findChild(dialog, "dialogButton"))
            compare(clickSpy.count, 1)
            compare(dialog.visible, !data.hide)
            compare(page.enabled, data.hide)
            dialog.hideDialog()
            verify(page.enabled)
        }

        function test_noButtonWithoutACaption() {
            var dialog = make({ dialogButtonText: "" })
            dialog.showDialog()
            var button = findChild(dialog, "dialogButton")
            verify(!button.visible)
            compare(button.width, 0)
        }

        function test_hiddenSquareKeepsTheRest() {
            var dialog = make({ containerVisible: false })
            dialog.showDialog()
            verify(!findChild(dialog, "qrcodecontainer").visible)
            verify(!findChild(dialog, "refreshprogressbar").visible)
            verify(findChild(dialog, "dialogTxt").visible)
            verify(findChild(dialog, "topline").visible && findChild(dialog, "bottomline").visible)
            verify(findChild(dialog, "dialogButton").visible)
        }

        function test_halfProgress() {
            var dialog = make({ progressbarValue: 0.5 })
            dialog.showDialog()
            var bar = findChild(dialog, "refreshprogressbar")
            var file = saved(bar, "QRDialogBoxProgress.png")
            var filled = referenceImage.pixelAt(file, bar.width * 0.25, 1)
            verify(filled !== "" && filled !== referenceImage.pixelAt(file, bar.width * 0.75, 1),
                   "the first half is filled, the second not")
            // The style's red is slightly translucent: it shows over the
            // bar's own background.
            var fill = Qt.tint(filled, "transparent")
            verify(fill.r > fill.g + 0.25 && fill.r > fill.b + 0.25, "in the red style colour, not " + filled)
        }
    }

    QkStyles { id: qkstyle }
}
