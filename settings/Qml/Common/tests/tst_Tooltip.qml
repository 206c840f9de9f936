import QtQuick 2.3
import QtQuick.Window 2.1
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The tool-tip window's size at several scale factors, its placement and the
// application window's use of it; the marquee text's one-off scroll.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: null

    QkStyles { id: qkstyle }

    Component {
        id: tooltipComponent
        Tooltip {}
    }

    Component {
        id: measureComponent
        QkText { font.pixelSize: qkstyle.style.defaultFontSize }
    }

    Component {
        id: shellWindowComponent
        QkApplicationWindow { width: 200; height: 100 }
    }

    TextMarquee {
        id: marquee
        width: 100
        text: "A caption that is far too long for its button"
    }

    TextMarquee {
        id: fitting
        width: 400
        text: "Short"
    }

    TextMarquee {
        id: empty
        width: 100
        text: ""
    }

    TestCase {
        name: "Tooltip"
        when: windowShown

        function oneLineWidth(text) {
            var measure = createTemporaryObject(measureComponent, root, { text: text })
            return measure.implicitWidth
        }

        function test_shortTextStaysOnOneLine() {
            var tt = createTemporaryObject(tooltipComponent, root, { tooltip: "Short tip" })
            var w = oneLineWidth("Short tip")
            verify(Math.abs(tt.width - (Math.min(w, 400) + 1 + 8)) < 1, tt.width + " for " + w)
            verify(tt.height < 2 * (oneLineWidthHeight() + 8), "one line")
            compare(tt.flags & Qt.Popup, Qt.Popup)
            verify(!tt.visible)
        }

        function oneLineWidthHeight() {
            return createTemporaryObject(measureComponent, root, { text: "X" }).implicitHeight
        }

        function test_longTextWrapsAt401() {
            var text = "word "
            for (var i = 0; i < 7; ++i)
                text = text + text
            var tt = createTemporaryObject(tooltipComponent, root, { tooltip: text })
            compare(tt.width, 401 + 8)
            verify(tt.height > 3 * oneLineWidthHeight(), "wrapped into several lines")
        }

        function test_emptyTextGivesNinePixelBox() {
            var tt = createTemporaryObject(tooltipComponent, root, { tooltip: "" })
            compare(tt.width, 9)
        }

        function test_scaledWindow() {
            var tt = createTemporaryObject(tooltipComponent, root, { tooltip: "Short tip", windowDPI: 1.5 })
            var w = oneLineWidth("Short tip")
            verify(Math.abs(tt.width - (Math.min(w, 400) + 9) * 1.5) < 1, tt.width + " for " + w)
        }

        function test_popupPlacesAndShows() {
            var tt = createTemporaryObject(tooltipComponent, root, { tooltip: "tip" })
            tt.popup(120, 340)
            compare(tt.x, 120)
            compare(tt.y, 340)
            verify(tt.visible)
            tt.popup(10, 20)
            compare(tt.x, 10)
            tt.close()
            verify(!tt.visible)
        }

        function test_shellWindowOwnsOneTooltip() {
            var window = createTemporaryObject(shellWindowComponent, root)
            verify(window)
            window.showTooltip("first")
            window.showTooltip("second")
            window.hideTooltip()
            window.hideTooltip()
            compare(window.tooltipText, "", "the main window keeps no tooltip text")
        }

        function test_marqueeScrollsOnceAndSnapsBack() {
            var distance = marquee.scroll_distance
            compare(distance, Math.floor(marquee.textMeasureWidth - 100 + 16))
            compare(marquee.scroll_time, Math.floor(distance / 100 * 1000))
            var text = findChild(marquee, "qktext")
            compare(text.elide, Text.ElideRight)
            marquee.scroll()
            compare(text.elide, Text.ElideNone)
            marquee.scroll()
            tryCompare(text, "x", -distance, Math.max(marquee.scroll_time, 500) + 500)
            tryCompare(text, "x", 0, 1600)
            compare(text.elide, Text.ElideRight)
        }

        function test_marqueeAtRest() {
            compare(fitting.scroll_distance, 0)
            fitting.scroll()
            compare(findChild(fitting, "qktext").x, 0)
            compare(empty.height, 0)
            marquee.wrapMode = Text.WordWrap
            compare(marquee.scroll_distance, 0, "only single-line text scrolls")
            marquee.wrapMode = Text.NoWrap
        }
    }
}
