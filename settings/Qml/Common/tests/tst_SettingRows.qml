import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.1
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The setting rows: the button row's texts, sizes and reports, the drop-down
// row opened by keyboard and mouse with its analytics order, and the toggle
// and radio rows with their exclusive group.
Item {
    id: root
    width: 600
    height: 500

    property var launcherWindow: FakeOwnerWindow { activateTarget: root.Window.window }
    property var shell: FakeShellModel {}
    property var order: []

    QkStyles { id: qkstyle }

    Connections {
        target: shell
        function onCalled(call) { root.order = root.order.concat([call[0] + ":" + call[4]]) }
    }

    Component {
        id: buttonRowComponent
        ComboBoxButton { width: 300; caption: "Save Folder"; analyticsFeatureName: "folder"; analyticsComponentID: "7" }
    }
    Component {
        id: dropDownComponent
        ComboBoxDropDown {
            width: 300
            caption: "Color depth"
            model: ["6 bpc", "8 bpc", "10 bpc", "12 bpc", "16 bpc"]
            menuItemHeight: 32
            analyticsFeatureName: "depth"
            analyticsComponentID: "12"
            analyticsKey: "k"
            enableAnalyticsTracking: true
            Accessible.name: "ColorDepth - comboboxdropdown button"
            onActivated: root.order = root.order.concat(["page:" + menuIndex])
        }
    }
    Component {
        id: toggleComponent
        ComboBoxToggle {
            width: 300
            text: "Instant replay"
            analyticsFeatureName: "replay"
            analyticsComponentID: "9"
            enableAnalyticsTracking: true
            onButtonClicked: {
                root.order = root.order.concat(["page"])
                checked = !checked
            }
        }
    }
    Component {
        id: radioPairComponent
        Column {
            property alias first: first
            property alias second: second
            ExclusiveGroup { id: group }
            ComboBoxRadioButton { id: first; width: 300; text: "Balanced"; exclusiveGroup: group; checked: true; onButtonClicked: checked = true }
            ComboBoxRadioButton { id: second; width: 300; text: "Quality"; exclusiveGroup: group; onButtonClicked: checked = true }
        }
    }

    Component {
        id: togglePairComponent
        Column {
            property alias first: first
            property alias second: second
            ExclusiveGroup { id: toggleGroup }
            ComboBoxToggle { id: first; width: 300; text: "Mode A"; exclusiveGroup: toggleGroup; checked: true; onButtonClicked: checked = true }
            ComboBoxToggle { id: second; width: 300; text: "Mode B"; exclusiveGroup: toggleGroup; onButtonClicked: checked = true }
        }
    }

    TestCase {
        name: "SettingRows"
        when: windowShown

        function init() {
            root.order = []
            shell.reset()
            launcherWindow.reset()
            launcherWindow.dpi = 1
            root.Window.window.requestActivate()
            tryVerify(function() { return root.Window.window.active }, 5000)
            mouseMove(root, 590, 490)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_buttonRowTextsAndTooltip_data() {
            return [
                { tag: "value", value: "C:/Videos", addon: "", tooltip: "Save Folder\nC:/Videos", valueShown: true },
                { tag: "no value", value: "", addon: "", tooltip: "Save Folder", valueShown: false },
                { tag: "add-on only", value: "", addon: "MB", tooltip: "Save Folder", valueShown: true },
                { tag: "value with add-on", value: "50", addon: "MB", tooltip: "Save Folder\n50MB", valueShown: true },
            ]
        }

        function test_buttonRowTextsAndTooltip(data) {
            var row = createTemporaryObject(buttonRowComponent, root, { selectedItemString: data.value, selectedItemAddonString: data.addon })
            compare(row.tooltip, data.tooltip)
            compare(child(row, "selectedItemText").visible, data.valueShown)
            compare(child(row, "selectedItemText").text, data.value + " " + data.addon)
            compare(row.implicitHeight, 64)
            row.caption2 = "Second"
            compare(row.tooltip.split("\n")[1], "Second")
            row.caption = "   "
            verify(!child(row, "textCaption").visible, "a caption of spaces is hidden")
        }

        function test_buttonRowLeftImageAndCentring() {
            var row = createTemporaryObject(buttonRowComponent, root, { selectedItemString: "x" })
            compare(child(row, "textCaption").x, 16)
            compare(child(row, "textCaption").width, 300 - 48)
            var plain = row.implicitWidth
            // The natural width of the wider of caption and value, with margins.
            verify(plain > 32)
            compare(plain, Math.max(child(row, "textCaption").implicitWidth,
                                    child(row, "selectedItemText").implicitWidth) + 32)
            row.showLeftImage = true
            verify(!child(row, "leftImage").visible, "no source: no image")
            compare(child(row, "textCaption").x, 42)
            compare(child(row, "selectedItemText").x, 42)
            compare(row.implicitWidth, plain + 32)
            row.showLeftImage = false
            row.centerCaption = true
            compare(child(row, "textCaption").x, 24)
            compare(child(row, "textCaption").horizontalAlignment, Text.AlignHCenter)
            compare(child(row, "selectedItemText").horizontalAlignment, Text.AlignLeft)
        }

        function test_buttonRowReports() {
            var row = createTemporaryObject(buttonRowComponent, root)
            shell.reset()
            row.selectedItemString = "a"
            compare(shell.calls, [], "tracking off: no report")
            row.enableAnalyticsTracking = true
            row.selectedItemString = "b"
            compare(shell.calls, [["data", "7", "", "folder", "b"]])
            shell.reset()
            row.updateAnalyticDataOnRequest = true
            row.selectedItemString = "c"
            row.selectedItemString = "d"
            row.selectedItemString = "e"
            compare(shell.calls, [], "on request: changes alone report nothing")
            row.updateAnalyticDataifRequested = true
            compare(shell.calls, [["data", "7", "", "folder", "e"]])
            compare(row.updateAnalyticDataifRequested, false)
        }

        function test_buttonRowDisabled() {
            var row = createTemporaryObject(buttonRowComponent, root, { enabled: false })
            tryVerify(function() { return Qt.colorEqual(child(row, "bgRect").color, qkstyle.style.disabledColorAlt) }, 1000)
            var clicks = 0
            row.buttonClicked.connect(function() { clicks += 1 })
            mouseClick(row)
            compare(clicks, 0)
        }

        function test_dropDownKeysAtBothEnds() {
            var row = createTemporaryObject(dropDownComponent, root)
            var face = child(row, "textButton")
            compare(face.selectedItemString, "6 bpc")
            face.forceActiveFocus()
            shell.reset()
            root.order = []
            keyClick(Qt.Key_Up)
            compare(root.order, [], "Up at 0: no change, no signal, no report")
            row.currentIndex = 4
            keyClick(Qt.Key_Down)
            compare(root.order, [], "Down at the last entry does nothing")
            row.currentIndex = 2
            keyClick(Qt.Key_Down)
            compare(row.currentIndex, 3)
            compare(root.order, ["data:12 bpc", "page:3"], "the row reports before the page's handler")
            compare(face.selectedItemString, "12 bpc")
        }

        function test_dropDownOpenedByKeyboardAndMouse() {
            var row = createTemporaryObject(dropDownComponent, root, { x: 10, y: 20 })
            var face = child(row, "textButton")
            face.forceActiveFocus()
            shell.reset()
            root.order = []
            keyClick(Qt.Key_Space)
            var menu = child(row, "popupMenu").Window.window
            tryVerify(function() { return menu.visible && menu.active }, 5000, "Space opens the list")
            compare(menu.x, 100 + 10)
            compare(menu.y, 50 + 20 + 64)
            compare(menu.width, 300)
            compare(menu.height, 150)
            compare(root.order, ["state:8"], "the face button reports the touch")
            waitForRendering(menu.contentItem)
            mouseClick(findChild(menu.contentItem, "menuItem1"))
            verify(!menu.visible)
            compare(row.currentIndex, 1)
            compare(root.order, ["state:8", "data:8 bpc", "page:1"])
            wait(220)
            mouseClick(face)
            tryVerify(function() { return menu.visible && menu.active }, 5000, "a click opens the list")
            child(menu.contentItem, "popupMenu").Keys.escapePressed({ key: Qt.Key_Escape, accepted: false })
            verify(!menu.visible)
            compare(row.currentIndex, 1)
        }

        function test_dropDownReportsOnlyWhenItCan_data() {
            return [
                { tag: "no feature name", props: { analyticsFeatureName: "" } },
                { tag: "invisible", props: { visible: false } },
                { tag: "tracking off", props: { enableAnalyticsTracking: false } },
            ]
        }

        function test_dropDownReportsOnlyWhenItCan(data) {
            var row = createTemporaryObject(dropDownComponent, root, data.props)
            shell.reset()
            row.activated(1)
            compare(shell.calls, [])
        }

        function test_dropDownNamesAndWidth() {
            var row = createTemporaryObject(dropDownComponent, root)
            compare(row.implicitWidth, Math.max(50, child(row, "textButton").implicitWidth + 50))
            compare(row.implicitHeight, 64)
            compare(row.menuAccessibleName(), "ColorDepth - menu")
            compare(child(row, "popupMenu").Accessible.name, "ColorDepth - menu")
            row.Accessible.name = "Plain"
            compare(row.menuAccessibleName(), "Plain - menu")
            compare(child(row, "textButton").Accessible.description, "6 bpc")
            row.selectedItemString = "Custom"
            row.currentIndex = 2
            compare(child(row, "textButton").selectedItemString, "Custom", "a page's value replaces the binding")
        }

        function test_toggleReportsTheShownStateFirst() {
            var row = createTemporaryObject(toggleComponent, root)
            root.order = []
            mouseClick(row)
            verify(row.checked)
            compare(child(row, "checkedText").text, "On")
            compare(root.order, ["state:8", "data:Off", "page"])
        }

        function test_toggleTooltipAndTexts() {
            var row = createTemporaryObject(toggleComponent, root)
            compare(row.tooltip, "Instant replay\nOff")
            row.text2 = "Second"
            compare(row.tooltip, "Instant replay\nSecond\nOff")
            row.showCheckedText = false
            verify(!child(row, "checkedText").visible)
            compare(row.tooltip, "Instant replay\nSecond\nOff")
            compare(row.implicitWidth, 200)
            compare(row.implicitHeight, 64)
        }

        function test_toggleIconAndStyles() {
            var row = createTemporaryObject(toggleComponent, root, { icon: "image://iconsheet/play" })
            var bg = child(row, "backGroundImage")
            compare(child(row, "textColumn").x, 16)
            row.iconVisible = true
            compare(child(row, "iconBox").x, 10)
            compare(child(row, "iconBox").width, 32)
            compare(child(row, "textColumn").x, 58)
            // The icon is made once it shows, with the row's picture and size.
            var image = child(child(row, "iconBox"), "iconImage")
            compare(String(image.source), "image://iconsheet/play")
            compare(image.width, 16)
            row.iconSize = 24
            compare(image.width, 24)
            // The switch look by default, the plain check box without it.
            var box = child(row, "checkBox")
            child(box, "knobBg")
            verify(!findChild(box, "checkedPicture"))
            row.isToggleStyle = false
            child(box, "checkedPicture")
            // The loader lets go of the switch with the next turn.
            tryVerify(function() { return !findChild(box, "knobBg") })
            row.isToggleStyle = true
            child(box, "knobBg")
        }

        function test_toggleDisabled() {
            var row = createTemporaryObject(toggleComponent, root, { enabled: false })
            root.order = []
            verify(!child(row, "checkBox").visible)
            verify(Qt.colorEqual(child(row, "textId").color, qkstyle.style.textWhiteColor))
            verify(Qt.colorEqual(child(row, "checkedText").color, qkstyle.style.textWhiteColor))
            mouseClick(row)
            compare(root.order, [])
            verify(!row.checked)
        }

        function test_radioRowsInOneGroup() {
            var pair = createTemporaryObject(radioPairComponent, root)
            verify(pair.first.checked && !pair.second.checked)
            compare(pair.first.Accessible.name, "Balanced_$_true")
            mouseClick(pair.second)
            verify(pair.second.checked)
            verify(!pair.first.checked, "the group clears the other row")
            compare(pair.first.Accessible.name, "Balanced_$_false")
            pair.first.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(pair.first.checked && !pair.second.checked)
        }

        // The state picture fades to the chosen row's picture and shows
        // itself to assistive tools as a radio button of that state.
        function test_radioPictureFollowsTheGroup() {
            var pair = createTemporaryObject(radioPairComponent, root)
            var first = child(pair.first, "radioButton"), second = child(pair.second, "radioButton")
            compare(first.Accessible.role, Accessible.RadioButton)
            verify(first.Accessible.checkable)
            verify(first.Accessible.checked && !second.Accessible.checked)
            tryCompare(child(first, "radioSelectedIcon"), "opacity", 1, 2000)
            compare(child(first, "radioIcon").opacity, 0)
            compare(child(second, "radioSelectedIcon").opacity, 0)
            mouseClick(pair.second)
            tryCompare(child(second, "radioSelectedIcon"), "opacity", 1, 2000)
            tryCompare(child(first, "radioSelectedIcon"), "opacity", 0, 2000)
            compare(child(first, "radioIcon").opacity, 1)
            verify(second.Accessible.checked && !first.Accessible.checked)
            compare(child(second, "radioSelectedIcon").width, 16)
        }

        function test_toggleRowsInOneGroup() {
            var pair = createTemporaryObject(togglePairComponent, root)
            verify(pair.first.checked && !pair.second.checked)
            mouseClick(pair.second)
            verify(pair.second.checked)
            verify(!pair.first.checked, "the group turns the other row off")
            compare(child(pair.first, "checkedText").text, "Off")
            compare(child(pair.second, "checkedText").text, "On")
        }

        function test_radioTextKeepsTwoLines() {
            var pair = createTemporaryObject(radioPairComponent, root)
            pair.first.text = "A long option text that needs a lot of room and wraps onto more lines than the row allows to show at once"
            var text = child(pair.first, "textId")
            compare(text.lineCount, 2)
            verify(text.truncated)
            compare(pair.first.tooltip, pair.first.text)
        }
    }
}
