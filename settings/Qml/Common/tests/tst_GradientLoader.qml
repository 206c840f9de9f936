import QtQuick 2.7
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Common/Styles"

// The named two-stop gradients: every name in both themes, transparency for
// a name the themes do not know, and a repaint when the theme or the name
// changes.
Item {
    id: root
    width: 200
    height: 100

    property var launcherWindow: FakeShellWindow {}
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    QkStyles { id: qkstyle }

    Rectangle {
        id: painted
        anchors.fill: parent
        gradient: GradientLoader { id: loader }
    }

    TestCase {
        name: "GradientLoader"
        when: windowShown

        function cleanup() {
            launcherWindow.uiId = 12
            loader.gradientColor = "none"
        }

        function stops() { return [loader.stops[0].color, loader.stops[1].color] }

        function test_names_data() {
            var names = [["none", "None"], ["red", "Red"], ["redFlat", "RedFlat"], ["blue", "Blue"],
                         ["dark", "Dark"], ["light", "Light"], ["gray", "Gray"], ["grayFlat", "GrayFlat"]]
            var rows = []
            for (var i = 0; i < names.length; ++i) {
                rows.push({ tag: "main " + names[i][0], uiId: 12, name: names[i][0], key: names[i][1] })
                rows.push({ tag: "popup " + names[i][0], uiId: 32, name: names[i][0], key: names[i][1] })
            }
            return rows
        }

        function test_names(data) {
            launcherWindow.uiId = data.uiId
            loader.gradientColor = data.name
            var theme = data.uiId === 32 ? qkstyle.stylev3 : qkstyle.stylev1
            compare(qkstyle.style, theme)
            compare(loader.stops.length, 2)
            compare([loader.stops[0].position, loader.stops[1].position], [0, 1])
            verify(Qt.colorEqual(loader.stops[0].color, theme["gradient" + data.key + "0Color"]))
            verify(Qt.colorEqual(loader.stops[1].color, theme["gradient" + data.key + "1Color"]))
        }

        function test_popupEdges() {
            launcherWindow.uiId = 32
            loader.gradientColor = "none"
            verify(Qt.colorEqual(stops()[0], "#00000000") && Qt.colorEqual(stops()[1], "#00000000"))
            loader.gradientColor = "grayFlat"
            verify(Qt.colorEqual(stops()[0], stops()[1]), "a flat gradient has one colour at both ends")
        }

        function test_unknownNameIsTransparent() {
            for (var uiId of [12, 32]) {
                launcherWindow.uiId = uiId
                loader.gradientColor = "purple"
                verify(Qt.colorEqual(stops()[0], "#00000000"))
                verify(Qt.colorEqual(stops()[1], "#00000000"))
            }
        }

        function test_repaintsOnThemeAndNameChanges() {
            loader.gradientColor = "red"
            verify(Qt.colorEqual(stops()[0], qkstyle.stylev1.gradientRed0Color))
            launcherWindow.uiId = 32
            verify(Qt.colorEqual(stops()[0], qkstyle.stylev3.gradientRed0Color))
            verify(!Qt.colorEqual(qkstyle.stylev1.gradientRed0Color, qkstyle.stylev3.gradientRed0Color))
            loader.gradientColor = "blue"
            verify(Qt.colorEqual(stops()[1], qkstyle.stylev3.gradientBlue1Color))
            // A theme value that changes repaints at once too.
            qkstyle.stylev3.gradientBlue1Color = "#ff010203"
            verify(Qt.colorEqual(stops()[1], "#ff010203"))
        }
    }
}
