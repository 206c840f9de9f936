import QtQuick 2.3
import QtQuick.Controls 1.2
import QtGraphicalEffects 1.0
import QkQml 1.0

// Decorative sweep over tiled dots; stopped in benchmark mode and while the
// shell is hidden.
Item {
    id: dotsRoot

    readonly property bool benchmark: typeof appConfig !== "undefined" && appConfig !== null && appConfig.benchmarkMode

    Image {
        id: bgImageOverlay
        anchors.fill: parent
        source: "qrc:/img/dot.png"
        fillMode: Image.Tile
        opacity: 0.2
    }

    Rectangle {
        id: bgAnimationOverlay
        anchors.fill: parent
        color: "transparent"
        opacity: 0

        Image {
            id: bgAnimationOverlayImage
            objectName: "bgAnimationOverlayImage"
            x: 0
            y: 0
            width: parent.width / 5
            height: parent.height
            source: "qrc:/img/gradient_scan.png"
            fillMode: Image.Stretch
            opacity: 0

            Behavior on x {
                LongNumberAnimation { defaultDuration: 1000; easing.type: Easing.Linear }
            }

            SequentialAnimation {
                id: fadeAnimation
                LongNumberAnimation { target: bgAnimationOverlayImage; property: "opacity"; to: 1; easing.type: Easing.Linear }
                LongNumberAnimation { target: bgAnimationOverlayImage; property: "opacity"; to: 0; easing.type: Easing.Linear }
            }
        }
    }

    OpacityMask {
        anchors.fill: parent
        source: bgImageOverlay
        maskSource: bgAnimationOverlay
        visible: !dotsRoot.benchmark
    }

    Timer {
        id: bgAnimationTimer
        objectName: "bgAnimationTimer"
        property bool leftToRight: true
        interval: 5000
        repeat: true
        running: dotsRoot.benchmark ? false : (typeof shell !== "undefined" && shell !== null && shell.visible === true)
        onTriggered: {
            if (leftToRight)
                bgAnimationOverlayImage.x = Qt.binding(function() { return dotsRoot.width })
            else
                bgAnimationOverlayImage.x = Qt.binding(function() { return -bgAnimationOverlayImage.width })
            fadeAnimation.start()
            leftToRight = !leftToRight
        }
    }
}
