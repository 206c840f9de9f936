import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// Layout, colours and reports of the square, toggle, icon-pill and small icon
// buttons.
Item {
    id: root
    width: 600
    height: 400

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}
    property var order: []

    QkStyles { id: qkstyle }

    Component {
        id: squareComponent
        SquareButton { height: 64; icon: "image://iconsheet/play" }
    }
    Component {
        id: square2Component
        SquareButton2 { height: 48; width: 200 }
    }
    Component {
        id: toggleComponent
        SquareButtonToggle {
            width: 240
            height: 48
            caption: "Overlay"
            analyticsFeatureName: "overlay"
            analyticsComponentID: "74"
            onButtonClicked: {
                root.order = root.order.concat(["page"])
                checked = !checked
            }
        }
    }
    Component {
        id: iconPillComponent
        SquareButtonIcon { height: 32; caption: "Reset"; icon: "image://iconsheet/reset" }
    }
    Component {
        id: smallIconComponent
        SmallIconButton { width: 40; height: 40; icon: "image://iconsheet/back" }
    }

    TestCase {
        name: "SquareButtons"
        when: windowShown

        function init() {
            root.order = []
            shell.reset()
            shell.isWorkstation = false
            launcherWindow.reset()
            mouseMove(root, 590, 390)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_squareButtonEmptyCaption() {
            var button = createTemporaryObject(squareComponent, root, { width: 100 })
            compare(button.desiredWidth, 32 + 22)
            compare(button.implicitWidth, 54)
            compare(child(button, "iconRect").x, (100 - 32 - 4) / 2)
        }

        function test_squareButtonCaptionFits() {
            var button = createTemporaryObject(squareComponent, root, { caption: "Record" })
            button.width = button.desiredWidth
            verify(button.canFitText)
            verify(button.showCaption)
            var measure = button.desiredWidth - 32 - 16 - 4 - 2
            verify(Math.abs(child(button, "iconRect").x - (button.width - 32 - measure - 4) / 2) < 1, "icon and caption centred together")
            button.width = button.desiredWidth - 2
            verify(!button.canFitText)
            verify(!button.showCaption, "the caption hides when it does not fit")
            compare(child(button, "iconRect").x, (button.width - 32) / 2, "the icon centres")
            button.hideCaptionIfTooLong = false
            verify(button.showCaption)
            compare(child(button, "iconRect").x, 8)
            compare(child(button, "textCaption").elide, Text.ElideRight)
        }

        function test_squareButtonCaptionLinesAndTooltip() {
            var button = createTemporaryObject(squareComponent, root, { caption: "Record", width: 200 })
            compare(button.tooltip, "Record")
            compare(button.Accessible.name, "Record")
            verify(!child(button, "textCaption2").visible)
            button.caption2 = "Second"
            verify(child(button, "textCaption2").visible)
            compare(child(button, "textCaption2").font.pixelSize, 10)
            compare(child(button, "textCaption").font.pixelSize, 11)
        }

        function test_squareButtonDisabledColours() {
            var button = createTemporaryObject(squareComponent, root, { caption: "Record", width: 200, enabled: false,
                                                                        fgColor: "#ff101010", fgDisabledColor: "#ff202020" })
            verify(Qt.colorEqual(child(button, "textCaption").color, "#ff202020"))
            verify(Qt.colorEqual(child(button, "iconRect").iconOverlayColor, "#ff101010"))
        }

        function test_squareButtonHoverUsesSkinColour() {
            var button = createTemporaryObject(squareComponent, root, { caption: "Record", width: 200 })
            mouseMove(button, 20, 20)
            verify(button.isButtonHover)
            verify(button.hasShadow)
            // The test skin sets HoverColor; the background fades to it.
            tryVerify(function() { return Qt.colorEqual(child(button, "bgRect").color, "#ff00ff00") }, 1000)
        }

        function test_square2CaptionPositions_data() {
            return [
                { tag: "bar at left", bar: true, bottom: false, left: 0, x: 24 },
                { tag: "bar at left with icon", bar: true, bottom: false, left: 24, x: 48 },
                { tag: "bar at bottom", bar: true, bottom: true, left: 0, x: 8 },
                { tag: "no bar", bar: false, bottom: false, left: 0, x: 0 },
                { tag: "no bar with icon", bar: false, bottom: true, left: 24, x: 24 },
            ]
        }

        function test_square2CaptionPositions(data) {
            var button = createTemporaryObject(square2Component, root, {
                caption: "Caption", showGradientBar: data.bar, showGradientBarAtBottom: data.bottom,
                leftIconWidth: data.left })
            compare(child(button, "textRect").x, data.x)
            compare(child(button, "gradientBar").visible, data.bar && !data.bottom)
            compare(child(button, "gradientBarBottom").visible, data.bar && data.bottom)
        }

        function test_square2WidthsAndRightText() {
            var button = createTemporaryObject(square2Component, root, { caption: "Caption" })
            var measured = child(button, "textCaption").textMeasureWidth
            compare(button.desiredWidth, Math.floor(measured + 8 + 16 + 0 + 0 + 1))
            compare(button.captionRightMargin, 0)
            button.captionRight = "ON"
            verify(button.captionRightMargin > 0)
            var textRect = child(button, "textRect")
            compare(textRect.x + textRect.width, 200 - button.captionRightMargin - 8)
            button.showGradientBarAtBottom = true
            compare(button.desiredWidth, Math.floor(measured + 16 + 1))
        }

        function test_square2AccentFollowsWorkstation() {
            var button = createTemporaryObject(square2Component, root, { caption: "Caption" })
            compare(button.fgGradient, "red")
            compare(button.toggleBarColor, "redFlat")
            shell.isWorkstation = true
            compare(button.fgGradient, "blue")
            compare(button.toggleBarColor, "blue")
        }

        function test_square2ScrollsWhileTooltipShows() {
            var button = createTemporaryObject(square2Component, root, {
                width: 60, caption: "A caption much too long for this button" })
            var caption = child(button, "textCaption")
            verify(caption.scroll_distance > 0)
            button.showTooltip()
            compare(findChild(caption, "qktext").elide, Text.ElideNone, "scrolling")
            compare(launcherWindow.lastTooltip, "A caption much too long for this button")
        }

        function test_toggleReportsTheNewValueBeforeThePage() {
            var toggle = createTemporaryObject(toggleComponent, root, { enableAnalyticsTracking: true })
            shell.reset()
            var noteReport = function(call) { root.order = root.order.concat([call[0] + ":" + call[4]]) }
            shell.called.connect(noteReport)
            mouseClick(toggle)
            verify(toggle.checked)
            mouseClick(toggle)
            verify(!toggle.checked)
            shell.called.disconnect(noteReport)
            compare(root.order, ["state:8", "data:On", "page", "state:8", "data:Off", "page"])
            compare(shell.calls[1], ["data", "74", "", "overlay", "On"])
        }

        function test_toggleWithoutTrackingOrHidden() {
            var toggle = createTemporaryObject(toggleComponent, root)
            shell.reset()
            mouseClick(toggle)
            compare(shell.calls.length, 1)
            compare(shell.calls[0][0], "state")
            var tracked = createTemporaryObject(toggleComponent, root, { enableAnalyticsTracking: true, visible: false })
            shell.reset()
            tracked.doButtonClick()
            compare(shell.calls.length, 0)
            verify(tracked.checked, "the page's handler still ran")
        }

        function test_toggleStyles_data() {
            return [
                { tag: "toggle", style: "toggle", right: 32, indicator: "toggleGraphics" },
                { tag: "checkmark", style: "checkmark", right: 32, indicator: "checkmarkGraphics" },
                { tag: "expander", style: "expander", right: 32, indicator: "expanderGraphics" },
                { tag: "text", style: "text", right: 0, indicator: "" },
                { tag: "bar", style: "bar", right: 0, indicator: "" },
                { tag: "none", style: "none", right: 0, indicator: "" },
                { tag: "unknown", style: "sparkle", right: 32, indicator: "" },
            ]
        }

        function test_toggleStyles(data) {
            var toggle = createTemporaryObject(toggleComponent, root, { toggleStyle: data.style, checked: true })
            compare(toggle.rightIconWidth, data.right)
            var names = ["toggleGraphics", "checkmarkGraphics", "expanderGraphics"]
            for (var i = 0; i < names.length; ++i)
                compare(child(toggle, names[i]).visible, names[i] === data.indicator, names[i])
            compare(toggle.captionRight, data.style === "text" ? "ON" : "")
            compare(toggle.Accessible.checked, true)
        }

        function test_toggleUncheckedLooks() {
            var bar = createTemporaryObject(toggleComponent, root, { toggleStyle: "bar" })
            compare(bar.fgGradient, "gray")
            verify(Qt.colorEqual(bar.fgColor, qkstyle.style.textLightGrayColor))
            bar.checked = true
            compare(bar.fgGradient, "red")
            verify(Qt.colorEqual(bar.fgColor, qkstyle.style.textLightColor))
            var sw = createTemporaryObject(toggleComponent, root, { toggleStyle: "toggle" })
            compare(child(sw, "toggleKnob").x, 0)
            sw.checked = true
            compare(child(sw, "toggleKnob").x, 16)
            var text = createTemporaryObject(toggleComponent, root, { toggleStyle: "text" })
            compare(text.captionRight, "OFF")
        }

        function test_iconPill() {
            var pill = createTemporaryObject(iconPillComponent, root)
            var measured = child(pill, "textCaption").textMeasureWidth
            compare(pill.desiredWidth, Math.floor(measured + 16 + 24 + 1))
            compare(child(pill, "textRect").x, 24)
            compare(pill.captionFont.pixelSize, 10)
            compare(pill.bgGradient, "none")
        }

        function test_smallIconButtonGlow() {
            var button = createTemporaryObject(smallIconComponent, root)
            var glow = child(button, "glowEffect")
            compare(child(button, "iconImage").width, 32, "8 pixels smaller than the button")
            mouseMove(button, 20, 20)
            compare(button.state, "mouse-over")
            mousePress(button, 20, 20)
            compare(button.state, "mouse-pressed")
            mouseRelease(button, 20, 20)
            mouseMove(root, 590, 390)
            button.forceActiveFocus()
            compare(button.state, "focused")
            button.glowColor = "transparent"
            verify(!glow.visible)
            button.iconWidth = 12
            button.width = 80
            compare(child(button, "iconImage").width, 12)
        }
    }
}
