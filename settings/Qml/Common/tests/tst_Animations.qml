import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Common/Animation"

// Shared durations and easing, zero durations in benchmark mode, and the page
// slide driven by a page model.
Item {
    id: root
    width: 400
    height: 300

    property var launcherWindow: QtObject {
        property int uiId: 12
        property real height: 900
        property real dpi: 1.5
    }
    property var appConfig: benchmarkConfig

    QtObject {
        id: benchmarkConfig
        property bool benchmarkMode: false
        property bool useLargerFont: false
        property bool useAnimationWorkaround: false
    }

    QuickNumberAnimation { id: quickNumber }
    QuickColorAnimation { id: quickColor }
    LongNumberAnimation { id: longNumber }
    QuickNumberAnimation { id: custom; defaultDuration: 300 }

    QtObject {
        id: pageModel
        property bool visible: false
        signal show()
        signal hide()
    }

    Rectangle {
        id: page
        width: 100
        height: 100
    }

    AppPageAnimation {
        id: pageAnimation
        viewModel: pageModel
        viewTarget: page
    }

    Rectangle { id: unmanaged; width: 10; height: 10 }

    property var shell: QtObject { property bool visible: true }
    DotsAnimation { id: dots; width: 200; height: 100 }
    AppPageAnimation { id: manual; viewTarget: unmanaged; yIn: 20 }

    TestCase {
        name: "Animations"
        when: windowShown

        function cleanup() {
            benchmarkConfig.benchmarkMode = false
        }

        function test_durationsAndEasing() {
            compare(quickNumber.duration, 200)
            compare(quickNumber.easing.type, Easing.InOutCubic)
            compare(quickColor.duration, 200)
            compare(quickColor.easing.type, Easing.OutCubic)
            compare(longNumber.duration, 500)
            compare(longNumber.easing.type, Easing.InOutCubic)
            compare(custom.duration, 300)
        }

        function test_benchmarkModeRunsInstantly() {
            benchmarkConfig.benchmarkMode = true
            compare(quickNumber.duration, 0)
            compare(quickColor.duration, 0)
            compare(longNumber.duration, 0)
            compare(custom.duration, 0)
        }

        function test_pageSlide() {
            compare(pageAnimation.yOut, -600, "one window height above, in logical pixels")
            compare(page.y, -600, "a page starts above the window")
            verify(!page.visible)
            pageModel.show()
            verify(page.visible, "visible at once")
            compare(pageAnimation.state, "appIn")
            tryCompare(page, "y", 0, 1500)
            compare(page.opacity, 1)
            pageModel.hide()
            verify(page.visible, "stays visible while it slides out")
            tryCompare(page, "visible", false, 1500)
            compare(page.y, -600)
            compare(page.opacity, 0)
        }

        function test_pageSlideInBenchmarkMode() {
            benchmarkConfig.benchmarkMode = true
            pageModel.visible = true
            pageModel.visibleChanged()
            wait(0)
            tryCompare(page, "y", 0, 100)
            compare(page.opacity, 1)
            pageModel.visible = false
            pageModel.visibleChanged()
            tryCompare(page, "visible", false, 100)
        }

        function test_dotsSweepOnlyWhileShellVisibleOutsideBenchmark() {
            var timer = findChild(dots, "bgAnimationTimer")
            verify(timer.running)
            compare(timer.interval, 5000)
            root.shell.visible = false
            verify(!timer.running)
            root.shell.visible = true
            benchmarkConfig.benchmarkMode = true
            verify(!timer.running)
            benchmarkConfig.benchmarkMode = false
            var band = findChild(dots, "bgAnimationOverlayImage")
            timer.triggered()
            tryCompare(band, "x", 200, 1500)
            timer.triggered()
            tryCompare(band, "x", -band.width, 1500)
        }

        function test_withoutModelOnlyFunctionsDrive() {
            verify(!unmanaged.visible)
            manual.animateAppIn()
            manual.animateAppIn()
            tryCompare(unmanaged, "y", 20, 1500)
            compare(unmanaged.opacity, 1, "the first slide-in only moves an opaque page")
            manual.animateAppOut()
            tryCompare(unmanaged, "visible", false, 1500)
        }
    }
}
