import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The standard panel: description expanding through the shared help flag,
// the more button, the shared width of the action buttons, the dialog layer
// and the page area.
Item {
    id: root
    width: 900
    height: 700

    property var launcherWindow: FakeShellWindow { height: 700 }
    property var shell: FakeShellModel {
        property bool showHelp: false
        property int toggles: 0
        function toggleShowHelp(value) {
            toggles += 1
            showHelp = value
        }
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Component {
        id: panelComponent
        StandardAppPanel {
            width: 900
            height: 700
            appDescription: "Short description."
            Accessible.name: "Display"
            property var log: []
            onApplyButtonClicked: log = log.concat(["apply"])
            onCustomButtonClicked: log = log.concat(["custom"])
            onDialogButton1Clicked: log = log.concat(["dialog1"])
            Rectangle {
                objectName: "content"
                width: 100
                height: 2000
                color: "green"
            }
        }
    }

    TestCase {
        name: "StandardAppPanel"
        when: windowShown

        function init() {
            shell.showHelp = false
            shell.toggles = 0
            launcherWindow.dpi = 1
            launcherWindow.height = 700
            mouseMove(root, 899, 699)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function longText(words) {
            var text = ""
            for (var i = 0; i < words; ++i)
                text += "Help text word " + i + " "
            return text
        }

        function test_moreButtonOnlyWhenTheLineDoesNotFit_data() {
            return [
                { tag: "fits", text: "Short description.", more: false },
                { tag: "too wide", text: longText(40), more: true },
                { tag: "line break", text: "One\nTwo", more: true },
            ]
        }

        function test_moreButtonOnlyWhenTheLineDoesNotFit(data) {
            var panel = createTemporaryObject(panelComponent, root, { appDescription: data.text })
            var more = child(panel, "descriptionMoreButton")
            compare(more.visible, data.more)
            compare(more.caption, "more...")
            compare(child(panel, "descriptionText").maximumLineCount, 1)
            compare(child(panel, "descriptionBox").height, 44)
        }

        function test_expandingFollowsTheSharedFlag() {
            var panel = createTemporaryObject(panelComponent, root, { appDescription: longText(60) })
            var more = child(panel, "descriptionMoreButton")
            var text = child(panel, "descriptionText")
            var content = child(panel, "content")
            var collapsedTop = content.mapToItem(panel, 0, 0).y
            mouseClick(more)
            compare(shell.toggles, 1)
            verify(panel.showHelp)
            compare(more.caption, "less...")
            verify(text.lineCount > 1, "all lines show")
            var box = child(panel, "descriptionBox")
            compare(box.height, 16 + text.height + 44 + 8)
            compare(child(panel, "buttonRow").y, box.height - 44)
            verify(content.mapToItem(panel, 0, 0).y > collapsedTop, "the page content moves down")
            shell.showHelp = false
            compare(box.height, 44)
            compare(more.caption, "more...")
        }

        function test_expandedHelpIsCappedByTheWindow() {
            launcherWindow.dpi = 2
            var panel = createTemporaryObject(panelComponent, root, { appDescription: longText(400) })
            shell.showHelp = true
            var box = child(panel, "descriptionBox")
            compare(box.height, 700 / 2 - 300)
            var scroll = child(panel, "descriptionScroll")
            scroll.Accessible.increaseAction()
            compare(scroll.flickableItem.contentY, 10, "the rest scrolls ten pixels a step")
        }

        function test_noActionButtons() {
            var panel = createTemporaryObject(panelComponent, root)
            var row = child(panel, "buttonRow")
            compare(row.desiredWidth, 0)
            compare(row.width, 0)
            var more = child(panel, "descriptionMoreButton")
            compare(more.x + more.width, child(panel, "descriptionBox").width)
        }

        function test_buttonsShareTheWidthWhenNarrow() {
            var panel = createTemporaryObject(panelComponent, root, { width: 500 })
            panel.customButtonText = "Custom action"
            panel.showCustomButton = true
            panel.showApplyButton = true
            panel.showDiscardButton = true
            panel.showDefaultButton = true
            var row = child(panel, "buttonRow")
            var more = child(panel, "descriptionMoreButton")
            compare(row.maxWidth, Math.floor(500 - more.width - 250))
            verify(row.shrinkButtons)
            compare(row.width, row.maxWidth)
            var names = ["customButton", "applyButton", "discardButton", "defaultButton"]
            var sum = 0
            for (var i = 0; i < names.length; ++i) {
                var b = child(panel, names[i])
                compare(b.width, row.maxWidth / 4)
                verify(!b.showCaption, names[i] + " hides its caption")
                sum += b.width
            }
            compare(sum, row.maxWidth)
            panel.width = 1600
            verify(!row.shrinkButtons)
            compare(child(panel, "applyButton").width, child(panel, "applyButton").implicitWidth)
        }

        function test_disabledCustomButtonsAreDimmed() {
            var panel = createTemporaryObject(panelComponent, root)
            panel.customButton.enabled = false
            panel.applyButton.enabled = false
            compare(panel.customButton.opacity, 0.5)
            compare(panel.applyButton.opacity, 1)
        }

        function test_actionButtonsReport() {
            var panel = createTemporaryObject(panelComponent, root)
            panel.customButtonText = "Identify"
            panel.showCustomButton = true
            panel.showApplyButton = true
            waitForRendering(panel)
            mouseClick(panel.applyButton)
            mouseClick(panel.customButton)
            compare(panel.log, ["apply", "custom"])
            compare(panel.customButton.Accessible.name, "Display - custom button - Identify")
            compare(panel.applyButton.Accessible.name, "Display - apply button")
            compare(child(panel, "dialogBox").Accessible.name, "Display dialog")
        }

        function test_dialogLayer() {
            var panel = createTemporaryObject(panelComponent, root)
            var dialog = child(panel, "dialogBox")
            panel.dialogText = "Apply the change?"
            panel.dialogButton1Text = "Yes"
            panel.showDialogPopup = true
            verify(dialog.visible)
            verify(!child(panel, "mainArea").enabled, "the description, buttons and page are disabled")
            panel.showDialogPopup = true
            verify(dialog.visible)
            waitForRendering(panel)
            mouseClick(child(dialog, "dialogButton1"))
            compare(panel.log, ["dialog1"])
            verify(!dialog.visible)
            panel.showDialog()
            panel.showDialogPopup = false
            verify(!dialog.visible)
        }

        function test_contentIsClippedToThePageArea() {
            var panel = createTemporaryObject(panelComponent, root)
            var area = child(panel, "pageArea")
            compare(child(panel, "content").parent, area)
            verify(area.clip)
            compare(area.y, 44)
            panel.appTitle = "Title"
            panel.appIconColor = true
            compare(area.y, 44)
        }
    }
}
