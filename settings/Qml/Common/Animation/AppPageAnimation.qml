import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0

// Slides a feature page down into the window and back up out of it, driven by
// the page model's show and hide or by the two functions.
Item {
    id: pageAnimation

    property var viewModel
    property var viewTarget
    property int yIn: 0
    property int yOut: (typeof launcherWindow !== "undefined" && launcherWindow)
                       ? -(launcherWindow.height / (launcherWindow.dpi ? launcherWindow.dpi : 1)) : 0

    function animateAppIn() {
        state = "appIn"
    }
    function animateAppOut() {
        state = "appOut"
    }

    states: [
        State {
            name: "appIn"
            PropertyChanges { target: pageAnimation.viewTarget; y: pageAnimation.yIn; opacity: 1 }
        },
        State {
            name: "appOut"
            PropertyChanges { target: pageAnimation.viewTarget; y: pageAnimation.yOut; opacity: 0 }
        }
    ]

    transitions: [
        Transition {
            to: "appIn"
            SequentialAnimation {
                PropertyAnimation { target: pageAnimation.viewTarget; property: "visible"; duration: 0; to: true }
                LongNumberAnimation { target: pageAnimation.viewTarget; properties: "opacity, y"; easing.type: Easing.OutCubic }
            }
        },
        Transition {
            to: "appOut"
            SequentialAnimation {
                LongNumberAnimation { target: pageAnimation.viewTarget; properties: "opacity, y"; easing.type: Easing.InCubic }
                PropertyAnimation { target: pageAnimation.viewTarget; property: "visible"; duration: 0; to: false }
            }
        }
    ]

    Connections {
        target: pageAnimation.viewModel ? pageAnimation.viewModel : null
        ignoreUnknownSignals: true
        function onShow() { pageAnimation.animateAppIn() }
        function onHide() { pageAnimation.animateAppOut() }
        function onVisibleChanged() {
            if (pageAnimation.viewModel.visible)
                pageAnimation.animateAppIn()
            else
                pageAnimation.animateAppOut()
        }
    }

    Component.onCompleted: {
        if (viewTarget) {
            viewTarget.y = Qt.binding(function() { return pageAnimation.yOut })
            viewTarget.visible = false
        }
    }
}
