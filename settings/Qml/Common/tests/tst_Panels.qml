import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common"

// Rounded panels, their shadow and texture size, and the column search of the
// flexible column flow.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: QtObject {
        property int uiId: 12
        property real dpi: 2.0
        property bool keyboardUsed: false
    }

    RoundedPanel {
        id: panel
        width: 1200
        height: 300
        Rectangle { id: content; anchors.fill: parent; color: "red" }
    }

    RoundedPanel {
        id: squarePanel
        width: 100
        height: 50
        rounded: false
        hasShadow: true
        Rectangle { anchors.fill: parent; color: "red" }
    }

    FlexibleColumnFlow {
        id: flow4
        maxColumns: 4
        width: 900
    }

    FlexibleColumnFlow {
        id: flow0
        width: 900
    }

    TestCase {
        name: "Panels"
        when: windowShown

        function visualOf(p) {
            return findChild(p, "visual")
        }

        function test_maskedPanel() {
            verify(panel.isMaskUsed)
            verify(content.parent === visualOf(panel), "declared children land in the content item")
            compare(visualOf(panel).opacity, 0)
            verify(visualOf(panel).layer.enabled)
            compare(visualOf(panel).layer.textureSize, Qt.size(4096, 1200))
            compare(String(findChild(panel, "cornerMask").source), "qrc:/img/round_corner_mask.png")
            panel.roundedBottom = true
            compare(String(findChild(panel, "cornerMask").source), "qrc:/img/round_corner_mask_bottom.png")
            panel.roundedBottom = false
        }

        function test_directPanelAndSquareShadow() {
            verify(!squarePanel.isMaskUsed)
            compare(visualOf(squarePanel).opacity, 1)
            verify(!visualOf(squarePanel).layer.enabled)
            verify(visualOf(squarePanel).clip)
            var shadow = findChild(squarePanel, "shadow")
            compare(String(shadow.source), "qrc:/img/shadow_square.png")
            compare(shadow.anchors.margins, -14)
            var p = shadow.mapToItem(squarePanel, 0, 0)
            compare(p.x, -14)
            compare(shadow.width, 128)
            compare(shadow.border.left, 24)
            squarePanel.rounded = true
            compare(String(shadow.source), "qrc:/img/shadow.png")
            // A square panel that turns round gets its corner mask then.
            compare(String(findChild(squarePanel, "cornerMask").source), "qrc:/img/round_corner_mask.png")
            verify(visualOf(squarePanel).layer.enabled)
            squarePanel.rounded = false
        }

        function test_textureAtLogicalSizeAt96Dpi() {
            launcherWindow.dpi = 1.0
            compare(visualOf(panel).layer.textureSize, Qt.size(1200, 300))
            launcherWindow.dpi = 2.0
        }

        function test_columnSearch_data() {
            return [
                { tag: "4 from 900", flow: flow4, width: 900, columns: 4, columnWidth: 225 },
                { tag: "grow to 6", flow: flow4, width: 1600, columns: 6, columnWidth: 266 },
                { tag: "shrink to 3", flow: flow4, width: 500, columns: 3, columnWidth: 166 },
                { tag: "shrink to 0", flow: flow4, width: 100, columns: 0, columnWidth: 100 },
                { tag: "5 from 900", flow: flow0, width: 900, columns: 5, columnWidth: 180 },
                { tag: "4 from 600", flow: flow0, width: 600, columns: 4, columnWidth: 150 },
            ]
        }

        function test_columnSearch(data) {
            data.flow.width = data.width
            compare(data.flow.columns, data.columns)
            compare(data.flow.columnWidth, data.columnWidth)
        }

        function test_boundsChangeWaitsForWidthChange() {
            flow4.width = 900
            flow4.maxColumnWidth = 200
            compare(flow4.columns, 4)
            flow4.width = 901
            compare(flow4.columns, 5)
            flow4.maxColumnWidth = 300
        }

    }
}
